// The program's own words in its user's language. The texts are written in English
// in the source and looked up, as they stand, in the gettext catalogue of the chosen
// language (stdcost.chs.po, stdcost.cht.po, in resources/ beside the library's own
// catalogues); a text the catalogue lacks is shown in English.
//
// The language is --lang when given, else the locale of the environment (LC_ALL,
// LC_MESSAGES, LANG, the first that is set): zh_CN and other Chinese -> chs, zh_TW
// and zh_HK -> cht, anything else -> en.
#pragma once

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

}  // namespace stdcost
