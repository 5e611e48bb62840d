// The component registry: programmatic identifier -> factory. Built-in
// registrations are made by the libraries that carry the classes; further ProgIDs
// come from plain-text registry files that map a ProgID to a plug-in shared library,
// so a site can replace any component:
//
//   # comment
//   ZephBase.SystemProfile = /opt/site/libmyprofile.so
//
// A relative path is taken from the registry file's folder. A plug-in exports
// `extern "C" void R7MRegisterComponents(rt::Registry*)`, which registers its
// factories. Files read: each path in the environment variable
// R7M_COMPONENT_REGISTRY (separated by ':'), then DefaultRegistryFile():
// "r7mstdcost/components.reg" below the folder the runtime library was loaded from.
// File entries take precedence over built-in registrations.
// Thread safety: all members may be called from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/com/object.h"

namespace rt {

using Factory = std::function<ObjectPtr()>;

class Registry {
 public:
  static Registry& Instance();

  // Registers (or replaces) a factory; ProgIDs match without regard to case.
  void Register(std::string_view progid, Factory factory, std::string_view clsid = "");
  void Unregister(std::string_view progid);
  // Makes `progid` create through `factory` ahead of registry files and built-in
  // registrations, until RemoveOverride. Tests use it to stand in for a component
  // that a registry file maps to a plug-in.
  void Override(std::string_view progid, Factory factory);
  void RemoveOverride(std::string_view progid);
  // Creates an instance; raises 429 ("ActiveX component can't create object") for
  // an unknown ProgID or a plug-in that cannot be loaded.
  ObjectPtr Create(std::string_view progid_or_clsid);
  bool IsRegistered(std::string_view progid);
  // Reads one registry file now (tests and the program use it).
  void LoadFile(const std::string& path);

 private:
  Registry() = default;
  void LoadDefaultFilesLocked();
  Factory FromPluginLocked(const std::string& key);

  std::recursive_mutex mutex_;
  std::map<std::string, Factory>* capture_ = nullptr;  // set while a plug-in registers
  std::map<std::string, std::map<std::string, Factory>> loaded_plugins_;  // path -> its factories
  bool defaults_loaded_ = false;
  std::map<std::string, Factory> overrides_;         // lower-case ProgID -> factory
  std::map<std::string, Factory> builtin_;           // lower-case ProgID -> factory
  std::map<std::string, std::string> clsids_;        // lower-case clsid -> ProgID
  std::map<std::string, std::string> plugin_paths_;  // lower-case ProgID -> library
  std::map<std::string, Factory> plugin_factories_;  // resolved plug-in factories
};

// The registry file read after those of R7M_COMPONENT_REGISTRY, found relative to the
// runtime library (so an installed tree works wherever it is moved).
std::string DefaultRegistryFile();

// CreateObject of the automation world.
ObjectPtr CreateObject(std::string_view progid);

}  // namespace rt

extern "C" {
// Signature of a plug-in's registration entry point.
typedef void (*R7MRegisterComponentsFn)(rt::Registry*);
}
