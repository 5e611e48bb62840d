#include "tools/stdcost/text_table.h"

#include <algorithm>
#include <cstdint>

namespace stdcost {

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
  right_.resize(headers_.size(), false);
}

void TextTable::AddRow(std::vector<std::string> cells) {
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

void TextTable::AddTotal(std::vector<std::string> cells) {
  cells.resize(headers_.size());
  totals_.push_back(std::move(cells));
}

void TextTable::Print(std::FILE* out, const std::string& indent) const {
  std::vector<int> widths;
  for (const auto& h : headers_) widths.push_back(DisplayWidth(h));
  for (const auto* group : {&rows_, &totals_}) {
    for (const auto& row : *group) {
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent;
    for (size_t i = 0; i < cells.size(); ++i) {
      std::string fill(static_cast<size_t>(std::max(0, widths[i] - DisplayWidth(cells[i]))), ' ');
      if (i) text += "  ";
      text += right_[i] ? fill + cells[i] : cells[i] + fill;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::fprintf(out, "%s\n", text.c_str());
  };
  auto rule = [&] {
    std::string text = indent;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i) text += "  ";
      text += std::string(static_cast<size_t>(widths[i]), '-');
    }
    std::fprintf(out, "%s\n", text.c_str());
  };
  line(headers_);
  rule();
  for (const auto& row : rows_) line(row);
  if (!totals_.empty()) {
    rule();
    for (const auto& row : totals_) line(row);
  }
}

}  // namespace stdcost
