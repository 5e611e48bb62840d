/*
 * Checks PoCatalog::Parse against the gettext PO format. It covers which entries become
 * translations, how continued strings are joined and escapes decoded, and how context and plural
 * entries are keyed. It also checks which malformed texts raise a ComError.
 */
#include "suite/components/po_catalog.h"

#include <gtest/gtest.h>

#include "runtime/com/error.h"

namespace suite {
namespace {

TEST(PoCatalogTest, ReadsEntriesAsGettextDoes) {
  // The text starts with a UTF-8 byte order mark, mixes CRLF and LF line ends, and has one entry
  // follow another with no blank line between them, so the parser can rely on neither blank lines
  // nor one kind of line end.
  const char* text =
      "\xEF\xBB\xBF# translator comment\r\n"
      "msgid \"\"\r\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\r\n"
      "\r\n"
      "#: somewhere.cc:12\n"
      "msgid \"joined\"\n"
      "msgstr \"\"\n"
      "\"one \"\n"
      "\"two\"\n"
      "msgid \"escapes\"\n"  // no blank line before the next entry
      "msgstr \"tab\\there \\\"quoted\\\" back\\\\slash\\nline\"\n"
      "\n"
      "#, fuzzy, c-format\n"
      "msgid \"fuzzy\"\n"
      "msgstr \"not yet\"\n"
      "\n"
      "msgid \"untranslated\"\n"
      "msgstr \"\"\n"
      "\n"
      "msgctxt \"menu\"\n"
      "msgid \"open\"\n"
      "msgstr \"Open (menu)\"\n"
      "\n"
      "msgid \"file\"\n"
      "msgid_plural \"files\"\n"
      "msgstr[0] \"one file\"\n"
      "msgstr[1] \"many files\"\n"
      "\n"
      "#~ msgid \"old\"\n"
      "#~ msgstr \"obsolete\"\n"
      "  msgid   \"spaced\"  \n"
      "msgstr \"ok\"";
  PoCatalog catalog = PoCatalog::Parse(text, "test.po");
  struct Case {
    const char* id;
    const char* expected;  // nullptr: no translation
  };
  // The header (empty msgid), fuzzy, empty and obsolete "#~" entries give no translation. A
  // msgctxt entry is found only under context, \x04 and id, and a plural entry is found under its
  // singular id with the msgstr[0] text.
  const Case cases[] = {
      {"joined", "one two"},
      {"escapes", "tab\there \"quoted\" back\\slash\nline"},
      {"fuzzy", nullptr},
      {"untranslated", nullptr},
      {"", nullptr},
      {"open", nullptr},
      {"menu\x04open", "Open (menu)"},
      {"file", "one file"},
      {"old", nullptr},
      {"spaced", "ok"},
  };
  for (const auto& c : cases) {
    const std::string* found = catalog.Find(c.id);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.id;
    } else {
      ASSERT_NE(found, nullptr) << c.id;
      EXPECT_EQ(*found, c.expected) << c.id;
    }
  }
  // Only the entries that give a translation count: joined, escapes, menu\x04open, file and
  // spaced, five in all.
  EXPECT_EQ(catalog.Size(), 5u);
}

TEST(PoCatalogTest, RefusesMalformedText) {
  // Each text breaks a single rule, and each must raise rather than give a catalogue.
  const char* cases[] = {
      "msgid \"a\"\nmsgstr \"b\" x\n",     // text after the string
      "msgid \"a\nmsgstr \"b\"\n",         // unterminated string
      "msgid \"a\"\nmsgstr \"\\q\"\n",     // unknown escape
      "msgstr \"b\"\n",                    // no msgid
      "msgid \"a\"\nmsgid \"b\"\n",        // msgid without msgstr
      "msgid \"a\"\ntranslation \"b\"\n",  // unknown keyword
      "\"loose\"\n",                       // string continuing nothing
      "msgid\n",                           // keyword without a string
  };
  for (const char* text : cases) {
    EXPECT_THROW(PoCatalog::Parse(text, "bad.po"), rt::ComError) << text;
  }
}

}  // namespace
}  // namespace suite
