// Ownership of a connection taken from cDataSource::Connection.
//
// An operation owns the connection it takes: it closes it when it ends, on the
// normal path in the order its contract gives, on the error path before the error
// is raised again. The guard does the latter by itself: whatever is still open
// when the guard goes away is closed, so no failure can leave a session behind in
// the host's transaction.
//
// Thread safety: as the connection, one thread at a time.
#pragma once

#include <memory>
#include <utility>

#include "runtime/data/ado.h"

namespace r7m {

class ConnectionGuard {
 public:
  ConnectionGuard() = default;
  explicit ConnectionGuard(std::shared_ptr<rt::data::Connection> connection)
      : connection_(std::move(connection)) {}
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;
  ConnectionGuard(ConnectionGuard&& other) noexcept = default;
  ConnectionGuard& operator=(ConnectionGuard&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      connection_ = std::move(other.connection_);
    }
    return *this;
  }
  ~ConnectionGuard() { CloseQuietly(); }

  rt::data::Connection* operator->() const { return connection_.get(); }
  rt::data::Connection& operator*() const { return *connection_; }
  const std::shared_ptr<rt::data::Connection>& get() const { return connection_; }
  explicit operator bool() const { return connection_ != nullptr; }

  // Closes the connection if it is open and lets go of it. Raises what Close raises.
  void Close() {
    std::shared_ptr<rt::data::Connection> connection = std::move(connection_);
    if (connection && connection->State() == rt::data::kStateOpen) connection->Close();
  }

 private:
  void CloseQuietly() noexcept {
    try {
      Close();
    } catch (...) {
      // Closing on the way out of a failure must not hide the failure.
    }
  }

  std::shared_ptr<rt::data::Connection> connection_;
};

}  // namespace r7m
