// CommandBuilder's write operations: one parameterised INSERT, UPDATE or DELETE of
// one record, after the checks that apply to it.
#include <string>

#include "runtime/com/error.h"
#include "src/context/local_text.h"
#include "src/toolkit/builder_values.h"
#include "src/toolkit/command_builder.h"
#include "src/toolkit/err_info.h"

namespace r7m {
namespace {

// True as the builder passes it: every bit set, so any nonzero index flag counts.
constexpr int16_t kCheckEveryIndex = -1;
constexpr int32_t kErrUpdateKeyIncomplete = 1;
constexpr int32_t kErrUpdateInsertKeyIncomplete = 2;
constexpr char kKeyIncompleteText[] = "条件关键字不全";

}  // namespace

bool CommandBuilder::ExecInsert() {
  DictionaryPtr no_filter;
  return ExecCommand(Kind::kInsert, no_filter);
}

bool CommandBuilder::ExecUpdate(DictionaryPtr& aFilter) {
  return ExecCommand(Kind::kUpdate, aFilter);
}

bool CommandBuilder::ExecDelete(DictionaryPtr& aFilter) {
  return ExecCommand(Kind::kDelete, aFilter);
}

bool CommandBuilder::ExecUpdateInsert(DictionaryPtr& aFilter) {
  const std::string language = Language();
  if (!KeyValues(aFilter)) {
    throw rt::ComError(kErrUpdateInsertKeyIncomplete, GetLocalText(kKeyIncompleteText, language),
                       "");
  }
  if (RecordExists(aFilter)) return ExecCommand(Kind::kUpdate, aFilter);
  DictionaryPtr no_filter;
  return ExecCommand(Kind::kInsert, no_filter);
}

bool CommandBuilder::ExecCommand(Kind kind, DictionaryPtr& filter) {
  switch (kind) {
    case Kind::kInsert:
      if (!IsFieldsDirty()) return false;
      CheckFields(true, kCheckEveryIndex);
      break;
    case Kind::kUpdate:
      if (!IsFieldsDirty()) return false;
      PrepareUpdate(filter);
      break;
    case Kind::kDelete:
      // A filter with every key field deletes by the key alone; any other filter
      // deletes what all its described fields match.
      KeyValues(filter);
      break;
  }
  PrepareCommand();  // drops the parameters the checks left
  const std::string sql = BuildCommandText(kind, filter);
  command_->command_text = sql;
  command_->Execute(nullptr, -1);
  return true;
}

std::string CommandBuilder::BuildCommandText(Kind kind, const DictionaryPtr& filter) {
  // Each list appends its parameters as it is formed, so the pieces are formed in
  // the order of their markers.
  std::string sql;
  switch (kind) {
    case Kind::kInsert:
      sql = "INSERT INTO " + table_name_ + " (";
      sql += FieldList(fields_);
      sql += ")VALUES (";
      sql += ValueList(fields_);
      sql += ")";
      break;
    case Kind::kUpdate:
      sql = "UPDATE " + table_name_ + " SET ";
      sql += PairList(fields_, ",");
      sql += " WHERE ";
      sql += PairList(filter, "AND");
      break;
    case Kind::kDelete:
      sql = "DELETE FROM " + table_name_ + " WHERE ";
      sql += PairList(filter, "AND");
      break;
  }
  return sql;
}

void CommandBuilder::PrepareUpdate(DictionaryPtr& filter) {
  const bool has_keys = KeyValues(filter);
  const std::string language = Language();
  if (!has_keys) {
    throw rt::ComError(kErrUpdateKeyIncomplete, GetLocalText(kKeyIncompleteText, language), "");
  }
  PrepareCommand();
  std::string sql = "SELECT * FROM " + table_name_ + " WHERE ";
  sql += PairList(filter, "AND");
  command_->command_text = sql;
  std::shared_ptr<rt::data::Recordset> row = command_->Execute(nullptr, -1);
  if (!toolkit::HasRow(row)) RaiseRecordError(DataSource(), kErrNotReferenced);
  MergeCurrentRecord(*row);
  // A changed key must be free; an unchanged one must still exist. The unique
  // fields were tested above, where the stored row tells which of them change.
  CheckFields(!KeyUnchanged(filter), 0);
}

void CommandBuilder::MergeCurrentRecord(rt::data::Recordset& row) {
  rt::lumo::Dictionary& fields = RequireFields();
  for (int32_t i = 0; i < field_count_; ++i) {
    const FieldDesc& field = field_descs_[i];
    rt::Variant given;
    if (!fields.Lookup(field.name, &given)) {
      fields.SetValue(field.name, row.FieldValue(rt::Variant(field.name)));
    } else if (field.index != 0 &&
               !toolkit::SameStoredValue(row.FieldValue(rt::Variant(field.name)), given) &&
               IsValueUsed(field)) {
      RaiseFieldError(DataSource(), kErrValueNotUnique, std::to_string(field.err_item),
                      kRecordCheckSeparator, given);
    }
  }
}

}  // namespace r7m
