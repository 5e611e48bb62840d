// The data-type catalogue of cDataSource: how a data type number of the data access
// layer is written in SQL, which precision and scale it allows, and how its values
// are held and bound on this database system.
//
// The catalogue is t_DataTypeInfo, kept in one group of the host's shared property
// cache per database system ("DBMS Name" + "DBMS Version" + "DataTypeInfo" from the
// context), one entry per data type at the position of its number, each entry a
// Dictionary of the row. The call that creates the group loads it; no later call
// loads it again while the process lives, even when that load failed part way.
//
// Loads from several threads: every lookup that opens the group does so under the
// group's load lock (load_lock.h), and the thread that creates the group loads
// it before letting go of the lock. A thread that needs the catalogue while another
// loads it therefore waits and then finds every entry written, instead of failing
// on an entry not yet there. The lock is held only around opening the group, so
// lookups of a loaded catalogue contend for a moment at most.
#include <memory>
#include <mutex>
#include <string>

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

std::string GroupName(const cDataSource& data_source) {
  const CParse& parse = toolkit::ContextOf(data_source);
  return parse.ConDBMSName() + parse.ConDBMSVersion() + "DataTypeInfo";
}

// The catalogue entry of `data_type`; raises the cache's error when the catalogue
// has none.
std::shared_ptr<rt::lumo::Dictionary> GetDataTypeInfo(const cDataSource& data_source,
                                                      int32_t data_type) {
  const std::string group_name = GroupName(data_source);
  rt::ObjectPtr group;
  {
    std::lock_guard load_guard(toolkit::LoadLock(group_name));
    bool existed = false;
    group = platform::CreatePropertyGroup(group_name, &existed);
    if (!existed) data_source.LoadDataTypeInfo(group);
  }
  rt::ObjectPtr entry =
      platform::PropertyValue(platform::PropertyByPosition(group, data_type)).ToObject();
  auto row = std::dynamic_pointer_cast<rt::lumo::Dictionary>(entry);
  if (!row) {
    throw rt::ComError(rt::kErrObjectNotSet, "R7MStdCostPublic.cDataSource",
                       "Object variable or With block variable not set");
  }
  return row;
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
  return GetDataTypeInfo(*this, DataType)->Value("FBindType").ToLong();
}

int32_t cDataSource::GetActualType(int32_t DataType, int32_t& Precision, int32_t& nScale,
                                   int32_t& ActualSize, int32_t& BindType) const {
  auto info = GetDataTypeInfo(*this, DataType);
  if (PrecisionTooLarge(info->Value("FMaxPrecision"), Precision)) return 0;
  ClampScale(info->Value("FMaxScale"), info->Value("FMinScale"), nScale);
  BindType = info->Value("FBindType").ToLong();
  rt::Variant actual_size = info->Value("FActualSize");
  ActualSize = actual_size.IsNull() ? Precision : actual_size.ToLong();
  return info->Value("FActualType").ToLong();
}

std::string cDataSource::GetTypeName(int32_t DataType, int32_t& Precision, int32_t& nScale,
                                     int32_t& ActualType, int32_t& ActualSize,
                                     int32_t& BindType) const {
  auto info = GetDataTypeInfo(*this, DataType);
  const rt::Variant max_precision = info->Value("FMaxPrecision");
  const rt::Variant min_scale = info->Value("FMinScale");
  const rt::Variant max_scale = info->Value("FMaxScale");
  const std::string type_name = info->Value("FTypeName").ToString();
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
  ActualType = info->Value("FActualType").ToLong();
  BindType = info->Value("FBindType").ToLong();
  rt::Variant actual_size = info->Value("FActualSize");
  ActualSize = actual_size.IsNull() ? Precision : actual_size.ToLong();
  return result;
}

}  // namespace r7m
