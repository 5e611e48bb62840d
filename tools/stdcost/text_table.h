// Plain-text tables for the program's readable output: columns padded to the
// widest cell as a terminal shows it (East Asian wide characters take two columns,
// so Chinese item names line up), numbers aligned right, totals below a rule.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace stdcost {

// Columns a terminal gives `text` (UTF-8).
int DisplayWidth(std::string_view text);

class TextTable {
 public:
  // `right` says per column whether it is aligned right (numbers).
  TextTable(std::vector<std::string> headers, std::vector<bool> right);
  void AddRow(std::vector<std::string> cells);
  // A row below a rule at the end (totals).
  void AddTotal(std::vector<std::string> cells);
  size_t RowCount() const { return rows_.size(); }
  // Writes the table, each line starting with `indent`.
  void Print(std::FILE* out, const std::string& indent = "") const;

  // For a table too long to hold: Widen with every row and total first (the widths
  // are all it keeps of them), then PrintHeader, PrintLine per row, PrintRule before
  // the totals. The lines are the ones Print writes for the same rows.
  void Widen(const std::vector<std::string>& cells);
  void PrintHeader(std::FILE* out, const std::string& indent = "") const;
  void PrintLine(std::FILE* out, const std::vector<std::string>& cells,
                 const std::string& indent = "") const;
  void PrintRule(std::FILE* out, const std::string& indent = "") const;

 private:
  std::vector<std::string> headers_;
  std::vector<bool> right_;
  std::vector<int> widths_;  // of the headers and every row and total seen
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::vector<std::string>> totals_;
};

}  // namespace stdcost
