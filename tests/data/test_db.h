// A fresh database file per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "runtime/data/ado.h"

namespace rt::data::testing_support {

// Each instance owns a private directory. The constructor creates only the directory; the database
// file appears when something first opens Path().
class TempDatabase {
 public:
  TempDatabase() {
    // The process id plus a process-wide atomic counter keeps directory names apart across
    // parallel test processes, and across instances made in one process, even from several
    // threads.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("r7m_data_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "test.db").string();
  }
  // The error_code overload of remove_all keeps the destructor from throwing, and a failure to
  // remove is ignored.
  ~TempDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string ConnectionText() const { return "Provider=SQLite;Data Source=" + path_; }
  // Each call creates and opens a new Connection on the same file.
  std::shared_ptr<Connection> Open() const {
    auto c = Connection::Create();
    c->Open(ConnectionText());
    return c;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

// A command that calls the stored procedure `name` on `connection`.
inline std::shared_ptr<Command> ProcedureCommand(const std::shared_ptr<Connection>& connection,
                                                 const std::string& name) {
  auto cmd = Command::Create();
  cmd->SetActiveConnection(Variant(ObjectPtr(connection)));
  cmd->command_type = kCmdStoredProc;
  cmd->command_text = name;
  return cmd;
}

}  // namespace rt::data::testing_support
