/*
 * Maps lower-cased ProgIDs to factories from four sources under one recursive mutex: overrides,
 * plug-in libraries named in registry files, built-in registrations, and a clsid-to-ProgID table.
 * Registry files are read once, lazily, by the first Create or IsRegistered. A plug-in is loaded
 * on first use, and its Register calls are captured into a per-library map rather than the
 * built-in table. Create resolves a factory under the lock and calls it after releasing it.
 */
#include "runtime/com/registry.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace rt {
namespace {

std::string TrimText(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

[[noreturn]] void CannotCreate(std::string_view progid, const std::string& why = "") {
  std::string text = "ActiveX component can't create object: " + std::string(progid);
  if (!why.empty()) text += " (" + why + ")";
  throw ComError(kErrCannotCreate, "", text);
}

// The libraries' private folder below the runtime's own (R7M_PRIVATE_DIR of the build).
constexpr char kPrivateFolder[] = "r7mstdcost";

std::string RuntimeLibraryFolder() {
  Dl_info info{};
  // dladdr on a function of this library reports the file it was loaded from; when that fails, the
  // working directory is used.
  if (dladdr(reinterpret_cast<void*>(&RuntimeLibraryFolder), &info) != 0 && info.dli_fname) {
    return std::filesystem::path(info.dli_fname).parent_path().string();
  }
  return ".";
}

}  // namespace

std::string DefaultRegistryFile() {
  // Found from where the runtime library itself was loaded, never from a folder
  // compiled in: a build folder recreated by someone else, or an install moved
  // elsewhere, must not change which plug-ins a process loads.
  return (std::filesystem::path(RuntimeLibraryFolder()) / kPrivateFolder / "components.reg")
      .string();
}

Registry& Registry::Instance() {
  static Registry* registry = new Registry();  // never destroyed: factories outlive statics
  return *registry;
}

void Registry::Register(std::string_view progid, Factory factory, std::string_view clsid) {
  std::lock_guard lock(mutex_);
  std::string key = Lower(progid);
  // While a plug-in's entry point runs, its registrations go to the capture map instead of
  // builtin_, and any clsid it passes is dropped.
  if (capture_ != nullptr) {
    (*capture_)[key] = std::move(factory);
    return;
  }
  builtin_[key] = std::move(factory);
  if (!clsid.empty()) clsids_[Lower(clsid)] = key;
}

void Registry::Unregister(std::string_view progid) {
  std::lock_guard lock(mutex_);
  // Only the built-in entry is removed; overrides, file mappings and any clsid naming this ProgID
  // stay.
  builtin_.erase(Lower(progid));
}

void Registry::Override(std::string_view progid, Factory factory) {
  std::lock_guard lock(mutex_);
  overrides_[Lower(progid)] = std::move(factory);
}

void Registry::RemoveOverride(std::string_view progid) {
  std::lock_guard lock(mutex_);
  overrides_.erase(Lower(progid));
}

bool Registry::IsRegistered(std::string_view progid) {
  std::lock_guard lock(mutex_);
  // Registry files count too, so the first query triggers reading them.
  LoadDefaultFilesLocked();
  std::string key = Lower(progid);
  return overrides_.count(key) || builtin_.count(key) || plugin_paths_.count(key) ||
         clsids_.count(key);
}

void Registry::LoadFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::ifstream in(path);
  if (!in) return;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string line;
  while (std::getline(in, line)) {
    line = TrimText(line);
    // After trimming, lines starting with # or ; are comments; lines without '=' or with an empty
    // side are ignored.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string progid = TrimText(line.substr(0, eq));
    std::string lib = TrimText(line.substr(eq + 1));
    if (progid.empty() || lib.empty()) continue;
    std::filesystem::path p(lib);
    if (p.is_relative()) p = folder / p;
    std::string key = Lower(progid);
    // A later line or file replaces an earlier mapping, and dropping the cached factory makes the
    // next Create resolve the new library.
    plugin_paths_[key] = p.string();
    plugin_factories_.erase(key);
  }
}

void Registry::LoadDefaultFilesLocked() {
  if (defaults_loaded_) return;
  defaults_loaded_ = true;
  // Runs at most once per process, even when no file exists. Paths are read in order with empty
  // items skipped, so "a::b" reads a then b, and the loop condition lets the last item after a
  // colon be read too.
  if (const char* env = std::getenv("R7M_COMPONENT_REGISTRY")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string item = list.substr(start, end - start);
      if (!item.empty()) LoadFile(item);
      start = end + 1;
    }
  }
  // Entries from the environment win over the default file: load it only for keys
  // not yet mapped.
  auto saved = plugin_paths_;
  // LoadFile locks mutex_ again on this thread, which the recursive mutex allows.
  LoadFile(DefaultRegistryFile());
  // Restoring the saved entries puts environment mappings back over any that the default file
  // replaced.
  for (auto& [k, v] : saved) plugin_paths_[k] = v;
}

Factory Registry::FromPluginLocked(const std::string& key) {
  auto cached = plugin_factories_.find(key);
  if (cached != plugin_factories_.end()) return cached->second;
  auto it = plugin_paths_.find(key);
  // nullptr lets Create fall back to the built-in registration.
  if (it == plugin_paths_.end()) return nullptr;
  const std::string& path = it->second;
  auto loaded = loaded_plugins_.find(path);
  if (loaded == loaded_plugins_.end()) {
    // Each library path is opened only once; later keys mapped to the same path reuse the
    // factories captured the first time.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) CannotCreate(key, "cannot load " + path);
    auto fn = reinterpret_cast<R7MRegisterComponentsFn>(dlsym(handle, "R7MRegisterComponents"));
    if (fn == nullptr) CannotCreate(key, path + " is not a component library");
    std::map<std::string, Factory> captured;
    // capture_ is cleared on both paths, so a throwing entry point still leaves later Register
    // calls going to builtin_.
    capture_ = &captured;
    try {
      fn(this);
    } catch (...) {
      capture_ = nullptr;
      throw;
    }
    capture_ = nullptr;
    loaded = loaded_plugins_.emplace(path, std::move(captured)).first;
  }
  auto f = loaded->second.find(key);
  // The library loaded but registered no factory under this key, which raises 429.
  if (f == loaded->second.end()) CannotCreate(key, path + " does not provide it");
  plugin_factories_[key] = f->second;
  return f->second;
}

ObjectPtr Registry::Create(std::string_view progid_or_clsid) {
  Factory factory;
  {
    std::lock_guard lock(mutex_);
    LoadDefaultFilesLocked();
    std::string key = Lower(progid_or_clsid);
    // A clsid is translated to its ProgID first; that ProgID then goes through overrides, plug-ins
    // and built-ins in that order.
    if (auto c = clsids_.find(key); c != clsids_.end()) key = c->second;
    if (auto o = overrides_.find(key); o != overrides_.end()) factory = o->second;
    if (!factory) factory = FromPluginLocked(key);
    if (!factory) {
      auto b = builtin_.find(key);
      if (b == builtin_.end()) CannotCreate(progid_or_clsid);
      factory = b->second;
    }
  }
  // The factory runs outside the lock, so it may create further objects or take time without
  // blocking other threads; a null result raises 429.
  ObjectPtr obj = factory();
  if (!obj) CannotCreate(progid_or_clsid);
  return obj;
}

ObjectPtr CreateObject(std::string_view progid) { return Registry::Instance().Create(progid); }

}  // namespace rt
