// The suite's database made by its own scripts, as the installer makes it, and the
// library's statements by name.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/script.h"

namespace rt::tsql::testing_support {

struct Statement {
  const char* name;
  const char* text;
};

inline const Statement kStatements[] = {
#include "tests/tsql/library_statements.inc"
};

inline std::string LibraryStatement(const std::string& name) {
  for (const auto& s : kStatements)
    if (name == s.name) return s.text;
  throw std::runtime_error("no library statement named " + name);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Runs the suite's scripts: schema, procedures, cost types 1 and 2, reference data.
inline void InstallSuite(data::Connection& c) {
  const std::string dir = std::string(R7M_SOURCE_DIR) + "/suite/db/";
  data::RunScript(c, ReadFile(dir + "schema.sql"));
  data::RunScript(c, ReadFile(dir + "procedures.sql"));
  for (const char* id : {"1", "2"})
    data::RunScript(c, Replace(ReadFile(dir + "costtype_tables.sql"), "{COSTTYPEID}", id));
  data::RunScript(c, Replace(ReadFile(dir + "refdata.sql"), "{DBMSNAME}", "SQLite"));
}

}  // namespace rt::tsql::testing_support
