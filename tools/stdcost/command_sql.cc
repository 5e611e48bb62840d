// stdcost sql TEXT: runs a T-SQL batch through the data access layer, in one
// transaction, and prints its first result set as a table (--json: {"columns": [...],
// "rows": [[...]...]}).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "src/context/cparse.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"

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
    for (int k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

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
  std::fprintf(out, "(%zu row%s)\n", rows.size(), rows.size() == 1 ? "" : "s");
}

void PrintJson(std::FILE* out, const rt::data::Recordset* rs) {
  std::string text = "{\"columns\": [";
  if (rs) {
    for (size_t i = 0; i < rs->Columns().size(); ++i)
      text += (i ? ", " : "") + JsonString(rs->Columns()[i].name);
  }
  text += "], \"rows\": [";
  if (rs) {
    for (size_t r = 0; r < rs->Rows().size(); ++r) {
      text += r ? ", [" : "[";
      const auto& row = rs->Rows()[r];
      for (size_t i = 0; i < row.size(); ++i) text += (i ? ", " : "") + VariantToJson(row[i]);
      text += "]";
    }
  }
  text += "]}";
  std::fprintf(out, "%s\n", text.c_str());
}

int RunSql(CommandContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("sql needs one argument, the T-SQL text (quote it)");
  std::string dsn = context.RequireDsn();
  r7m::CParse parse;
  parse.ParseString(dsn);
  std::string connection_string = parse.ConStr();

  std::shared_ptr<rt::data::Recordset> rs;
  int32_t affected = -1;
  try {
    // One transaction for the batch: a statement that fails takes the batch's
    // earlier changes with it.
    rt::host::RunTransactional([&] {
      auto connection = rt::data::Connection::Create();
      connection->SetCursorLocation(rt::data::kUseClient);
      connection->SetCommandTimeout(0);
      connection->Open(connection_string);
      rs = connection->Execute(args[0], &affected);
    });
  } catch (const rt::ComError& e) {
    return ReportError(context, e);
  }
  bool has_rows = rs && rs->State() == rt::data::kStateOpen;
  if (context.options.json) {
    PrintJson(context.out, has_rows ? rs.get() : nullptr);
  } else if (has_rows) {
    PrintTable(context.out, *rs);
  } else {
    std::fprintf(context.out, "(no result set; %d row%s affected)\n", std::max(affected, 0),
                 affected == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace

CommandSpec SqlCommand() {
  return {"sql", "TEXT",
          "run a T-SQL batch through the data access layer (one transaction) and print its "
          "first result set",
          RunSql};
}

}  // namespace stdcost
