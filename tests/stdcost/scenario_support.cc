#include "tests/stdcost/scenario_support.h"

#include <ctime>

#include "runtime/com/object.h"
#include "runtime/com/registry.h"

namespace r7m::stdcost::testing {

std::string LoaderText(const std::string& text, const std::string& language) {
  rt::ObjectPtr loader = rt::CreateObject("R7RESLOADER.Loader");
  rt::Put(loader, "ResFileBaseName", rt::Variant("VqCost"));
  rt::Put(loader, "LanguageID", rt::Variant(language));
  return rt::Call(loader, "LoadString", {rt::Variant(text)}).ToString();
}

double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace r7m::stdcost::testing
