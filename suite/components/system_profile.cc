/*
 * Exposes GetProfile by name or by id through a dispatch table, whose entry checks for exactly
 * three arguments. GetProfile checks category and key, opens a connection from the context string,
 * and reads the entry through ReadProfileValue. The closer then closes the connection on every
 * exit. ReadProfileValue is also used by other components on a connection they already hold.
 */
#include "suite/components/system_profile.h"

#include "suite/components/suite_db.h"

namespace suite {
namespace {

constexpr const char* kSystemProfileSource = "ZephBase.SystemProfile.GetProfile";

class SystemProfile : public rt::Object {
 public:
  std::string ClassName() const override { return "SystemProfile"; }

  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<SystemProfile>& Table() {
    static const rt::DispatchTable<SystemProfile> table = {
        {"GetProfile", 1,
         [](SystemProfile& self, rt::CallKind, std::span<rt::Variant> a) {
           // The call needs exactly three arguments, fewer or more are refused.
           rt::CheckArgCount(a, 3, 3, kSystemProfileSource);
           return self.GetProfile(a[0], a[1], a[2]);
         }},
    };
    return table;
  }

  rt::Variant GetProfile(const rt::Variant& dsn, const rt::Variant& category,
                         const rt::Variant& key) {
    // Both texts are checked before any connection is opened, so a bad argument raises 13 without
    // touching the database.
    std::string category_text = TextArgument(category, "The profile category", kSystemProfileSource);
    std::string key_text = TextArgument(key, "The profile key", kSystemProfileSource);
    auto connection =
        OpenDsnConnection(TextArgument(dsn, "The context property string", kSystemProfileSource), kSystemProfileSource);
    // The closer watches the variable, so the connection is closed even when the read raises.
    ConnectionCloser closer(connection);
    std::optional<rt::Variant> value = ReadProfileValue(connection, category_text, key_text);
    // A missing entry answers "", while a row holding Null returns Null as stored.
    return value ? *value : rt::Variant("");
  }
};

}  // namespace

std::optional<rt::Variant> ReadProfileValue(const std::shared_ptr<rt::data::Connection>& connection,
                                            const std::string& category, const std::string& key) {
  auto rs = RunStatement(connection,
                         "SELECT FValue FROM t_SystemProfile WHERE FCategory = ? AND FKey = ?",
                         {rt::Variant(category), rt::Variant(key)});
  if (rs->IsEOF()) return std::nullopt;
  // Only the first row's FValue is read; if several rows match, the others are ignored.
  return rs->FieldValue(rt::Variant(0));
}

rt::ObjectPtr CreateSystemProfile() { return std::make_shared<SystemProfile>(); }

}  // namespace suite
