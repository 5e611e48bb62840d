/*
 * Parses gettext catalogue text line by line into a map from msgid, or context plus separator plus
 * msgid, to its translation. Parser builds the current entry in msgid_, msgstr_ and context_, and
 * points target_ at the string that quoted continuation lines extend. Flush commits the entry and
 * resets that state at a blank line, at a comment or msgid that follows a msgstr, at a msgctxt
 * that follows a msgid, and at the end of the text. Parse runs one Parser over a text; Load reads
 * a whole file and passes it to Parse, with the path as the name used in errors.
 */
#include "suite/components/po_catalog.h"

#include <fstream>
#include <sstream>

#include "runtime/com/error.h"
#include "suite/components/suite_errors.h"

namespace suite {
namespace {

constexpr const char* kCatalogSource = "R7RESLOADER.Loader";

// Parser keeps a view of the text and a reference to the name, so both must outlive it; Parse uses
// it only as a temporary.
class Parser {
 public:
  Parser(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  std::unordered_map<std::string, std::string> Run() {
    while (NextLine()) {
      std::string_view line = Trim(line_);
      if (line.empty()) {
        Flush();
        continue;
      }
      if (line[0] == '#') {
        // Comments open the next entry. "#," carries its flags; obsolete entries ("#~")
        // are comments as a whole and so are skipped with the rest.
        if (seen_msgstr_) Flush();
        if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos) fuzzy_ = true;
        continue;
      }
      if (line[0] == '"') {
        // A quoted line extends whatever string the last keyword opened; Flush clears target_, so
        // a bare string after a blank line is an error.
        if (target_ == nullptr) Fail("a string continues no keyword");
        target_->append(ReadString(line));
        continue;
      }
      size_t space = line.find_first_of(" \t");
      if (space == std::string_view::npos) Fail("a keyword without a string");
      std::string_view keyword = line.substr(0, space);
      std::string_view rest = Trim(line.substr(space));
      if (keyword == "msgctxt") {
        // A msgctxt that follows a msgid starts a new entry, so a context always belongs to the
        // msgid that comes after it.
        if (seen_msgid_) Flush();
        has_context_ = true;
        target_ = &context_;
      } else if (keyword == "msgid") {
        if (seen_msgstr_) Flush();
        // A second msgid before any msgstr is an error, not the start of a new entry.
        if (seen_msgid_) Fail("msgid without msgstr");
        seen_msgid_ = true;
        target_ = &msgid_;
      } else if (keyword == "msgid_plural") {
        // Plural msgids and msgstr[1] and later go into ignored_, so their strings are still
        // checked and continuations have a target, but Flush discards them.
        target_ = &ignored_;
      } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
        if (!seen_msgid_) Fail("msgstr without msgid");
        seen_msgstr_ = true;
        target_ = &msgstr_;
      } else if (keyword.starts_with("msgstr[")) {
        if (!seen_msgid_) Fail("msgstr without msgid");
        target_ = &ignored_;
      } else {
        Fail("unknown keyword \"" + std::string(keyword) + "\"");
      }
      // The keyword's own string is read after target_ is set, so "msgid "a"" followed by the line
      // ""b"" gives the msgid "ab".
      target_->append(ReadString(rest));
    }
    Flush();
    return std::move(entries_);
  }

 private:
  bool NextLine() {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(pos_, end - pos_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    // pos_ moves one past the newline; after a last line that has no newline it ends up past
    // size(), and the >= test stops the loop.
    pos_ = end + 1;
    ++line_number_;
    if (line_number_ == 1 && line_.starts_with("\xEF\xBB\xBF")) line_.remove_prefix(3);
    return true;
  }

  static std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
  }

  // One quoted string with C escapes; nothing but blanks may follow it.
  std::string ReadString(std::string_view s) {
    if (s.empty() || s[0] != '"') Fail("a string must begin with a double quote");
    std::string out;
    size_t i = 1;
    // An escaped quote is consumed by the switch, so only an unescaped quote ends the loop; the
    // string "a\"b" reads as a"b.
    for (; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        out += s[i];
        continue;
      }
      if (++i >= s.size()) Fail("a backslash ends the line");
      switch (s[i]) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        default:
          Fail(std::string("unknown escape \\") + s[i]);
      }
    }
    if (i >= s.size()) Fail("a string is not closed");
    if (!Trim(s.substr(i + 1)).empty()) Fail("text after the closing quote");
    return out;
  }

  void Flush() {
    // An entry is kept only when a msgstr was seen, it is not fuzzy, and both msgid and msgstr are
    // non-empty, so the header and untranslated entries drop out here; a later entry with the same
    // key overwrites an earlier one.
    if (seen_msgstr_ && !fuzzy_ && !msgid_.empty() && !msgstr_.empty()) {
      std::string key = has_context_ ? context_ + '\x04' + msgid_ : msgid_;
      entries_[std::move(key)] = std::move(msgstr_);
    }
    msgid_.clear();
    msgstr_.clear();
    context_.clear();
    ignored_.clear();
    has_context_ = seen_msgid_ = seen_msgstr_ = fuzzy_ = false;
    target_ = nullptr;
  }

  [[noreturn]] void Fail(const std::string& why) {
    // line_number_ counts the lines read so far, which is the line being parsed when this is
    // called.
    throw rt::ComError(rt::kErrInvalidProcCall, kCatalogSource,
                       "The text catalogue " + name_ + " is malformed at line " +
                           std::to_string(line_number_) + ": " + why);
  }

  std::string_view text_;
  const std::string& name_;
  size_t pos_ = 0;
  int line_number_ = 0;
  std::string_view line_;
  std::string msgid_, msgstr_, context_, ignored_;
  std::string* target_ = nullptr;
  bool has_context_ = false, seen_msgid_ = false, seen_msgstr_ = false, fuzzy_ = false;
  std::unordered_map<std::string, std::string> entries_;
};

}  // namespace

PoCatalog PoCatalog::Parse(std::string_view text, const std::string& name) {
  PoCatalog catalog;
  catalog.entries_ = Parser(text, name).Run();
  return catalog;
}

PoCatalog PoCatalog::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw rt::ComError(kErrNoCatalogue, kCatalogSource, "Cannot read the text catalogue " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path);
}

const std::string* PoCatalog::Find(std::string_view msgid) const {
  auto it = entries_.find(std::string(msgid));
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace suite
