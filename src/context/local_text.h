// GetLocalText: the library's built-in Chinese message texts in the caller's
// language, through the suite's resource loader ("R7RESLOADER.Loader").
//
// The loader lives in a slot of the calling thread between calls (the library's
// apartment model gives each thread its own); the end of any CParse on the thread
// unloads it, so it rarely outlives one public operation.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m {

// Resource file base name of the library's texts.
inline constexpr char kResFileBaseName[] = "VqCost";

// `text` in `language`: for "chs" exactly (letter case counts) the text unchanged,
// otherwise the loader's LoadString of the text without leading and trailing
// spaces. The loader is created and set up (base name "VqCost", the language) in
// every case. Never raises: when the loader cannot be created, set up or asked, the
// text comes back unchanged. An error pending in the caller is pending again, with
// all its properties, when this returns.
std::string GetLocalText(const std::string& text, const std::string& language);

// Unloads this thread's loader (its Unload) and empties the slot; nothing when the
// slot is empty. Never raises.
void UnloadResLoader() noexcept;

// The loader in this thread's slot, or nullptr (for tests and diagnostics).
rt::ObjectPtr CurrentResLoader();

}  // namespace r7m
