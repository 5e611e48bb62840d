// The program's catalogues and its source agree: every text the source looks up
// (Tr, TrFormat, TrFormatIf) or marks for a later lookup (N_) has a translation in each
// catalogue, every entry of a catalogue is a text of the source, and a translation
// has the places (printf conversions, {} of fmt) its English text has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "suite/components/po_catalog.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The C string literal that starts at text[*at] (a quote), decoded; *at is left
// past its closing quote.
std::string Literal(const std::string& text, size_t* at) {
  std::string value;
  size_t i = *at + 1;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char escaped = text[i + 1];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
      i += 2;
    } else {
      value += text[i++];
    }
  }
  *at = i + 1;
  return value;
}

// The texts the program's source gives Tr, TrFormat and N_ as literals, and TrFormatIf
// after its condition (adjacent literals joined, as the compiler joins them), with the
// file each is first found in.
std::map<std::string, std::string> SourceTexts() {
  std::map<std::string, std::string> texts;
  const std::regex call(R"((^|[^A-Za-z0-9_])((Tr|TrFormat|N_)\(|TrFormatIf\([^,"()]*,)\s*")");
  for (const auto& entry : fs::directory_iterator(fs::path(R7M_SOURCE_DIR) / "tools" / "stdcost")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cc" && ext != ".h" && ext != ".inc") continue;
    const std::string source = ReadFile(entry.path());
    for (auto it = std::sregex_iterator(source.begin(), source.end(), call);
         it != std::sregex_iterator(); ++it) {
      size_t at = static_cast<size_t>(it->position(0) + it->length(0)) - 1;
      std::string text;
      while (true) {
        text += Literal(source, &at);
        const size_t next = source.find_first_not_of(" \t\r\n", at);
        if (next == std::string::npos || source[next] != '"') break;
        at = next;
      }
      texts.emplace(text, entry.path().filename().string());
    }
  }
  return texts;
}

// The msgid/msgstr pairs of a catalogue file, the header (empty msgid) left out.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& po) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream lines(po);
  std::string line, id, str;
  std::string* into = nullptr;
  auto flush = [&] {
    if (!id.empty()) entries.emplace_back(id, str);
    id.clear();
    str.clear();
    into = nullptr;
  };
  while (std::getline(lines, line)) {
    size_t at = line.find('"');
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      into = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      into = &str;
    } else if (line.rfind('"', 0) != 0) {
      continue;
    }
    if (into != nullptr && at != std::string::npos) *into += Literal(line, &at);
  }
  flush();
  return entries;
}

// The places of a text in order: printf conversions ("%s", "%04d", "%lld"; "%2$s"
// counts as the second) and fmt's "{}" or "{N}" ("{{" and "}}" are braces).
std::vector<std::string> Places(const std::string& text) {
  std::map<int, std::string> placed;
  int next_printf = 0, next_fmt = 0;
  static const std::regex printf_conversion(
      R"(%(?:([0-9]+)\$)?([-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp%]))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), printf_conversion);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[2] == "%") continue;
    const int index = (*it)[1].matched ? std::stoi((*it)[1]) - 1 : next_printf++;
    placed[index] = "%" + (*it)[2].str();
  }
  std::vector<std::string> places;
  for (const auto& [index, conversion] : placed) places.push_back(conversion);
  std::set<int> fmt_indices;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      ++i;
      continue;
    }
    if (text[i] != '{') continue;
    const size_t close = text.find('}', i);
    const std::string inside = text.substr(i + 1, close - i - 1);
    if (inside.empty()) {
      fmt_indices.insert(next_fmt++);
    } else if (inside.find_first_not_of("0123456789") == std::string::npos) {
      fmt_indices.insert(std::stoi(inside));
    }
  }
  for (int index : fmt_indices) places.push_back("{" + std::to_string(index) + "}");
  return places;
}

TEST(StdcostWordsTest, TheCataloguesAndTheSourceAgree) {
  const std::map<std::string, std::string> texts = SourceTexts();
  // The source is found and read (the one text every language shows first).
  ASSERT_TRUE(
      texts.count("\nstdcost help COMMAND (or stdcost COMMAND --help) tells more about "
                  "one command.\n"));
  for (const char* language : {"chs", "cht"}) {
    const fs::path file = fs::path(R7M_SOURCE_DIR) / "tools" / "stdcost" / "po" /
                          ("stdcost." + std::string(language) + ".po");
    const suite::PoCatalog catalogue = suite::PoCatalog::Load(file.string());
    for (const auto& [text, where] : texts) {
      EXPECT_NE(catalogue.Find(text), nullptr)
          << "stdcost." << language << ".po has no translation of this text of " << where << ":\n"
          << text;
    }
    std::set<std::string> seen;
    for (const auto& [id, translation] : Entries(ReadFile(file))) {
      EXPECT_TRUE(seen.insert(id).second) << language << " has this text twice:\n" << id;
      EXPECT_TRUE(texts.count(id))
          << "stdcost." << language << ".po translates a text the source no longer has:\n"
          << id;
      EXPECT_EQ(Places(translation), Places(id))
          << language << ": the translation's places differ from the text's:\n"
          << id << "\n"
          << translation;
    }
  }
}

// The places of a text as the check above reads them.
TEST(StdcostWordsTest, PlacesAreReadInTheirOrder) {
  const struct {
    const char* text;
    std::vector<std::string> places;
  } cases[] = {
      {"period %s of %04d.%02d", {"%s", "%04d", "%02d"}},
      {"%2$s then %1$d", {"%d", "%s"}},
      {"100%% of %zu rows, %.1f s, seed %llu", {"%zu", "%.1f", "%llu"}},
      {"{} has {} names", {"{0}", "{1}"}},
      {"{1} before {0}, {0} again", {"{0}", "{1}"}},
      {"ConnectString={...}; {{\"a\": 1}} and {}", {"{0}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Places(c.text), c.places) << c.text;
}

}  // namespace
