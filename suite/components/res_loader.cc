/*
 * Provides the text loader as a dispatchable object that holds a base name, a language and a
 * catalogue read on demand. Both properties accept only plain names and drop the catalogue when
 * their value changes. LoadString reads the catalogue for the current pair from ResourceFolder on
 * first use and answers from it until a property changes or Unload drops it.
 */
#include "suite/components/res_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "suite/components/po_catalog.h"
#include "suite/components/suite_db.h"

namespace suite {
namespace {

constexpr const char* kResLoaderSource = "R7RESLOADER.Loader";
// The language the keys are written in.
constexpr const char* kKeyLanguage = "chs";

std::filesystem::path PluginFolder() {
  Dl_info info{};
  // dladdr on a function of this library gives the path of the loaded plug-in, so the folder
  // follows wherever the library was loaded from; if the lookup fails, the current directory is
  // used.
  if (dladdr(reinterpret_cast<void*>(&PluginFolder), &info) != 0 && info.dli_fname) {
    return std::filesystem::path(info.dli_fname).parent_path();
  }
  return ".";
}

// Base names and languages become part of a file name: nothing that could leave the
// folder is accepted.
std::string PlainName(const rt::Variant& value, const std::string& what) {
  std::string name = TextArgument(value, what, kResLoaderSource);
  // Only letters, digits, "_", "-" and "." may appear, so no separator can get in; "." and ".."
  // are the names that could still point at a folder, hence the explicit checks.
  bool plain = !name.empty() && name != "." && name != "..";
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    plain = plain && ok;
  }
  if (!plain) {
    throw rt::ComError(rt::kErrInvalidProcCall, kResLoaderSource,
                       what + " must be a plain name, not \"" + name + "\"");
  }
  return name;
}

class ResourceLoader : public rt::Object {
 public:
  std::string ClassName() const override { return "Loader"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<ResourceLoader>& Table() {
    static const rt::DispatchTable<ResourceLoader> table = {
        {"ResFileBaseName", 1,
         [](ResourceLoader& self, rt::CallKind kind, std::span<rt::Variant> a) {
           return self.Property(self.base_name_, "The resource file base name", kind, a);
         }},
        {"LanguageID", 2,
         [](ResourceLoader& self, rt::CallKind kind, std::span<rt::Variant> a) {
           return self.Property(self.language_, "The language", kind, a);
         }},
        {"LoadString", 3,
         [](ResourceLoader& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 1, 1, kResLoaderSource);
           return rt::Variant(self.LoadString(TextArgument(a[0], "The key", kResLoaderSource)));
         }},
        {"Unload", 4,
         [](ResourceLoader& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 0, 0, kResLoaderSource);
           self.catalog_.reset();
           return rt::Variant();
         }},
    };
    return table;
  }

  rt::Variant Property(std::string& field, const std::string& what, rt::CallKind kind,
                       std::span<rt::Variant> a) {
    // Any call kind other than put reads the value and takes no arguments; put takes exactly one.
    if (kind != rt::CallKind::kPut) {
      rt::CheckArgCount(a, 0, 0, kResLoaderSource);
      return rt::Variant(field);
    }
    rt::CheckArgCount(a, 1, 1, kResLoaderSource);
    std::string value = PlainName(a[0], what);
    // Only a real change drops the catalogue, so setting the same name again keeps the one already
    // loaded.
    if (value != field) {
      field = value;
      catalog_.reset();
    }
    return rt::Variant();
  }

  std::string LoadString(const std::string& key) {
    if (base_name_.empty()) {
      throw rt::ComError(rt::kErrInvalidProcCall, kResLoaderSource,
                         "Set ResFileBaseName before asking for a text");
    }
    // Language "chs" in any case, or none, gives back the key without touching a file; LanguageID
    // "CHS" and LoadString("x") give "x". A base name is still required.
    if (language_.empty() || rt::SameText(language_, kKeyLanguage)) return key;
    if (!catalog_) {
      std::filesystem::path file = std::filesystem::path(ResourceFolder()) /
                                   (base_name_ + "." + rt::Lower(language_) + ".po");
      // A failed Load throws before catalog_ is set, so the next LoadString tries to read the file
      // again.
      catalog_ = PoCatalog::Load(file.string());
    }
    const std::string* text = catalog_->Find(key);
    return text ? *text : key;
  }

  std::string base_name_;
  std::string language_;
  std::optional<PoCatalog> catalog_;
};

}  // namespace

std::string ResourceFolder() {
  // A set and non-empty R7M_RESOURCE_DIR wins; an empty value counts as unset.
  if (const char* env = std::getenv("R7M_RESOURCE_DIR"); env != nullptr && *env != '\0') return env;
  // Beside the plug-in, in the build and in an install alike: no folder compiled in, so a
  // moved install still finds its catalogues.
  return (PluginFolder() / "resources").string();
}

rt::ObjectPtr CreateResourceLoader() { return std::make_shared<ResourceLoader>(); }

}  // namespace suite
