// The T-SQL lexer: identifiers (plain, [bracketed], "quoted", #temp), @variables,
// strings ('..' and N'..', quotes doubled inside), numbers, "?" markers, operators;
// "--" and nested "/* */" comments are skipped. Line breaks carry no meaning.
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt::tsql {

enum class TokenKind {
  kIdentifier,  // plain word or keyword, "#temp" names included
  kQuoted,      // [name] or "name"; text holds the name
  kVariable,    // @name or @@name; text holds it with the "@"
  kString,      // text holds the value, quotes undone
  kNumber,
  kParam,  // ?
  kPunct,  // operators and punctuation
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  size_t offset = 0;      // byte offset in the batch
  size_t end = 0;         // byte offset just after the token
  bool national = false;  // N'...'
};

// Reads the tokens of `text` one at a time, so that a long batch need not be held as
// tokens all at once. Next raises ComError 105 for an unclosed string, bracket or
// comment; after the last token it gives kEnd tokens.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  Token Next();

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Splits `text` into tokens, ending with one kEnd token. Raises ComError 105 for an
// unclosed string, bracket or comment.
std::vector<Token> Tokenize(std::string_view text);

// "line L, column C" of a byte offset, for messages.
std::string DescribePosition(std::string_view text, size_t offset);

}  // namespace rt::tsql
