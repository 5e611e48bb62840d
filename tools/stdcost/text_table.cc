/*
 * Lays out plain-text tables whose columns are as wide as their widest cell in terminal columns.
 * Each header, row and total goes through Widen, which raises the per-column widths, and the Print
 * functions pad every cell to those widths with two spaces between columns. Print writes header,
 * rule, rows, then a second rule and the totals. A caller can also Widen every row first and then
 * print line by line, keeping no rows.
 */
#include "tools/stdcost/text_table.h"

#include <algorithm>
#include <cstdint>

namespace stdcost {

// Decodes one UTF-8 sequence at a time from its lead byte, then counts 2 for a code point in the
// wide ranges, else 1; "中" (E4 B8 AD) gives 4, then 0x138, then 0x4E2D, which lies in
// 0x2E80..0xA4CF, so width 2.
int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    int len = 1;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    // The bound on i + k stops at the text's end when a sequence is cut short.
    for (int k = 1; k < len && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += static_cast<size_t>(len);
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

TextTable::TextTable(std::vector<std::string> headers, std::vector<bool> right)
    : headers_(std::move(headers)), right_(std::move(right)) {
  // A `right` shorter than the headers leaves the missing columns aligned left.
  right_.resize(headers_.size(), false);
  for (const auto& h : headers_) widths_.push_back(DisplayWidth(h));
}

void TextTable::Widen(const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
    widths_[i] = std::max(widths_[i], DisplayWidth(cells[i]));
  }
}

void TextTable::AddRow(std::vector<std::string> cells) {
  // Extra cells are dropped and missing ones become empty, so every stored row has one cell per
  // header.
  cells.resize(headers_.size());
  Widen(cells);
  rows_.push_back(std::move(cells));
}

void TextTable::AddTotal(std::vector<std::string> cells) {
  cells.resize(headers_.size());
  Widen(cells);
  totals_.push_back(std::move(cells));
}

void TextTable::PrintLine(std::FILE* out, const std::vector<std::string>& cells,
                          const std::string& indent) const {
  std::string text = indent;
  for (size_t i = 0; i < headers_.size(); ++i) {
    const std::string empty;
    const std::string& cell = i < cells.size() ? cells[i] : empty;
    // The max(0, ...) keeps the fill from going negative for a cell wider than its column, which
    // can happen when the cell never went through Widen; with width 5, right-aligned "12" becomes
    // "   12".
    std::string fill(static_cast<size_t>(std::max(0, widths_[i] - DisplayWidth(cell))), ' ');
    if (i) text += "  ";
    text += right_[i] ? fill + cell : cell + fill;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::fprintf(out, "%s\n", text.c_str());
}

void TextTable::PrintRule(std::FILE* out, const std::string& indent) const {
  std::string text = indent;
  for (size_t i = 0; i < widths_.size(); ++i) {
    if (i) text += "  ";
    text += std::string(static_cast<size_t>(widths_[i]), '-');
  }
  std::fprintf(out, "%s\n", text.c_str());
}

void TextTable::PrintHeader(std::FILE* out, const std::string& indent) const {
  PrintLine(out, headers_, indent);
  PrintRule(out, indent);
}

void TextTable::Print(std::FILE* out, const std::string& indent) const {
  PrintHeader(out, indent);
  for (const auto& row : rows_) PrintLine(out, row, indent);
  // The second rule appears only when there are totals.
  if (!totals_.empty()) {
    PrintRule(out, indent);
    for (const auto& row : totals_) PrintLine(out, row, indent);
  }
}

}  // namespace stdcost
