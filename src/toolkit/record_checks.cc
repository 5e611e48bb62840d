// CommandBuilder's record checks: value conversion, defaults, uniqueness, allowed
// values, references and key existence, and the code-in-use check BmIDUsed. Every
// statement runs on the builder's one command with typed "?" parameters.
#include <string>

#include "runtime/com/error.h"
#include "src/context/local_text.h"
#include "src/toolkit/builder_values.h"
#include "src/toolkit/command_builder.h"
#include "src/toolkit/err_info.h"
#include "src/toolkit/field_value.h"
#include "src/toolkit/sql_identifier.h"

namespace r7m {
namespace {

// `text` without its last character (a whole UTF-8 sequence).
std::string WithoutLastChar(const std::string& text) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a final "é" (C3 A9)
  // is cut whole and a final ASCII character is cut alone.
  if (text.empty()) return text;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Doubles each single quote for a '...' SQL literal: O'Neil becomes O''Neil.
std::string DoubleQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

// A field absent from the fields dictionary reads as Null.
rt::Variant CommandBuilder::CurrentValue(const FieldDesc& field) const {
  rt::Variant value;
  if (!RequireFields().Lookup(field.name, &value)) return rt::Variant::Null();
  return value;
}

// Works per field, in field_descs_ order. The value is checked against kind, size and required
// flag, and a Null or Empty value takes a non-empty default. The result is written back before the
// uniqueness, layout and source checks read it, and key values are gathered for one existence
// query at the end.
void CommandBuilder::CheckFields(bool CreateNew, int16_t aCheckIndex) {
  cDataSource& data_source = DataSource();
  auto key_values = std::make_shared<rt::lumo::Dictionary>();
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    const std::string item = std::to_string(field.err_item);
    rt::lumo::Dictionary& fields = RequireFields();
    rt::Variant value;
    if (fields.Lookup(field.name, &value)) {
      CheckFieldValue(data_source, item, value, AdoTypeToVarType(field.data_type), field.size,
                      field.required);
      if ((value.IsNull() || value.IsEmpty()) && !field.default_value.IsEmpty()) {
        value = field.default_value;
      }
      fields.SetValue(field.name, value);
    } else if (CreateNew && field.required) {
      // On create, a required field with neither a value nor a default is reported as
      // kErrFieldRequired.
      if (field.default_value.IsEmpty()) {
        RaiseFieldError(data_source, kErrFieldRequired, item, "", rt::Variant());
      }
      fields.SetValue(field.name, field.default_value);
    }
    // A field without a value reads as Null from here on: it matches no allowed
    // value and no referenced row, as a missing column value would not.
    if ((field.index & aCheckIndex) != 0 && IsValueUsed(field)) {
      RaiseFieldError(data_source, kErrValueNotUnique, item, kRecordCheckSeparator,
                      CurrentValue(field));
    }
    if (!field.layout.empty()) CheckLayout(field);
    if (!field.source_id.empty()) CheckSource(field);
    if (field.pkey) key_values->SetValue(field.name, CurrentValue(field));
  }
  if (key_values->Count() == 0) return;
  // Create needs the key to be free and update needs it to exist; a table without key fields skips
  // this.
  const bool exists = RecordExists(key_values);
  if (CreateNew && exists) RaiseRecordError(data_source, kErrRecordExists);
  if (!CreateNew && !exists) RaiseRecordError(data_source, kErrRecordMissing);
}

// Selects the key fields where all of them match, joined by AND, with one parameter each; any row
// means the key exists.
bool CommandBuilder::RecordExists(const DictionaryPtr& key_values) {
  PrepareCommand();
  std::string sql = "SELECT " + FieldList(key_values);
  sql += " FROM " + table_name_ + " WHERE ";
  sql += PairList(key_values, "AND");
  command_->command_text = sql;
  return toolkit::HasRow(command_->Execute(nullptr, -1));
}

// Any row holding the current value counts, the record's own row included.
bool CommandBuilder::IsValueUsed(const FieldDesc& field) {
  PrepareCommand();
  AppendParameter(field, CurrentValue(field), false);
  command_->command_text =
      "SELECT " + field.name + " FROM " + table_name_ + " WHERE " + field.name + "=?";
  return toolkit::HasRow(command_->Execute(nullptr, -1));
}

void CommandBuilder::CheckLayout(const FieldDesc& field) {
  // Items are tried from the last to the first, each on its own.
  std::string remaining = field.layout;
  while (!remaining.empty()) {
    std::string item;
    // Splitting at the last comma walks "A,B,1-9" as "1-9", then "B", then "A"; the first match
    // ends the search.
    const size_t comma = remaining.rfind(',');
    if (comma == std::string::npos) {
      item = remaining;
      remaining.clear();
    } else {
      item = remaining.substr(comma + 1);
      remaining.resize(comma);
    }
    if (MatchLayoutItem(field, item)) return;
  }
  RaiseFieldError(DataSource(), kErrValueNotAllowed, std::to_string(field.err_item),
                  kRecordCheckSeparator, CurrentValue(field));
}

bool CommandBuilder::MatchLayoutItem(const FieldDesc& field, const std::string& item) {
  cDataSource& data_source = DataSource();
  const std::string err_item = std::to_string(field.err_item);
  const int32_t kind = AdoTypeToVarType(field.data_type);
  // The last dash splits a range, so "10-20" gives the bounds 10 and 20.
  const size_t dash = item.rfind('-');
  rt::Variant low(toolkit::UpperText(dash == std::string::npos ? item : item.substr(0, dash)));
  // Each bound is converted as a field value would be, before any comparison.
  CheckFieldValue(data_source, err_item, low, kind, field.size, field.required);
  const rt::Variant value = CurrentValue(field);
  if (dash == std::string::npos) {
    // One allowed value: both sides as upper-cased text, the bound in the form its
    // conversion to the field's kind gave it, so "01" allows 1 in a number field.
    if (value.IsNull() || low.IsNull()) return false;
    return toolkit::UpperText(ReportValueText(low)) == toolkit::UpperText(ReportValueText(value));
  }
  rt::Variant high(toolkit::UpperText(item.substr(dash + 1)));
  CheckFieldValue(data_source, err_item, high, kind, field.size, field.required);
  const auto above_low = rt::Compare(value, low);
  const auto below_high = rt::Compare(value, high);
  // Both comparisons must yield a result; "1-9" holds 5 since 5 is at or above 1 and at or below
  // 9.
  return above_low && below_high && *above_low >= 0 && *below_high <= 0;
}

void CommandBuilder::CheckSource(const FieldDesc& field) {
  // The last dot splits table from column: "dbo.Units.Code" reads table dbo.Units by column Code.
  // Without a dot nothing is checked.
  const size_t dot = field.source_id.rfind('.');
  if (dot == std::string::npos) return;
  const std::string table = field.source_id.substr(0, dot);
  const std::string column = field.source_id.substr(dot + 1);
  PrepareCommand();
  AppendParameter(field, CurrentValue(field), false);
  command_->command_text = "SELECT " + column + " FROM " + table + " WHERE " + column + "=?";
  if (toolkit::HasRow(command_->Execute(nullptr, -1))) return;
  RaiseFieldError(DataSource(), kErrNotReferenced, std::to_string(field.err_item),
                  kRecordCheckSeparator, CurrentValue(field));
}

bool CommandBuilder::BmIDUsed(const std::string& aTable, const std::string& aField,
                              const std::string& aValue, const std::string& sFilter) {
  std::string table = aTable;
  // A table named CB_BmStandard plus one more character, such as CB_BmStandard2, is read as
  // CB_BmStandard.
  if (WithoutLastChar(aTable) == "CB_BmStandard") table = "CB_BmStandard";
  // Both names go into the SQL text as they stand, so each must pass IsSqlName first.
  if (!toolkit::IsSqlName(table, toolkit::SqlNameKind::kTable)) {
    throw rt::ComError(rt::kErrInvalidProcCall, toolkit::kBuilderSource,
                       "BmIDUsed: the table name is not a SQL name: " + aTable);
  }
  if (!toolkit::IsSqlName(aField, toolkit::SqlNameKind::kColumn)) {
    throw rt::ComError(rt::kErrInvalidProcCall, toolkit::kBuilderSource,
                       "BmIDUsed: the column name is not a SQL name: " + aField);
  }
  std::string sql = "SELECT " + aField + " FROM " + table + " WHERE " + aField + "='" +
                    DoubleQuotes(aValue) + "'";
  if (!sFilter.empty()) sql += " AND " + sFilter;
  PrepareCommand();
  const std::string language = Language();
  command_->command_text = sql;
  // A matching row raises error 12222 in the builder's language; otherwise the result is false.
  if (toolkit::HasRow(command_->Execute(nullptr, -1))) {
    throw rt::ComError(12222, GetLocalText("该编码已经被使用，不能修改删除", language), "");
  }
  return false;
}

}  // namespace r7m
