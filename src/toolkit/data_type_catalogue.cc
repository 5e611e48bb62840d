// The data-type catalogue of cDataSource: how a data type number of the data access
// layer is written in SQL, which precision and scale it allows, and how its values
// are held and bound on this database system.
//
// The catalogue is t_DataTypeInfo, kept in one group of the host's shared property
// cache per database system ("DBMS Name" + "DBMS Version" + "DataTypeInfo" from the
// context), one entry per data type at the position of its number, each entry a
// Dictionary of the row, and the named entry "Loaded", True once a load has written
// every row. A load that failed leaves "Loaded" unset and the next lookup loads again
// (a database that was not reachable, or a catalogue table missing for a moment, is
// not remembered as an empty catalogue for the life of the process). No entry is read
// before "Loaded" is True, so a lookup never sees a catalogue half written.
//
// Loads from several threads (load_lock.h): one thread loads while the others wait
// for it, for a bounded time and holding no lock; a thread inside a host transaction
// loads at once instead of waiting.
//
// An entry of a loaded catalogue is never written again while the process lives, so
// each entry found is also kept in a memo of this file (EntryMemo) and later lookups
// read it there: describing a field otherwise costs a late-bound round through the
// cache's manager, group and property, most of what a builder spends on each field.
// Only entries read after the load completed are kept, tagged with the cache's
// generation. Entries the catalogue lacks are not kept; they take the full path and
// raise there every time.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/data_source.h"
#include "src/context/platform/shared_properties.h"
#include "src/toolkit/load_lock.h"
#include "src/toolkit/record_to_dictionary.h"
#include "src/toolkit/toolkit_context.h"

namespace r7m {
namespace {

// One catalogue entry, its columns looked up in the row once. A column the row
// lacks raises where it is read, as reading it from the row does.
class TypeEntry {
 public:
  explicit TypeEntry(std::shared_ptr<rt::lumo::Dictionary> row) : row_(std::move(row)) {
    for (Column* column : {&type_name_, &max_precision_, &max_scale_, &min_scale_, &actual_type_,
                           &bind_type_, &actual_size_}) {
      column->present = row_->Lookup(column->key, &column->value);
    }
  }
  const rt::Variant& TypeName() const { return Read(type_name_); }
  const rt::Variant& MaxPrecision() const { return Read(max_precision_); }
  const rt::Variant& MaxScale() const { return Read(max_scale_); }
  const rt::Variant& MinScale() const { return Read(min_scale_); }
  const rt::Variant& ActualType() const { return Read(actual_type_); }
  const rt::Variant& BindType() const { return Read(bind_type_); }
  const rt::Variant& ActualSize() const { return Read(actual_size_); }

 private:
  struct Column {
    const char* key;
    bool present = false;
    rt::Variant value;
  };
  const rt::Variant& Read(const Column& column) const {
    if (!column.present) row_->Value(column.key);  // raises: no such column
    return column.value;
  }

  std::shared_ptr<rt::lumo::Dictionary> row_;
  Column type_name_{"FTypeName", false, {}};
  Column max_precision_{"FMaxPrecision", false, {}};
  Column max_scale_{"FMaxScale", false, {}};
  Column min_scale_{"FMinScale", false, {}};
  Column actual_type_{"FActualType", false, {}};
  Column bind_type_{"FBindType", false, {}};
  Column actual_size_{"FActualSize", false, {}};
};

using EntryPtr = std::shared_ptr<const TypeEntry>;

// Entries found so far, by group name and data type, for the shared property
// cache's current generation (a new generation empties it).
class EntryMemo {
 public:
  static EntryMemo& Instance() {
    static auto* memo = new EntryMemo();
    return *memo;
  }

  EntryPtr Find(const std::string& group_name, int32_t data_type) {
    std::shared_lock lock(mutex_);
    if (generation_ != platform::PropertyCacheGeneration()) return nullptr;
    auto group = groups_.find(group_name);
    if (group == groups_.end()) return nullptr;
    auto entry = group->second.find(data_type);
    return entry == group->second.end() ? nullptr : entry->second;
  }

  // `generation` is the one the entry was read in; an entry of a group dropped
  // since is not kept.
  void Keep(const std::string& group_name, int32_t data_type, EntryPtr entry, uint64_t generation) {
    std::unique_lock lock(mutex_);
    if (generation != platform::PropertyCacheGeneration()) return;
    if (generation_ != generation) {
      groups_.clear();
      generation_ = generation;
    }
    groups_[group_name][data_type] = std::move(entry);
  }

 private:
  std::shared_mutex mutex_;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, std::unordered_map<int32_t, EntryPtr>> groups_;
};

// The catalogue entry of `data_type`; raises the cache's error when the catalogue
// has none.
EntryPtr GetDataTypeInfo(const cDataSource& data_source, int32_t data_type) {
  const std::string group_name = toolkit::GroupName(data_source, "DataTypeInfo");
  if (EntryPtr kept = EntryMemo::Instance().Find(group_name, data_type)) return kept;
  const uint64_t generation = platform::PropertyCacheGeneration();
  rt::ObjectPtr group = platform::CreatePropertyGroup(group_name, nullptr);
  rt::ObjectPtr loaded = platform::CreateProperty(group, "Loaded", nullptr);
  toolkit::EnsureLoaded(
      group_name, [&] { return toolkit::IsTrue(platform::PropertyValue(loaded)); },
      [&] {
        data_source.LoadDataTypeInfo(group);
        // Last: a lookup that sees it finds every row written.
        platform::SetPropertyValue(loaded, rt::Variant(true));
        return true;
      });
  rt::ObjectPtr entry =
      platform::PropertyValue(platform::PropertyByPosition(group, data_type)).ToObject();
  auto row = std::dynamic_pointer_cast<rt::lumo::Dictionary>(entry);
  if (!row) {
    throw rt::ComError(rt::kErrObjectNotSet, "R7MStdCostPublic.cDataSource",
                       "Object variable or With block variable not set");
  }
  auto found = std::make_shared<const TypeEntry>(std::move(row));
  EntryMemo::Instance().Keep(group_name, data_type, found, generation);
  return found;
}

// Clamps `scale` into [FMinScale, FMaxScale]; the lower bound is applied last, so
// it wins when the two cross.
void ClampScale(const rt::Variant& max_scale, const rt::Variant& min_scale, int32_t& scale) {
  if (!max_scale.IsNull() && scale > max_scale.ToLong()) scale = max_scale.ToLong();
  if (!min_scale.IsNull() && scale < min_scale.ToLong()) scale = min_scale.ToLong();
}

bool PrecisionTooLarge(const rt::Variant& max_precision, int32_t precision) {
  return !max_precision.IsNull() && precision > max_precision.ToLong();
}

}  // namespace

void cDataSource::LoadDataTypeInfo(const rt::ObjectPtr& spmGroup) const {
  auto recordset = rt::data::Recordset::Create();
  recordset->SetCursorLocation(rt::data::kUseClient);
  recordset->Open("select * from t_DataTypeInfo", rt::Variant(ConnectString()), -1, -1, -1);
  while (!recordset->IsEOF()) {
    int32_t data_type = recordset->FieldValue(rt::Variant("FDataType")).ToLong();
    rt::ObjectPtr entry = platform::CreatePropertyByPosition(spmGroup, data_type, nullptr);
    platform::SetPropertyValue(entry, rt::Variant(rt::ObjectPtr(RecordToDictionary(*recordset))));
    recordset->MoveNext();
  }
  recordset->Close();
}

int32_t cDataSource::GetBindType(int32_t DataType) const {
  return GetDataTypeInfo(*this, DataType)->BindType().ToLong();
}

int32_t cDataSource::GetActualType(int32_t DataType, int32_t& Precision, int32_t& nScale,
                                   int32_t& ActualSize, int32_t& BindType) const {
  auto info = GetDataTypeInfo(*this, DataType);
  if (PrecisionTooLarge(info->MaxPrecision(), Precision)) return 0;
  ClampScale(info->MaxScale(), info->MinScale(), nScale);
  BindType = info->BindType().ToLong();
  const rt::Variant& actual_size = info->ActualSize();
  ActualSize = actual_size.IsNull() ? Precision : actual_size.ToLong();
  return info->ActualType().ToLong();
}

std::string cDataSource::GetTypeName(int32_t DataType, int32_t& Precision, int32_t& nScale,
                                     int32_t& ActualType, int32_t& ActualSize,
                                     int32_t& BindType) const {
  auto info = GetDataTypeInfo(*this, DataType);
  const rt::Variant& max_precision = info->MaxPrecision();
  const rt::Variant& min_scale = info->MinScale();
  const rt::Variant& max_scale = info->MaxScale();
  const std::string type_name = info->TypeName().ToString();
  if (PrecisionTooLarge(max_precision, Precision)) return "";
  ClampScale(max_scale, min_scale, nScale);

  std::string result;
  if (max_precision.IsNull()) {
    result = type_name;
    Precision = 0;
    nScale = 0;
  } else {
    std::string numbers = std::to_string(Precision);
    if (!max_scale.IsNull()) numbers += "," + std::to_string(nScale);
    const size_t open = type_name.find('(');
    if (open == std::string::npos) {
      result = type_name + "(" + numbers + ")";
    } else {
      // Whatever follows the group (such as a collation) stays after it; a group
      // that is never closed ends the name.
      size_t close = type_name.find(')');
      if (close == std::string::npos) close = open;
      result = type_name.substr(0, open + 1) + numbers + ")" + type_name.substr(close + 1);
    }
  }
  ActualType = info->ActualType().ToLong();
  BindType = info->BindType().ToLong();
  const rt::Variant& actual_size = info->ActualSize();
  ActualSize = actual_size.IsNull() ? Precision : actual_size.ToLong();
  return result;
}

}  // namespace r7m
