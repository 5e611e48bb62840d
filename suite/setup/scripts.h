// The suite database scripts (suite/db/*.sql) as the installer runs them: compiled
// into the library, split into batches at lines holding only "GO", with the
// installer's placeholders replaced before the split.
// Thread safety: functions only, on immutable data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace suite::setup {

enum class Script {
  kSchema,          // schema.sql: every permanent table
  kComponents,      // components.sql: the suite components' own tables (users, rights)
  kProcedures,      // procedures.sql: the three stored procedures
  kRefdata,         // refdata.sql: reference data, placeholder {DBMSNAME}
  kCostTypeTables,  // costtype_tables.sql: one cost type's tables, placeholder {COSTTYPEID}
};

// The script's text as shipped (UTF-8, LF line ends).
std::string_view ScriptText(Script script);

// The file name the script came from ("schema.sql"), for messages.
const char* ScriptName(Script script);

// The batches of a script: the text between lines that hold only "GO" (letter case
// and surrounding blanks ignored; the GO line itself is not part of any batch).
// Batches holding nothing but blanks and "--" comment lines are left out.
std::vector<std::string> SplitBatches(std::string_view text);

// `text` with every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The names of the tables a script creates ("CREATE TABLE name"), in script order.
std::vector<std::string> CreatedTables(std::string_view text);

}  // namespace suite::setup
