/*
 * Translates message texts through one resource loader per thread. GetLocalText creates the loader
 * in the thread's slot on first use and reuses it, UnloadResLoader empties the slot, and
 * CurrentResLoader reads it.
 */
#include "src/context/local_text.h"

#include <optional>

#include "runtime/com/error.h"
#include "src/context/platform/res_loader.h"
#include "src/routines/text_util.h"

namespace r7m {
namespace {

rt::ObjectPtr& LoaderSlot() {
  // thread_local, so each thread keeps its own loader; the slot stays empty until the first
  // GetLocalText on that thread.
  thread_local rt::ObjectPtr loader;
  return loader;
}

}  // namespace

std::string GetLocalText(const std::string& text, const std::string& language) {
  std::optional<rt::PendingError> remembered;
  // Copied before any loader call, because those calls may raise and overwrite the pending error.
  if (rt::Err().number != 0) remembered = rt::Err();

  std::string result;
  try {
    rt::ObjectPtr& slot = LoaderSlot();
    if (!slot) slot = platform::CreateResLoader();
    platform::ResLoader loader(slot);
    // The properties are written only when they differ, so a reused loader is not set up again on
    // every call.
    if (!rt::Equals(loader.ResFileBaseName(), rt::Variant(kResFileBaseName))) {
      loader.SetResFileBaseName(kResFileBaseName);
    }
    if (!rt::Equals(loader.LanguageID(), rt::Variant(language))) {
      loader.SetLanguageID(language);
    }
    // For "chs" the text is returned untrimmed without LoadString, but only after the loader has
    // been created and set up, so a failure there still lands in the catch.
    result = language == "chs" ? text : loader.LoadString(routines::TrimSpaces(text));
  } catch (...) {
    // Any failure returns the text as given, without the trimming that LoadString would have
    // received.
    result = text;
  }

  if (remembered) {
    rt::Err() = *remembered;
  } else {
    // Without an earlier pending error, whatever error the loader calls left is cleared.
    rt::ClearPendingError();
  }
  return result;
}

void UnloadResLoader() noexcept {
  // The loader is taken out and the slot reset before Unload, so the slot is empty even when
  // Unload raises.
  rt::ObjectPtr loader = std::move(LoaderSlot());
  LoaderSlot().reset();
  if (!loader) return;
  try {
    platform::ResLoader(loader).Unload();
  } catch (...) {
    // A parser ends quietly; a loader that fails to unload is simply dropped.
  }
}

rt::ObjectPtr CurrentResLoader() { return LoaderSlot(); }

}  // namespace r7m
