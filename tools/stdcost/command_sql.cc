// stdcost sql TEXT: runs a T-SQL batch through the data access layer, in one
// transaction, and prints its first result set as a table (--json: {"columns": [...],
// "rows": [[...]...]}).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "src/context/cparse.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

// Columns a terminal gives a code point: East Asian wide and full-width characters
// take two, so Chinese names line up.
int DisplayWidth(const std::string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    int len = 1;
    // A UTF-8 lead byte gives the sequence length and its payload bits, and each continuation byte
    // adds six bits. For "成" (E6 88 90): 0xE6 gives 6, then 6<<6|0x08 = 0x188, then 0x188<<6|0x10
    // = 0x6210, which lies in 0x2E80 to 0xA4CF, so it takes two columns.
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    // A sequence cut short by the end of the string uses the bytes present. A stray continuation
    // byte (0x80 to 0xBF) counts as one column on its own.
    for (int k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // The ranges cover Hangul Jamo, the CJK blocks through Yi, Hangul syllables, compatibility
    // ideographs, vertical and full-width forms, and planes 2 and 3. Everything else counts as one
    // column.
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

// Null shows as the word NULL and Empty as an empty cell, so the two differ in the table. A value
// whose ToString raises ComError shows as its type number in angle brackets.
std::string CellText(const rt::Variant& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsEmpty()) return "";
  if (v.IsDate()) return rt::DateToText(v.ToDateSerial());
  try {
    return v.ToString();
  } catch (const rt::ComError&) {
    return "<" + std::to_string(static_cast<int>(v.Type())) + ">";
  }
}

// PrintTable right-aligns cells of these types; strings, dates and the rest stay left-aligned.
bool IsNumber(const rt::Variant& v) {
  switch (v.Type()) {
    case rt::VarType::kInteger:
    case rt::VarType::kLong:
    case rt::VarType::kDouble:
    case rt::VarType::kCurrency:
    case rt::VarType::kDecimal:
    case rt::VarType::kByte:
      return true;
    default:
      return false;
  }
}

void PrintTable(std::FILE* out, const rt::data::Recordset& rs) {
  const auto& columns = rs.Columns();
  const auto& rows = rs.Rows();
  std::vector<int> widths;
  // Widths start from the headers and grow to the widest cell. They are counted in terminal
  // columns, so Chinese text does not push the separators out of line.
  for (const auto& c : columns) widths.push_back(DisplayWidth(c.name));
  std::vector<std::vector<std::string>> cells;
  for (const auto& row : rows) {
    std::vector<std::string> line;
    for (size_t i = 0; i < row.size(); ++i) {
      line.push_back(CellText(row[i]));
      widths[i] = std::max(widths[i], DisplayWidth(line.back()));
    }
    cells.push_back(std::move(line));
  }
  // Padding is by display width, not bytes: a two-character Chinese name is six bytes but four
  // columns.
  auto pad = [&](const std::string& text, int width, bool right) {
    std::string fill(static_cast<size_t>(std::max(0, width - DisplayWidth(text))), ' ');
    return right ? fill + text : text + fill;
  };
  std::string header, rule;
  for (size_t i = 0; i < columns.size(); ++i) {
    header += (i ? " | " : "") + pad(columns[i].name, widths[i], false);
    rule += (i ? "-+-" : "") + std::string(static_cast<size_t>(widths[i]), '-');
  }
  while (!header.empty() && header.back() == ' ') header.pop_back();
  std::fprintf(out, "%s\n%s\n", header.c_str(), rule.c_str());
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t i = 0; i < cells[r].size(); ++i)
      line += (i ? " | " : "") + pad(cells[r][i], widths[i], IsNumber(rows[r][i]));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  }
  // The singular form is used only for exactly one row, so zero rows read "(0 rows)".
  std::fprintf(out, rows.size() == 1 ? Tr("(%zu row)\n") : Tr("(%zu rows)\n"), rows.size());
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  // Fields without a comma, quote, CR or LF are written as they are.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  return rt::QuoteName(text);
}

// The result set as CSV: a header line of column names, then one line per row;
// Null is an empty field.
void PrintCsv(std::FILE* out, const rt::data::Recordset* rs) {
  // Without a result set the output is empty, with no header line either.
  if (rs == nullptr) return;
  std::string text;
  for (size_t i = 0; i < rs->Columns().size(); ++i)
    text += (i ? "," : "") + CsvField(rs->Columns()[i].name);
  text += "\r\n";
  for (const auto& row : rs->Rows()) {
    for (size_t i = 0; i < row.size(); ++i)
      text += (i ? "," : "") + (row[i].IsNull() ? std::string() : CsvField(CellText(row[i])));
    text += "\r\n";
  }
  std::fwrite(text.data(), 1, text.size(), out);
}

// Without a result set the document has empty columns and rows arrays. The dry-run fields are
// added only when an outcome was made.
void PrintJson(std::FILE* out, const rt::data::Recordset* rs, const WriteOutcome* dry_run) {
  nlohmann::ordered_json columns = nlohmann::ordered_json::array();
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (rs) {
    for (const auto& column : rs->Columns()) columns.push_back(column.name);
    for (const auto& row : rs->Rows()) {
      nlohmann::ordered_json values = nlohmann::ordered_json::array();
      for (const rt::Variant& value : row) values.push_back(VariantJson(value));
      rows.push_back(std::move(values));
    }
  }
  nlohmann::ordered_json doc = {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
  if (dry_run != nullptr) AddChangesJson(&doc, *dry_run);
  std::fprintf(out, "%s\n", DumpJson(doc).c_str());
}

// The batch of a file, or of standard input for "-".
std::string ReadBatch(const std::string& file) {
  // The file is opened in binary mode so its line ends are kept as written.
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (in == nullptr) throw UsageError(TrFormat("sql --file {}: {}", file, std::strerror(errno)));
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  // Standard input is left open.
  if (in != stdin) std::fclose(in);
  // A batch of only spaces, tabs and line breaks is refused before any connection is made.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    throw UsageError(
        TrFormat("sql: {} holds no batch", file == "-" ? std::string(Tr("standard input")) : file));
  }
  return text;
}

int RunSql(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  // --file and TEXT exclude each other. The batch read from the file becomes the single positional
  // argument, and so does standard input for a lone "-".
  if (std::optional<std::string> file = TakeOption(&args, "--file")) {
    if (!args.empty())
      throw UsageError(Tr("sql takes the batch as TEXT or from --file FILE, not both"));
    args.push_back(ReadBatch(*file));
  } else if (args.size() == 1 && args[0] == "-") {
    args[0] = ReadBatch("-");
  }
  // From here on, args[0] is the batch in every case.
  if (args.size() != 1) throw UsageError(Tr("sql needs one argument, the T-SQL text (quote it)"));
  std::string dsn = context.RequireDsn();
  r7m::CParse parse;
  // CParse turns the DSN into the connection string that the data access layer opens.
  parse.ParseString(dsn);
  std::string connection_string = parse.ConStr();

  std::shared_ptr<rt::data::Recordset> rs;
  int32_t affected = -1;
  auto run = [&] {
    auto connection = rt::data::Connection::Create();
    // A client-side cursor fetches the rows into the recordset. A command timeout of 0 waits
    // without limit, so long batches run to the end.
    connection->SetCursorLocation(rt::data::kUseClient);
    connection->SetCommandTimeout(0);
    connection->Open(connection_string);
    // Only the first result set is kept. affected stays -1 when Execute does not set it.
    rs = connection->Execute(args[0], &affected);
  };
  std::optional<WriteOutcome> outcome;
  try {
    // One transaction for the batch: a statement that fails takes the batch's
    // earlier changes with it. A dry run counts the changes and rolls them back.
    if (dry_run) {
      outcome = RunWrite(dsn, "sql", /*dry_run=*/true, run);
    } else {
      // NoteCommitted follows only when RunTransactional has returned without throwing.
      rt::host::RunTransactional(run);
      NoteCommitted();
    }
  } catch (const rt::ComError& e) {
    // A ComError from the connection or the batch goes to ReportError, whose return value becomes
    // the exit status. Nothing is written to context.out.
    return ReportError(context, e);
  }
  // A batch with no result set, such as a lone UPDATE, leaves the recordset closed or absent. The
  // outputs then fall back to no rows.
  bool has_rows = rs && rs->State() == rt::data::kStateOpen;
  // JSON takes precedence over CSV when both are asked for.
  if (context.options.json) {
    PrintJson(context.out, has_rows ? rs.get() : nullptr, outcome ? &*outcome : nullptr);
    return 0;
  }
  if (context.options.csv) {
    PrintCsv(context.out, has_rows ? rs.get() : nullptr);
    return 0;
  }
  if (has_rows) {
    PrintTable(context.out, *rs);
  } else {
    std::fprintf(context.out,
                 affected == 1 ? Tr("(no result set; %d row affected)\n")
                               : Tr("(no result set; %d rows affected)\n"),
                 std::max(affected, 0));
  }
  // Per-table changes exist only for a dry run.
  if (outcome) PrintChanges(context.out, *outcome);
  return 0;
}

}  // namespace

CommandSpec SqlCommand() {
  return {"sql",
          "TEXT | --file FILE | - [--dry-run]",
          N_("run a T-SQL batch through the data access layer (one transaction) and print its "
             "first result set"),
          RunSql,
          N_("The batch is TEXT, the content of FILE, or standard input for \"-\".\n"
             "It runs in one transaction: a statement that fails rolls back the\n"
             "batch's earlier changes; otherwise everything it changed is committed.\n"
             "Output: the first result set as a table, or the rows affected.\n"
             "--json: {\"columns\": [...], \"rows\": [[...]...]} (with --dry-run also\n"
             "\"dryRun\", \"committed\" and \"changes\"). --csv: the result set as CSV\n"
             "(RFC 4180: a header line, CR LF line ends, Null an empty field).\n"),
          /*writes=*/true,
          /*csv=*/true};
}

}  // namespace stdcost
