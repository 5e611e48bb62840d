#include "suite/setup/installer.h"

#include <cctype>
#include <string>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/data/native_schema.h"
#include "runtime/host/transaction.h"
#include "suite/setup/scripts.h"

namespace suite::setup {
namespace {

using rt::ComError;
using rt::data::Connection;

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// The first line of a batch that is not a comment, to name the batch in messages.
std::string FirstStatementLine(const std::string& batch) {
  size_t pos = 0;
  while (pos < batch.size()) {
    size_t end = batch.find('\n', pos);
    if (end == std::string::npos) end = batch.size();
    std::string line = batch.substr(pos, end - pos);
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line.compare(first, 2, "--") != 0) {
      line = line.substr(first);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      return line.size() > 80 ? line.substr(0, 77) + "..." : line;
    }
    pos = end + 1;
  }
  return "";
}

// Runs every batch of `text`. A failing batch is reported with the script's name, the
// batch's number (from 1) and its first line, keeping the engine's description, so a
// construct the engine cannot run is easy to find.
void RunScript(Connection& connection, Script script, const std::string& text) {
  std::vector<std::string> batches = SplitBatches(text);
  for (size_t i = 0; i < batches.size(); ++i) {
    try {
      connection.Execute(batches[i]);
    } catch (const ComError& e) {
      throw ComError(kErrScriptFailed, kInstallerSource,
                     std::string(ScriptName(script)) + ", batch " + std::to_string(i + 1) + " (" +
                         FirstStatementLine(batches[i]) + "): " + e.Description() + " [" +
                         std::to_string(e.Number()) + "]");
    }
  }
}

// A text placed inside N'...' of a script: quotes doubled.
std::string QuoteInner(const std::string& text) { return ReplaceAll(text, "'", "''"); }

int64_t CountRows(Connection& connection, const std::string& sql) {
  auto rs = connection.Execute(sql);
  if (!rs || rs->IsEOF()) return 0;
  return rs->FieldValue(rt::Variant(int32_t{0})).ToInt64();
}

}  // namespace

std::string DbmsName(Connection& connection) {
  auto properties = connection.GetProperties();
  properties->Refresh();
  return properties->Item(rt::Variant("DBMS Name"))->Value().ToString();
}

bool TableExists(Connection& connection, const std::string& table) {
  if (!IsPlainIdentifier(table)) {
    throw ComError(rt::kErrInvalidProcCall, kInstallerSource,
                   "Table name '" + table + "' is not a plain identifier");
  }
  auto rs = connection.Execute("SELECT CASE WHEN OBJECT_ID('" + table +
                               "') IS NULL THEN 0 ELSE 1 END AS FExists");
  return rs && !rs->IsEOF() && rs->FieldValue(rt::Variant(int32_t{0})).ToLong() != 0;
}

bool HasSuiteSchema(Connection& connection) { return TableExists(connection, "t_SystemProfile"); }

void CreateCostTypeTables(Connection& connection, int32_t cost_type_id) {
  if (cost_type_id <= 0) {
    throw ComError(
        rt::kErrInvalidProcCall, kInstallerSource,
        "Cost type id " + std::to_string(cost_type_id) + " is not a positive whole number");
  }
  std::string text =
      ReplaceAll(ScriptText(Script::kCostTypeTables), "{COSTTYPEID}", std::to_string(cost_type_id));
  RunScript(connection, Script::kCostTypeTables, text);
}

void InstallSuiteDatabase(Connection& connection) {
  if (HasSuiteSchema(connection)) {
    throw ComError(kErrSchemaExists, kInstallerSource,
                   "The database already holds the suite's tables (t_SystemProfile exists); "
                   "nothing was changed");
  }
  std::string dbms_name = DbmsName(connection);
  RunScript(connection, Script::kSchema, std::string(ScriptText(Script::kSchema)));
  RunScript(connection, Script::kComponents, std::string(ScriptText(Script::kComponents)));
  RunScript(connection, Script::kProcedures, std::string(ScriptText(Script::kProcedures)));
  CreateCostTypeTables(connection, 1);
  RunScript(connection, Script::kRefdata,
            ReplaceAll(ScriptText(Script::kRefdata), "{DBMSNAME}", QuoteInner(dbms_name)));
  // What T-SQL cannot make: the triggers that keep an item's columns in step.
  rt::data::RunNativeSchemaSteps(connection);
  // Without its engine's catalogue rows the record command toolkit cannot describe a
  // single field, so a database the catalogue does not know is not worth keeping.
  if (CountRows(connection, "SELECT COUNT(*) FROM t_DataTypeInfo") == 0) {
    throw ComError(kErrNoDataTypeCatalogue, kInstallerSource,
                   "The data-type catalogue has no rows for DBMS Name '" + dbms_name +
                       "'; the database was not installed");
  }
}

void InstallSuiteDatabase(const std::string& connection_string) {
  rt::host::RunTransactional([&] {
    auto connection = Connection::Create();
    connection->Open(connection_string);
    InstallSuiteDatabase(*connection);
  });
}

}  // namespace suite::setup
