// The program's own words in its user's language. The texts are written in English
// in the source and looked up, as they stand, in the gettext catalogue of the chosen
// language (stdcost.chs.po, stdcost.cht.po, in resources/ beside the library's own
// catalogues); a text the catalogue lacks is shown in English.
//
// The language is --lang when given, else the locale of the environment (LC_ALL,
// LC_MESSAGES, LANG, the first that is set): zh_CN and other Chinese -> chs, zh_TW
// and zh_HK -> cht, anything else -> en.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>

namespace stdcost {

// "chs", "cht" or "en" for a locale name such as "zh_TW.UTF-8".
std::string LanguageOfLocale(const std::string& locale);

// Chooses the language of the program's words (the locale's when `lang` is nullopt)
// and loads its catalogue once.
void ChooseLanguage(const std::optional<std::string>& lang);

// The chosen language: "chs", "cht" or "en".
const std::string& WordsLanguage();

// `english` in the chosen language.
const char* Tr(const char* english);
std::string Tr(const std::string& english);

// Marks a text for the catalogues where it is written down, when it is looked up
// (Tr) where it is shown: a command's summary, a table of words.
constexpr const char* N_(const char* english) { return english; }

// Tr(english) with its places, {} in English (in a translation {0}, {1}... when it
// orders them otherwise), filled with `args` as fmt writes them. A translation whose
// places do not fit falls back to the English text.
template <class... Args>
std::string TrFormat(const char* english, const Args&... args) {
  try {
    return fmt::format(fmt::runtime(Tr(english)), args...);
  } catch (const fmt::format_error&) {
    return fmt::format(fmt::runtime(english), args...);
  }
}

// TrFormat(english, args...) when `translate`, else the English text with its places
// filled: for the text of an error that a --json answer carries as it is, while a
// person reading stderr gets it in the chosen language.
template <class... Args>
std::string TrFormatIf(bool translate, const char* english, const Args&... args) {
  return translate ? TrFormat(english, args...) : fmt::format(fmt::runtime(english), args...);
}

// The language a command line names with --lang (as "--lang X" or "--lang=X", before
// a "--"), looked at before it is parsed so that the parser's own complaints are in
// it; nullopt when there is none or it names no language of the program.
std::optional<std::string> LanguageOfArguments(int argc, char** argv);

// The chosen language as HTML's lang attribute: "en", "zh-CN" or "zh-TW".
const char* WordsHtmlLanguage();

// True when `answer` (a line typed in reply to a yes/no question, without its line
// end) says yes: y or yes in any letter case, or the chosen language's word for yes.
bool SaysYes(const std::string& answer);

}  // namespace stdcost
