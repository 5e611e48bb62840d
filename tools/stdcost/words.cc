/*
 * Keeps the program's chosen language and its gettext catalogue in one function-local static.
 * ChooseLanguage sets the language from --lang or the environment and loads the catalogue for any
 * language but "en". Tr and TrFormat look texts up in that catalogue and fall back to the English
 * text. LanguageOfArguments runs before the argument parser so that its messages can already be
 * translated.
 */
#include "tools/stdcost/words.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "suite/components/po_catalog.h"

namespace stdcost {
namespace {

struct Words {
  std::string language = "en";
  std::unique_ptr<suite::PoCatalog> catalogue;
};

Words& State() {
  static Words words;
  return words;
}

// The folder of the catalogues: lib/r7mstdcost/resources beside the program's bin/,
// in the build tree as in an installation.
std::filesystem::path CatalogueFolder() {
  std::error_code ignored;
  // On failure read_symlink leaves an empty path, so the folder becomes lib/r7mstdcost/resources
  // relative to the working directory.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return program.parent_path().parent_path() / "lib" / "r7mstdcost" / "resources";
}

}  // namespace

std::string LanguageOfLocale(const std::string& locale) {
  // The Traditional regions are tested before the bare "zh" prefix, so "zh_HK.UTF-8" gives "cht",
  // "zh_SG" gives "chs" and "C" gives "en".
  if (locale.rfind("zh_TW", 0) == 0 || locale.rfind("zh_HK", 0) == 0 ||
      locale.rfind("zh_MO", 0) == 0) {
    return "cht";
  }
  if (locale.rfind("zh", 0) == 0) return "chs";
  return "en";
}

void ChooseLanguage(const std::optional<std::string>& lang) {
  Words& words = State();
  if (lang) {
    words.language = *lang;
  } else {
    words.language = "en";
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(variable);
      // The first variable that is set and non-empty decides, even when it maps to "en"; an empty
      // value counts as unset.
      if (value != nullptr && *value != '\0') {
        words.language = LanguageOfLocale(value);
        break;
      }
    }
  }
  // The old catalogue is dropped before loading, so a failed load or "en" leaves none and Tr
  // returns English.
  words.catalogue.reset();
  if (words.language == "en") return;
  try {
    words.catalogue = std::make_unique<suite::PoCatalog>(suite::PoCatalog::Load(
        (CatalogueFolder() / ("stdcost." + words.language + ".po")).string()));
  } catch (const rt::ComError&) {
    // No catalogue (a build without resources): the words stay English.
  }
}

const std::string& WordsLanguage() { return State().language; }

std::optional<std::string> LanguageOfArguments(int argc, char** argv) {
  std::optional<std::string> lang;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    std::optional<std::string> named;
    if (word == "--lang" && i + 1 < argc) {
      named = argv[++i];
    } else if (word.rfind("--lang=", 0) == 0) {
      named = word.substr(7);
    }
    // The first --lang is kept; a --lang with no following argument is ignored.
    if (named && !lang) lang = named;  // given twice: the parser refuses it in the first
  }
  // A named but unknown language yields nullopt rather than a later valid one: "--lang=fr --lang
  // chs" gives nullopt.
  if (lang && *lang != "chs" && *lang != "cht" && *lang != "en") return std::nullopt;
  return lang;
}

const char* WordsHtmlLanguage() {
  const std::string& language = State().language;
  return language == "chs" ? "zh-CN" : language == "cht" ? "zh-TW" : "en";
}

bool SaysYes(const std::string& answer) {
  // TRANSLATORS: the word a user types to answer yes (beside y and yes).
  return rt::SameText(answer, "y") || rt::SameText(answer, "yes") || answer == Tr("yes");
}

const char* Tr(const char* english) {
  const Words& words = State();
  if (!words.catalogue) return english;
  const std::string* found = words.catalogue->Find(english);
  // The returned pointer points into the catalogue and is valid only until ChooseLanguage replaces
  // it.
  return found != nullptr ? found->c_str() : english;
}

std::string Tr(const std::string& english) { return Tr(english.c_str()); }

}  // namespace stdcost
