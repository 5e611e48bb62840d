/*
 * Creates the resource loader by ProgID, outside any transaction. Each ResLoader member maps to
 * one late-bound get, put or call on the held object.
 */
#include "src/context/platform/res_loader.h"

#include "runtime/com/registry.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateResLoader() { return rt::CreateObject(kResLoaderProgId); }

rt::Variant ResLoader::ResFileBaseName() const { return rt::Get(loader_, "ResFileBaseName"); }

void ResLoader::SetResFileBaseName(const std::string& name) const {
  rt::Put(loader_, "ResFileBaseName", rt::Variant(name));
}

rt::Variant ResLoader::LanguageID() const { return rt::Get(loader_, "LanguageID"); }

void ResLoader::SetLanguageID(const std::string& language) const {
  rt::Put(loader_, "LanguageID", rt::Variant(language));
}

std::string ResLoader::LoadString(const std::string& key) const {
  // The result is converted with ToString, so a result that is not text can raise; GetLocalText
  // then returns the original text.
  return rt::Call(loader_, "LoadString", {rt::Variant(key)}).ToString();
}

// The result of Unload is not used.
void ResLoader::Unload() const { rt::Call(loader_, "Unload"); }

}  // namespace r7m::platform
