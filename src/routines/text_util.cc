/*
 * Implements the UTF-8 character counting and cutting, space trimming and SQL guards declared in
 * the header. CharWidth reads a character's byte length from its lead byte, and OffsetOfChar walks
 * those widths to turn character positions into byte offsets for CharCount and MidChars.
 */
#include "src/routines/text_util.h"

#include "runtime/com/error.h"
#include "src/toolkit/sql_identifier.h"

namespace r7m::routines {
namespace {

size_t CharWidth(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give 2, 3 and 4 bytes; the following bytes are not
  // checked, so a cut-short character at the end still counts as one.
  if ((lead >> 5) == 6) return 2;
  if ((lead >> 4) == 14) return 3;
  if ((lead >> 3) == 30) return 4;
  return 1;  // a stray continuation byte counts as one character
}

// Byte offset of the character at `index` (from 0), or text.size() past the end.
size_t OffsetOfChar(std::string_view text, int64_t index) {
  size_t i = 0;
  for (int64_t n = 0; i < text.size() && n < index; ++n) {
    i += CharWidth(static_cast<unsigned char>(text[i]));
  }
  // A width that reaches past the end is clamped to text.size().
  return i < text.size() ? i : text.size();
}

}  // namespace

int32_t CharCount(std::string_view text) {
  int32_t n = 0;
  for (size_t i = 0; i < text.size(); i += CharWidth(static_cast<unsigned char>(text[i]))) ++n;
  return n;
}

std::string MidChars(std::string_view text, int32_t start, int32_t length) {
  if (start < 1 || length < 0) {
    throw rt::ComError(rt::kErrInvalidProcCall, "", "Invalid procedure call or argument");
  }
  size_t begin = OffsetOfChar(text, start - 1);
  std::string_view rest = text.substr(begin);
  // The length is counted in characters of the rest: Mid("añob", 2, 2) gives "ño", which is three
  // bytes.
  return std::string(rest.substr(0, OffsetOfChar(rest, length)));
}

std::string TrimSpaces(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

void RequireTableName(std::string_view name, const std::string& source) {
  if (toolkit::IsSqlName(name, toolkit::SqlNameKind::kTable)) return;
  throw rt::ComError(rt::kErrInvalidProcCall, source,
                     "Invalid procedure call or argument: table name '" + std::string(name) +
                         "' is not a table name as SQL Server writes one");
}

std::string QuoteDoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    // Only the apostrophe is doubled, so O'Brien becomes O''Brien; no quotes are put around the
    // result.
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace r7m::routines
