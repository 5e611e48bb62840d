// Helpers of the installer and sample generator tests: fresh database files, a
// digest of a database's whole content, and running the stdcost program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/ado.h"

namespace suite::setup::testing {

// A database file path in the test's temporary folder, removed now and when the
// object ends.
class TempDatabase {
 public:
  explicit TempDatabase(const std::string& name);
  ~TempDatabase();
  const std::string& Path() const { return path_; }
  std::string ConnectionString() const { return "Provider=SQLite;Data Source=" + path_; }
  std::shared_ptr<rt::data::Connection> Open() const;

 private:
  std::string path_;
};

// Every table of the suite schema plus the result tables of the given cost types.
std::vector<std::string> SuiteTables(const std::vector<int32_t>& cost_types);

// A digest of the rows of `tables` (order of rows ignored, every value with its type),
// so two databases with the same content give the same text. A table that does not
// exist counts as "missing".
std::string DatabaseDigest(rt::data::Connection& connection,
                           const std::vector<std::string>& tables);

// Runs the stdcost program with `args` (shell-quoted here), capturing stdout; returns
// the exit status.
int RunStdcost(const std::vector<std::string>& args, std::string* out, std::string* err = nullptr);

}  // namespace suite::setup::testing
