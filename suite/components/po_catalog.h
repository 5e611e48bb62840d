// A reader of gettext ".po" catalogues, the format translators' tools (poedit,
// msgfmt, Weblate) read and write: entries of msgid / msgstr lines, each string in
// double quotes with C escapes, adjacent strings joined.
//
// What is kept: every entry with a non-empty translation. Skipped, as gettext skips
// them at run time: the header (empty msgid), untranslated entries (empty msgstr),
// entries marked "#, fuzzy" and obsolete entries ("#~"). A plural entry keeps its
// msgstr[0]; an entry with a msgctxt is kept under "context\x04msgid", as gettext
// keys it, so it never answers a plain lookup.
// Thread safety: a value type; const members may be used from any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace suite {

class PoCatalog {
 public:
  // Parses the text of a catalogue. Raises 5 with `name` and the line number on a
  // malformed line (an unknown keyword, an unterminated string, a bad escape).
  static PoCatalog Parse(std::string_view text, const std::string& name);
  // Reads and parses a file; raises kErrNoCatalogue when it cannot be read.
  static PoCatalog Load(const std::string& path);

  // The translation of `msgid`, or nullptr when the catalogue has none.
  const std::string* Find(std::string_view msgid) const;
  size_t Size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

}  // namespace suite
