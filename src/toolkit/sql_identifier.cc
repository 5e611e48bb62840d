#include "src/toolkit/sql_identifier.h"

#include <cstddef>
#include <cstdint>

namespace r7m::toolkit {
namespace {

constexpr size_t kMaxPartChars = 128;
constexpr size_t kMaxTableParts = 4;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the well-formed UTF-8 sequence starting at text[i], 0 when it is not
// one (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
    return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

// Reads one part starting at text[*pos]; on success *pos is just past it and *temp says
// whether it is a regular "#" name.
bool ReadPart(std::string_view text, size_t* pos, bool* temp) {
  size_t i = *pos;
  *temp = false;
  if (i >= text.size()) return false;
  const char open = text[i];
  if (open == '[' || open == '"') {
    const char close = open == '[' ? ']' : '"';
    size_t chars = 0;
    ++i;
    while (true) {
      if (i >= text.size()) return false;  // never closed
      const char c = text[i];
      if (c == close) {
        if (i + 1 < text.size() && text[i + 1] == close) {
          i += 2;  // a doubled delimiter is one character of the name
        } else {
          ++i;
          break;
        }
      } else {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
      }
      if (++chars > kMaxPartChars) return false;
    }
    if (chars == 0) return false;
    *pos = i;
    return true;
  }
  if (open == '#') {
    *temp = true;
    ++i;
    if (i < text.size() && text[i] == '#') ++i;
  }
  if (i >= text.size() || !(IsAsciiLetter(text[i]) || text[i] == '_')) return false;
  while (i < text.size()) {
    const char c = text[i];
    if (!(IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '@' || c == '$' || c == '#')) break;
    ++i;
  }
  if (i - *pos > kMaxPartChars) return false;  // the "#" marks count, as SQL Server counts them
  *pos = i;
  return true;
}

}  // namespace

bool IsSqlName(std::string_view name, SqlNameKind kind) {
  size_t pos = 0;
  size_t parts = 0;
  bool any_temp = false;
  while (true) {
    bool temp = false;
    if (!ReadPart(name, &pos, &temp)) return false;
    ++parts;
    any_temp = any_temp || temp;
    if (pos == name.size()) break;
    if (name[pos] != '.') return false;
    ++pos;
  }
  if (kind == SqlNameKind::kColumn) return parts == 1 && !any_temp;
  if (any_temp) return parts == 1;
  return parts <= kMaxTableParts;
}

}  // namespace r7m::toolkit
