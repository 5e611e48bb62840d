/*
 * Serves the suite database scripts compiled into the library and turns their text into what the
 * installer runs. ScriptText and ScriptName map each Script value to its embedded text and its
 * file name. SplitBatches walks a text line by line, cutting it at GO lines and keeping only
 * batches that hold a statement. ReplaceAll substitutes placeholders, and CreatedTables lists the
 * tables a text creates. Every function is stateless and reads only the text it is given.
 */
#include "suite/setup/scripts.h"

#include <cctype>

namespace suite::setup {

// Defined in the generated embedded_scripts.cc.
extern const std::string_view kScriptText_schema;
extern const std::string_view kScriptText_components;
extern const std::string_view kScriptText_procedures;
extern const std::string_view kScriptText_refdata;
extern const std::string_view kScriptText_costtype_tables;

namespace {

// The unsigned char cast keeps std::isspace defined for UTF-8 bytes above 127. Trimming tabs and
// '\r' as well as spaces lets a CRLF "GO" line still count as a separator.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Only the two letters may remain after trimming, so "GO;" or "GO 2" is not a separator and stays
// inside the batch.
bool IsGoLine(std::string_view line) {
  line = Trim(line);
  return line.size() == 2 && (line[0] == 'G' || line[0] == 'g') &&
         (line[1] == 'O' || line[1] == 'o');
}

// True when the batch holds a statement, not only blanks and comment lines.
bool HasStatement(std::string_view batch) {
  size_t pos = 0;
  while (pos < batch.size()) {
    size_t end = batch.find('\n', pos);
    if (end == std::string_view::npos) end = batch.size();
    std::string_view line = Trim(batch.substr(pos, end - pos));
    if (!line.empty() && line.substr(0, 2) != "--") return true;
    pos = end + 1;
  }
  return false;
}

// '#' and the braces let a temporary table name or a name holding a placeholder such as
// {COSTTYPEID} be read in full. A '.' ends the name, and a leading '[' yields no name at all.
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '{' ||
         c == '}';
}

}  // namespace

std::string_view ScriptText(Script script) {
  switch (script) {
    case Script::kSchema:
      return kScriptText_schema;
    case Script::kComponents:
      return kScriptText_components;
    case Script::kProcedures:
      return kScriptText_procedures;
    case Script::kRefdata:
      return kScriptText_refdata;
    case Script::kCostTypeTables:
      return kScriptText_costtype_tables;
  }
  // Reached only for a value outside the enum, which gets an empty text.
  return {};
}

const char* ScriptName(Script script) {
  switch (script) {
    case Script::kSchema:
      return "schema.sql";
    case Script::kComponents:
      return "components.sql";
    case Script::kProcedures:
      return "procedures.sql";
    case Script::kRefdata:
      return "refdata.sql";
    case Script::kCostTypeTables:
      return "costtype_tables.sql";
  }
  // An empty name for a value outside the enum.
  return "";
}

std::vector<std::string> SplitBatches(std::string_view text) {
  std::vector<std::string> batches;
  std::string current;
  size_t pos = 0;
  // The `<=` lets the empty line after a final '\n' be visited. `last` then ends the loop, because
  // pos would otherwise step past the end.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (IsGoLine(line)) {
      // `current` is cleared after the move because a moved-from string has unspecified content.
      if (HasStatement(current)) batches.push_back(std::move(current));
      current.clear();
    } else {
      current.append(line);
      // Line ends are put back between lines, so a batch keeps its line structure, and one closed
      // by a GO line ends with '\n'.
      if (!last) current.push_back('\n');
    }
    if (last) break;
    pos = end + 1;
  }
  // Text after the last GO line, or a script with no GO line at all, still forms a batch.
  if (HasStatement(current)) batches.push_back(std::move(current));
  return batches;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // Without this check, find would match an empty `from` at every position, and pos would never
  // advance.
  if (from.empty()) return std::string(text);
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Scanning resumes after the match, so replaced text is never rescanned: "aaa" with "aa"
    // replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> CreatedTables(std::string_view text) {
  static constexpr std::string_view kCreate = "CREATE TABLE ";
  std::vector<std::string> names;
  size_t pos = 0;
  while ((pos = text.find(kCreate, pos)) != std::string_view::npos) {
    // Only at the start of a line: comments may mention the words.
    bool line_start = pos == 0 || text[pos - 1] == '\n';
    // pos is advanced before the `continue`, so a match that is not at a line start cannot be
    // found again. The phrase is matched case-sensitively and only at column zero, so an indented
    // "CREATE TABLE" is not listed.
    pos += kCreate.size();
    if (!line_start) continue;
    size_t end = pos;
    while (end < text.size() && IsIdentChar(text[end])) ++end;
    // "CREATE TABLE " followed by a character outside IsIdentChar adds no name.
    if (end > pos) names.emplace_back(text.substr(pos, end - pos));
  }
  return names;
}

}  // namespace suite::setup
