// The capability cache of cDataSource: what the database system reports about
// itself, and the stored procedures its database offers.
//
// The values live in one group of the host's shared property cache per database
// system, named "DBMS Name" + "DBMS Version" + "DataSource" from the context, so
// every data source of the process that names the same system and version answers
// from the same memory, whatever its connection string. The group is filled by the
// first reading in the process and never refreshed; a failed load leaves
// "Connected" unset, and the next reading tries the whole load again.
//
// Loads from several threads (load_lock.h): while one thread loads, the others that
// need the same group wait for it, for a bounded time and holding no lock, and then
// read what it stored instead of opening connections of their own; a thread inside a
// host transaction loads at once instead of waiting. Readers of a loaded group take no
// lock beyond the cache's own per-read lock. A thread whose wait ended without a loaded
// group loads itself, as any later reading would.
#include <memory>
#include <string>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/data_source.h"
#include "src/context/platform/shared_properties.h"
#include "src/toolkit/load_lock.h"
#include "src/toolkit/toolkit_context.h"

namespace r7m {
namespace {

// One provider property and the cache entry it fills. `fallback` is used when the
// provider does not report the property or reports it null or empty; the four
// function entries have none and keep what they held.
struct ProviderProperty {
  const char* entry;
  const char* provider_name;
  enum class Fallback { kEmptyText, kFalse, kNo, kNone } fallback;
};

constexpr ProviderProperty kProviderProperties[] = {
    {"DBMSName", "DBMS Name", ProviderProperty::Fallback::kEmptyText},
    {"DBMSVersion", "DBMS Version", ProviderProperty::Fallback::kEmptyText},
    {"MultipleResults", "Multiple Results", ProviderProperty::Fallback::kFalse},
    {"LikeEscapeClause", "Like Escape Clause", ProviderProperty::Fallback::kNo},
    {"IEF", "Integrity Enhancement Facility", ProviderProperty::Fallback::kFalse},
    {"NumericFunctions", "Numeric Functions", ProviderProperty::Fallback::kNone},
    {"StringFunctions", "String Functions", ProviderProperty::Fallback::kNone},
    {"SystemFunctions", "System Functions", ProviderProperty::Fallback::kNone},
    {"DateTimeFunctions", "Time/Date Functions", ProviderProperty::Fallback::kNone},
};

bool IsNullOrEmpty(const rt::Variant& value) {
  return value.IsNull() || value.IsEmpty() || (value.IsString() && value.ToString().empty());
}

// The provider's value of one property, or Empty when it is missing or unreadable.
rt::Variant ReadProviderProperty(rt::data::Properties& properties, const char* name) {
  try {
    return properties.Item(rt::Variant(name))->Value();
  } catch (...) {
    return rt::Variant();
  }
}

void CloseQuietly(const std::shared_ptr<rt::data::Connection>& connection) {
  try {
    if (connection && connection->State() == rt::data::kStateOpen) connection->Close();
  } catch (...) {
    // The load's own outcome is what the reader hears about.
  }
}

// Fills the group from the database. Returns false on a failure when `raise` is
// false; raises the failure with its number, source and description otherwise.
bool LoadDataSourceInfo(const cDataSource& data_source, const std::string& group_name, bool raise) {
  std::shared_ptr<rt::data::Connection> connection;
  try {
    const std::string connect_string = data_source.ConnectString();
    // The loader's own connection: no isolation statement, the provider's defaults.
    connection = rt::data::Connection::Create();
    connection->Open(connect_string, "", "", -1);
    rt::ObjectPtr group =
        platform::CreatePropertyGroup(group_name, nullptr, toolkit::kSpmProgIdLoader);

    // A provider that reports less than we ask for still gives a usable cache.
    std::shared_ptr<rt::data::Properties> properties;
    try {
      properties = connection->GetProperties();
      properties->Refresh();
    } catch (...) {
      properties.reset();
    }
    for (const ProviderProperty& p : kProviderProperties) {
      try {
        rt::ObjectPtr entry = platform::CreateProperty(group, p.entry, nullptr);
        rt::Variant value =
            properties ? ReadProviderProperty(*properties, p.provider_name) : rt::Variant();
        if (IsNullOrEmpty(value)) {
          switch (p.fallback) {
            case ProviderProperty::Fallback::kEmptyText:
              value = rt::Variant("");
              break;
            case ProviderProperty::Fallback::kFalse:
              value = rt::Variant(false);
              break;
            case ProviderProperty::Fallback::kNo:
              value = rt::Variant("N");
              break;
            case ProviderProperty::Fallback::kNone:
              continue;
          }
        }
        if (p.fallback == ProviderProperty::Fallback::kNo) {
          value = rt::Variant(value.IsString() && value.ToString() == "Y");
        }
        platform::SetPropertyValue(entry, std::move(value));
      } catch (...) {
        // One property that cannot be stored does not spoil the others.
      }
    }

    auto procedures = std::make_shared<rt::lumo::Dictionary>();
    auto recordset = rt::data::Recordset::Create();
    recordset->Open("SELECT FProcName FROM t_SupportedProc", rt::Variant(rt::ObjectPtr(connection)),
                    0, 1, 1);
    while (!recordset->IsEOF()) {
      procedures->SetValue(recordset->FieldValue(rt::Variant("FProcName")).ToString(),
                           rt::Variant(true));
      recordset->MoveNext();
    }
    recordset->Close();

    // "Connected" last: a reader that sees it True finds every other entry written.
    platform::SetPropertyValue(platform::CreateProperty(group, "SupportedProc", nullptr),
                               rt::Variant(rt::ObjectPtr(procedures)));
    platform::SetPropertyValue(platform::CreateProperty(group, "ConnectString", nullptr),
                               rt::Variant(connect_string));
    platform::SetPropertyValue(platform::CreateProperty(group, "Connected", nullptr),
                               rt::Variant(true));
    connection->Close();
    return true;
  } catch (...) {
    rt::ComError error = rt::CurrentAsComError();
    CloseQuietly(connection);
    if (!raise) return false;
    throw rt::ComError(error.Number(), error.Source(), error.Description());
  }
}

// The value of one entry, loading the group first when it is not loaded. Empty when
// the load fails and `raise` is false.
rt::Variant GetDataSourceInfo(const cDataSource& data_source, const char* entry, bool raise) {
  const std::string group_name = toolkit::GroupName(data_source, "DataSource");
  rt::ObjectPtr group = platform::CreatePropertyGroup(group_name, nullptr);
  rt::ObjectPtr connected = platform::CreateProperty(group, "Connected", nullptr);
  if (!toolkit::EnsureLoaded(
          group_name, [&] { return toolkit::IsTrue(platform::PropertyValue(connected)); },
          [&] { return LoadDataSourceInfo(data_source, group_name, raise); })) {
    return rt::Variant();
  }
  return platform::PropertyValue(platform::Property(group, entry));
}

}  // namespace

std::string cDataSource::DBMSVersion() const {
  return GetDataSourceInfo(*this, "DBMSVersion", false).ToString();
}

bool cDataSource::MultipleResults() const {
  return GetDataSourceInfo(*this, "MultipleResults", false).ToBool();
}

bool cDataSource::LikeEscapeClause() const {
  return GetDataSourceInfo(*this, "LikeEscapeClause", false).ToBool();
}

bool cDataSource::IEF() const { return GetDataSourceInfo(*this, "IEF", false).ToBool(); }

int32_t cDataSource::NumericFunctions() const {
  return GetDataSourceInfo(*this, "NumericFunctions", false).ToLong();
}

int32_t cDataSource::StringFunctions() const {
  return GetDataSourceInfo(*this, "StringFunctions", false).ToLong();
}

int32_t cDataSource::SystemFunctions() const {
  return GetDataSourceInfo(*this, "SystemFunctions", false).ToLong();
}

int32_t cDataSource::DateTimeFunctions() const {
  return GetDataSourceInfo(*this, "DateTimeFunctions", false).ToLong();
}

bool cDataSource::ProcSupported(const std::string& ProcName) const {
  rt::ObjectPtr object = GetDataSourceInfo(*this, "SupportedProc", true).ToObject();
  auto procedures = std::dynamic_pointer_cast<rt::lumo::Dictionary>(object);
  if (!procedures) {
    throw rt::ComError(rt::kErrObjectNotSet, "R7MStdCostPublic.cDataSource",
                       "Object variable or With block variable not set");
  }
  return procedures->Lookup(ProcName);
}

}  // namespace r7m
