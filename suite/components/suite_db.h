// Database access shared by the suite's components: every component works from the
// connection string in the context property string it is given, opens a connection
// of its own for each call and closes it before returning. Inside a host transaction
// the data layer enlists that connection, so the component's work commits or rolls
// back with its caller's. Statements carry their values as "?" parameters, never
// spliced into the text.
// Thread safety: functions only; the objects they return belong to the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"

namespace suite {

// Opens a client-side connection to the database named by the "ConnectString" of
// `dsn`. Raises 5 (with `source`) when the string has no connection string, or the
// data layer's error when the database cannot be reached.
std::shared_ptr<rt::data::Connection> OpenDsnConnection(const std::string& dsn,
                                                        const std::string& source);

// Runs `sql` with its "?" markers bound to `params` in order (texts as Unicode text,
// whole numbers as 32-bit integers, dates as dates) and returns the first result set.
// `records_affected` receives the count of rows a data statement changed.
std::shared_ptr<rt::data::Recordset> RunStatement(
    const std::shared_ptr<rt::data::Connection>& connection, const std::string& sql,
    const std::vector<rt::Variant>& params, int32_t* records_affected = nullptr);

// Closes `connection` when it is open; never raises (used on the way out of a call,
// including after an error).
void CloseQuietly(const std::shared_ptr<rt::data::Connection>& connection) noexcept;

// Closes whatever connection the watched variable holds when the scope ends,
// whichever way it ends (the variable may be filled after the closer is made).
class ConnectionCloser {
 public:
  explicit ConnectionCloser(std::shared_ptr<rt::data::Connection>& connection)
      : connection_(connection) {}
  ~ConnectionCloser() { CloseQuietly(connection_); }
  ConnectionCloser(const ConnectionCloser&) = delete;
  ConnectionCloser& operator=(const ConnectionCloser&) = delete;

 private:
  std::shared_ptr<rt::data::Connection>& connection_;
};

// A whole number read from a field or an argument, with a clear error (13, naming
// `what`) when the value is Null, empty or not a whole number.
int32_t WholeNumber(const rt::Variant& value, const std::string& what, const std::string& source);

// A text argument (numbers and dates give their text); raises 13, naming `what`, for
// Null, an omitted argument, an object or an array.
std::string TextArgument(const rt::Variant& value, const std::string& what,
                         const std::string& source);

}  // namespace suite
