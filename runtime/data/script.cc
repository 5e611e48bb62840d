/*
 * Splits a script into batches at each line whose text, with surrounding white space trimmed,
 * matches "GO" by SameText, and runs the batches in order on a Connection. Split records the line
 * each batch starts on. SplitScript drops those line numbers, and RunScript adds them to a failing
 * batch's error.
 */
#include "runtime/data/script.h"

#include <cctype>

#include "runtime/com/error.h"
#include "runtime/com/object.h"

namespace rt::data {
namespace {

bool IsGoLine(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
  return SameText(line.substr(b, e - b), "GO");
}

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

struct Piece {
  std::string text;
  size_t first_line;
};

std::vector<Piece> Split(const std::string& text) {
  std::vector<Piece> out;
  std::string current;
  size_t line_no = 1, start_line = 1;
  size_t pos = 0;
  // The <= lets a last line without a newline be read too. Text ending in '\n' leaves an empty
  // final piece, which adds nothing.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string_view line(text.data() + pos, end - pos);
    if (IsGoLine(line)) {
      if (!IsBlank(current)) out.push_back({current, start_line});
      current.clear();
      start_line = line_no + 1;
    } else {
      // Lines keep their '\n', so a batch keeps the line breaks it had in the script.
      current.append(line);
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
    ++line_no;
  }
  if (!IsBlank(current)) out.push_back({current, start_line});
  return out;
}

}  // namespace

std::vector<std::string> SplitScript(const std::string& text) {
  std::vector<std::string> out;
  for (auto& p : Split(text)) out.push_back(std::move(p.text));
  return out;
}

void RunScript(Connection& connection, const std::string& text) {
  for (const auto& piece : Split(text)) {
    try {
      connection.Execute(piece.text);
    } catch (const ComError& e) {
      // Number and source pass through unchanged; only the description gains the batch's first
      // line.
      throw ComError(
          e.Number(), e.Source(),
          e.Description() + " (script batch at line " + std::to_string(piece.first_line) + ")");
    }
  }
}

}  // namespace rt::data
