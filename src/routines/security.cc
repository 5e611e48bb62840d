// User and access calls, the profile cache and formatted local texts (Globals).
#include <mutex>

#include "runtime/com/error.h"
#include "runtime/lumo/lumo.h"
#include "src/context/local_text.h"
#include "src/context/platform/security_info.h"
#include "src/context/platform/shared_properties.h"
#include "src/routines/globals.h"

namespace r7m::globals {
namespace {

constexpr char kProfileCacheGroup[] = "CachedProfiles";

const std::string& ContextOf(const cDataSource& data_source) {
  if (!data_source.ParseObject()) {
    throw rt::ComError(rt::kErrObjectNotSet, "", "Object variable or With block variable not set");
  }
  return data_source.ParseObject()->PropsString();
}

rt::Variant CallAccessCheck(const cDataSource& data_source, int32_t first, int32_t second,
                            int32_t third, const std::string& text) {
  const std::string& context = ContextOf(data_source);
  rt::ObjectPtr security = platform::CreateSecurityInfo();
  rt::Variant a(first), b(second), c(third), t(text);
  return platform::AccessCheck(security, context, a, b, c, t);
}

}  // namespace

int32_t GetUserID(const cDataSource& data_source) {
  const std::string& context = ContextOf(data_source);
  rt::ObjectPtr security = platform::CreateSecurityInfo();
  return platform::GetCurrentUserID(security, context).ToLong();
}

void CheckAccess(const cDataSource& data_source, int32_t first, int32_t second, int32_t third,
                 const std::string& text) {
  CallAccessCheck(data_source, first, second, third, text);
}

rt::Variant QueryAccess(const cDataSource& data_source, int32_t first, int32_t second,
                        int32_t third, const std::string& text) {
  return CallAccessCheck(data_source, first, second, third, text);
}

void CacheProfileValue(const std::string& first_name, const std::string& second_name,
                       const rt::Variant& value) {
  // The shared property locks each read and each write by itself, but a Dictionary
  // is an apartment object: two threads adding to the same one would corrupt it,
  // and a second thread could find the property created but not yet holding its
  // dictionary. So writers take turns, and each write stores a fresh copy: readers
  // always get a dictionary that nobody changes any more.
  static std::mutex writers;
  std::lock_guard<std::mutex> lock(writers);

  bool existed = false;
  rt::ObjectPtr group = platform::CreatePropertyGroup(kProfileCacheGroup, &existed);
  rt::ObjectPtr property = platform::CreateProperty(group, rt::Lower(first_name), &existed);
  std::shared_ptr<rt::lumo::Dictionary> current;
  if (existed) {
    rt::Variant held = platform::PropertyValue(property);
    if (held.IsObject()) current = std::dynamic_pointer_cast<rt::lumo::Dictionary>(held.ToObject());
  }
  auto updated = current ? current->Copy() : std::make_shared<rt::lumo::Dictionary>();
  updated->SetValue(rt::Lower(second_name), value);
  platform::SetPropertyValue(property, rt::Variant(rt::ObjectPtr(updated)));
}

std::string FormatLocalText(const std::string& language, const std::string& template_text,
                            const rt::Variant& values) {
  const std::string localised = GetLocalText(template_text, language);
  if (!values.IsArray()) throw rt::ComError(rt::kErrTypeMismatch, "", "Type mismatch");
  return rt::lumo::FillParams(localised, values.Array());
}

}  // namespace r7m::globals
