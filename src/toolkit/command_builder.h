// CommandBuilder: writes single records of one table from a Dictionary of field
// values, with typed "?" parameters and the checks that go with them.
//
// A caller binds the builder to a context (InitClassDataEnv), names the table and
// the connection (Create), describes each field once (DescribField: data type,
// size, flags, allowed values, reference, error item), puts values into Fields, and
// asks for ExecInsert, ExecUpdate, ExecDelete or ExecUpdateInsert. Only described
// fields that have a value take part in a statement; every value is bound as an
// input parameter of the type and size the data-type catalogue gives for the
// field. Before writing, the values are converted and checked (CheckFields) and
// every refusal is raised as an error report (err_info.h); nothing is written then.
//
// Table, column and reference names come from the descriptions the calling code
// makes and are written into the statements as they are; values never are.
//
// The builder neither begins nor ends transactions: its statements take part in
// whatever transaction its connection is in. Nothing guards the time between the
// checks and the statement; only a constraint of the database can stop two
// inserts of the same new key that pass their checks at the same time.
//
// Thread safety: one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/data_source.h"

namespace r7m {

using DictionaryPtr = std::shared_ptr<rt::lumo::Dictionary>;

// One described field.
struct FieldDesc {
  std::string name;           // column name; also the key in Fields
  int32_t data_type = 0;      // data type number of the data access layer
  int32_t size = 0;           // size limit of the value; 0 or less: none
  int32_t actual_type = 0;    // from the catalogue; 0 when size exceeds its precision
  int32_t actual_size = 0;    // size the value is bound with
  int32_t bind_type = 0;      // data type the value is bound with
  bool required = false;      // the field must have a value
  rt::Variant default_value;  // used when the field has none; Empty for no default
  std::string layout;         // allowed values "A,B,C" or ranges "1-5"; "" for none
  int16_t index = 0;          // nonzero: the value must be unique in the table
  bool pkey = false;          // part of the record's key
  std::string source_id;      // "table.column" the value must refer to; no "." for none
  int32_t err_item = 0;       // error item number that names the field in reports
};

class CommandBuilder {
 public:
  CommandBuilder() = default;
  CommandBuilder(const CommandBuilder&) = delete;
  CommandBuilder& operator=(const CommandBuilder&) = delete;

  // Binds the builder to the context property string `Props`. Must come first.
  // Raises the parser's errors (457 for a key given twice).
  void InitClassDataEnv(const std::string& Props);

  // Names the table, takes a copy of `aFields` when it is set (the caller's
  // dictionary is never changed; a null pointer keeps Fields as it was), and makes
  // the command. `aActiveConnection`: missing for a new connection of the context,
  // a Connection object to share the caller's, or a connection text. Raises when a
  // new connection cannot be opened.
  void Create(const std::string& aTableName, const DictionaryPtr& aFields,
              const rt::Variant& aActiveConnection = rt::Variant::Missing());

  // Describes one more field. The catalogue gives the bind type and size for
  // `DataType` and `Size`; a size above the type's largest precision leaves the
  // field without a bind type, and the data access layer refuses its value when it
  // is bound. A `Value` that is not missing is put into Fields at once. Raises the
  // catalogue's error for a data type it has no entry for (the description stays
  // counted, half filled), and 91 when a value is given and Fields is not set.
  void DescribField(const std::string& Name, int32_t DataType, int32_t Size, bool Required,
                    const rt::Variant& Value = rt::Variant::Missing(),
                    const rt::Variant& Default = rt::Variant::Missing(),
                    const std::string& Layout = "", int16_t Index = 0, bool Pkey = false,
                    const std::string& SourceID = "", int32_t ErrItem = 0);

  // Converts and checks every described field (see record_checks.cc): value kind,
  // size and required flag, defaults, uniqueness when `aCheckIndex` and the field's
  // index flag share a bit, allowed values, reference; then that the key exists
  // (`CreateNew` false: 10008 otherwise) or does not (`CreateNew` true: 10007).
  // Converted values and defaults stay in Fields. Raises at the first refusal.
  void CheckFields(bool CreateNew, int16_t aCheckIndex);

  // True when a described field has its name in Fields (even with a Null value).
  bool IsFieldsDirty() const;

  // The command's time-out in seconds. Raises 91 before Create.
  int32_t CommandTimeout() const;
  void SetCommandTimeout(int32_t NewVal);

  // Inserts the described fields that have a value. False when none has; raises
  // the first refusal of CheckFields (True, True).
  bool ExecInsert();
  // Updates the record that the key values of `aFilter` name; fields without a
  // value keep their stored value, a changed key must be free, a unique field is
  // tested only when its value changes. Raises 1 for a filter without every key
  // field, 10010 when no row has the key. `aFilter` comes back reduced to the keys.
  bool ExecUpdate(DictionaryPtr& aFilter);
  // Deletes by the key values of `aFilter`, or, when it lacks a key field, every
  // row that matches all its described fields. Raises 5 when it holds none.
  bool ExecDelete(DictionaryPtr& aFilter);
  // ExecUpdate when a row has the key values of `aFilter`, ExecInsert otherwise.
  // Raises 2 for a filter without every key field.
  bool ExecUpdateInsert(DictionaryPtr& aFilter);

  // Refuses (error 12222) a code `aValue` that column `aField` of `aTable` already
  // holds, optionally among the rows that the SQL condition `sFilter` selects;
  // returns false otherwise. `aTable` and `aField` must be plain identifiers
  // (letters, digits and "_", not beginning with a digit), else error 5; quotes in
  // `aValue` are doubled.
  bool BmIDUsed(const std::string& aTable, const std::string& aField, const std::string& aValue,
                const std::string& sFilter);

  // The field values by name; null until Create (or the caller) sets it.
  DictionaryPtr& Fields() { return fields_; }
  const DictionaryPtr& Fields() const { return fields_; }
  // A second dictionary member for callers; the builder does not use it.
  DictionaryPtr& ForBids() { return for_bids_; }

  // The description table, for callers that inspect it.
  int32_t FieldCount() const { return field_count_; }
  int32_t FieldCapacity() const { return field_capacity_; }
  // Description `position` (from 1 to FieldCount). Raises 9 out of range.
  const FieldDesc& FieldAt(int32_t position) const;
  // Copies the first description named `name` (letter case ignored) into `desc`;
  // leaves it as it was when there is none.
  void FindField(const std::string& name, FieldDesc& desc) const;

  // The builder's command, for callers that inspect what it last ran.
  const std::shared_ptr<rt::data::Command>& ActiveCommand() const { return command_; }

 private:
  enum class Kind { kInsert = 0, kUpdate = 1, kDelete = 2 };

  // record_writes.cc
  bool ExecCommand(Kind kind, DictionaryPtr& filter);
  std::string BuildCommandText(Kind kind, const DictionaryPtr& filter);
  void PrepareUpdate(DictionaryPtr& filter);
  void MergeCurrentRecord(rt::data::Recordset& row);

  // record_checks.cc
  bool RecordExists(const DictionaryPtr& key_values);
  bool IsValueUsed(const FieldDesc& field);
  void CheckLayout(const FieldDesc& field);
  bool MatchLayoutItem(const FieldDesc& field, const std::string& item);
  void CheckSource(const FieldDesc& field);
  // The value a described field has in Fields, or Null when it has none.
  rt::Variant CurrentValue(const FieldDesc& field) const;

  // command_builder.cc
  void PrepareCommand();
  void AppendParameter(const FieldDesc& field, const rt::Variant& value, bool named);
  std::string FieldList(const DictionaryPtr& values) const;
  std::string ValueList(const DictionaryPtr& values);
  std::string PairList(const DictionaryPtr& values, const std::string& separator);
  bool KeyValues(DictionaryPtr& filter) const;
  bool KeyUnchanged(const DictionaryPtr& filter) const;
  cDataSource& DataSource() const;
  rt::lumo::Dictionary& RequireFields() const;
  std::string Language() const;

  DictionaryPtr fields_;
  DictionaryPtr for_bids_;
  std::string table_name_;
  std::vector<FieldDesc> field_descs_;  // field_capacity_ entries, the first field_count_ used
  int32_t field_count_ = 0;
  int32_t field_capacity_ = 0;
  rt::Variant active_connection_;
  std::shared_ptr<rt::data::Command> command_;
  std::shared_ptr<cDataSource> data_source_;
};

}  // namespace r7m
