/*
 * Turns T-SQL text into tokens one at a time, on demand. Lexer::Next skips whitespace and both
 * comment styles, then sorts the next token by its first character and returns it with its byte
 * range. Tokenize just drains Next until the kEnd token. Error messages, both here and in the
 * parser, get their line and column from DescribePosition, which walks the text up to the offset.
 */
#include "runtime/tsql/lexer.h"

#include <cctype>

#include "runtime/com/error.h"

namespace rt::tsql {
namespace {

// '#' may start a name, so #temp and ##temp lex as one identifier. Any byte with the high bit set
// counts as a letter, so every byte of a UTF-8 character stays inside the name.
bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}

// '@' and '$' may continue a name but never begin one, so a leading '@' is left to the variable
// branch of Next.
bool IsIdentPart(unsigned char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '@' || c == '$';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Quotes at most 20 bytes from where the construct opened, so the message shows the start of the
// unterminated string, identifier or comment rather than the end of the batch.
[[noreturn]] void Unclosed(std::string_view text, size_t offset, const char* what) {
  throw ComError(105, "T-SQL",
                 std::string("Unclosed ") + what + " near '" +
                     std::string(text.substr(offset, 20)) + "'. (" +
                     DescribePosition(text, offset) + ")");
}

}  // namespace

std::string DescribePosition(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  Lexer lexer(text);
  // The loop stops right after pushing the first kEnd, so the vector always ends with exactly one.
  do {
    tokens.push_back(lexer.Next());
  } while (tokens.back().kind != TokenKind::kEnd);
  return tokens;
}

Token Lexer::Next() {
  const std::string_view text = text_;
  const size_t n = text.size();
  // i aliases at_, so every advance below is kept in the lexer between calls.
  size_t& i = at_;
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // A "--" comment runs up to the line break but not over it; the next round skips the break as
    // whitespace.
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t start = i;
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (text[i] == '*' && i + 1 < n && text[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
      if (depth > 0) Unclosed(text, start, "comment");
      continue;
    }
    Token t;
    t.offset = i;
    // N or n directly followed by a quote opens a national string. This is tested before the
    // identifier branch, so N'x' is never read as the word N.
    bool national = (c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'';
    if (c == '\'' || national) {
      t.kind = TokenKind::kString;
      t.national = national;
      i += national ? 2 : 1;
      for (;;) {
        if (i >= n) Unclosed(text, t.offset, "quotation mark");
        if (text[i] == '\'') {
          // A doubled quote inside the string is one quote in the value: 'it''s' gives it's.
          if (i + 1 < n && text[i + 1] == '\'') {
            t.text.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(text[i++]);
      }
    } else if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      t.kind = TokenKind::kQuoted;
      ++i;
      for (;;) {
        if (i >= n) Unclosed(text, t.offset, "quoted identifier");
        if (text[i] == close) {
          // "]]" inside brackets, or a doubled '"' inside double quotes, stands for one closing
          // character. An opening '[' inside brackets needs no doubling.
          if (i + 1 < n && text[i + 1] == close) {
            t.text.push_back(close);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(text[i++]);
      }
    } else if (c == '@') {
      t.kind = TokenKind::kVariable;
      size_t b = i++;
      // A second '@' is taken into the name, so @@ROWCOUNT comes out as one variable token with
      // both signs in its text.
      if (i < n && text[i] == '@') ++i;
      while (i < n && IsIdentPart(static_cast<unsigned char>(text[i]))) ++i;
      t.text = std::string(text.substr(b, i - b));
    } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
      t.kind = TokenKind::kNumber;
      size_t b = i;
      // "0x" starts a run of hex digits with no fraction or exponent; the parser refuses such
      // literals later.
      if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      } else {
        while (i < n && IsDigit(text[i])) ++i;
        if (i < n && text[i] == '.') {
          ++i;
          while (i < n && IsDigit(text[i])) ++i;
        }
        // An exponent only when digits follow, so "2011.0003delete" stays a number
        // and a word.
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
          size_t j = i + 1;
          if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
          if (j < n && IsDigit(text[j])) {
            i = j;
            while (i < n && IsDigit(text[i])) ++i;
          }
        }
      }
      t.text = std::string(text.substr(b, i - b));
    } else if (IsIdentStart(static_cast<unsigned char>(c))) {
      t.kind = TokenKind::kIdentifier;
      size_t b = i;
      while (i < n && IsIdentPart(static_cast<unsigned char>(text[i]))) ++i;
      t.text = std::string(text.substr(b, i - b));
    } else if (c == '?') {
      t.kind = TokenKind::kParam;
      t.text = "?";
      ++i;
    } else {
      t.kind = TokenKind::kPunct;
      // Two-character operators are tried first, so "<=" is one token and a lone "<" another. Any
      // other character becomes a one-character punct token, even one the grammar never uses.
      static const char* kTwo[] = {
          "<=", ">=", "<>", "!=", "!<", "!>", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::"};
      bool matched = false;
      for (const char* op : kTwo) {
        if (i + 1 < n && text[i] == op[0] && text[i + 1] == op[1]) {
          t.text = op;
          i += 2;
          matched = true;
          break;
        }
      }
      if (!matched) {
        t.text = std::string(1, c);
        ++i;
      }
    }
    t.end = i;
    return t;
  }
  // Past the text, every call returns a fresh kEnd placed at the text's end, so callers may keep
  // calling Next.
  Token end;
  end.kind = TokenKind::kEnd;
  end.offset = n;
  end.end = n;
  return end;
}

}  // namespace rt::tsql
