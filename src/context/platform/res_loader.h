// The suite's resource loader ("R7RESLOADER.Loader"), late bound.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// Creates a loader plainly by ProgID (outside the transaction context). Raises the
// host's creation error 429 when no loader is installed.
rt::ObjectPtr CreateResLoader();

// Typed calls on a loader object; each raises what the loader raises.
class ResLoader {
 public:
  explicit ResLoader(rt::ObjectPtr loader) : loader_(std::move(loader)) {}
  rt::Variant ResFileBaseName() const;
  void SetResFileBaseName(const std::string& name) const;
  rt::Variant LanguageID() const;
  void SetLanguageID(const std::string& language) const;
  // The text stored under `key` for the current file and language, as text.
  std::string LoadString(const std::string& key) const;
  void Unload() const;

 private:
  rt::ObjectPtr loader_;
};

}  // namespace r7m::platform
