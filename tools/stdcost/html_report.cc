/*
 * Renders one requisition as a self-contained HTML page and decides whether a file may receive it.
 * RequisitionHtml writes a header, a totals table, the SVG chart from Chart and an entry table. It
 * passes all data text through HtmlEscape and builds cells with Cell and Direction, whose CSS
 * classes kStyle defines. Every page carries kGeneratorMeta near its start, and WhyNotReportFile
 * looks for that mark in an existing file's first kilobyte to tell an earlier report, which may be
 * replaced, from any other file.
 */
#include "tools/stdcost/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "runtime/data/embedded_file.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// The class n right-aligns numeric cells, up and down colour bars and cells by the sign of a
// revaluation, and total marks the sum row.
constexpr char kStyle[] =
    "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;margin:2em;color:#222}"
    "h1{font-size:1.4em;margin-bottom:.2em}p.meta{color:#555;margin-top:0}"
    "table{border-collapse:collapse;margin:1em 0;font-size:.9em}"
    "th,td{padding:.3em .6em;border-bottom:1px solid #ddd}th{background:#f4f4f4;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "tr.total td{font-weight:600;border-top:2px solid #999}"
    ".up{fill:#2e86c1}.down{fill:#d35400}td.up{color:#1f618d;fill:none}"
    "td.down{color:#a04000;fill:none}svg text{font-size:12px;fill:#333}";

std::string Cell(const std::string& text, const char* cls = nullptr) {
  std::string open = cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
  return open + HtmlEscape(text) + "</td>";
}

// Zero gives plain right alignment; a negative value adds down, a positive one up, so cells share
// the chart's colours.
const char* Direction(const rt::Decimal& value) {
  if (value.IsZero()) return "n";
  return value.IsNegative() ? "n down" : "n up";
}

std::string Number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

// The largest revaluations as horizontal bars around a zero line: a rise in value to
// the right, a fall to the left.
std::string Chart(const Requisition& r) {
  // Entries with a zero revaluation are left out. The stable sort by absolute amount keeps ties in
  // entry order before the cut to kChartBars.
  std::vector<const RequisitionEntry*> entries;
  for (const auto& e : r.entries) {
    if (!e.margin_amount.IsZero()) entries.push_back(&e);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return std::fabs(a->margin_amount.ToDouble()) > std::fabs(b->margin_amount.ToDouble());
  });
  if (entries.size() > kChartBars) entries.resize(kChartBars);

  const double label_width = 230, plot_width = 480, value_width = 110, bar = 20, gap = 8;
  const double top = 10;
  // At least one row is kept so the empty-chart message has room: 3 bars give 10*2 + 3*28 = 104,
  // none gives 48.
  const double height =
      top * 2 + static_cast<double>(std::max<size_t>(entries.size(), 1)) * (bar + gap);
  // Both maxima start at zero, so with only rises the zero line sits at the plot's left edge, with
  // only falls at its right edge.
  double largest_up = 0, largest_down = 0;
  for (const auto* e : entries) {
    double v = e->margin_amount.ToDouble();
    largest_up = std::max(largest_up, v);
    largest_down = std::max(largest_down, -v);
  }
  // The plot is split in proportion to the largest fall and rise. With a rise of 300 and a fall of
  // 100, span is 400 and zero is 230 + 480*100/400 = 350. The fall is drawn 120 wide from 230, the
  // rise 360 wide from 350 to 710. The span is 1 only when nothing is charted.
  double span = largest_up + largest_down;
  if (span <= 0) span = 1;
  double zero = label_width + plot_width * (largest_down / span);

  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
      Number(label_width + plot_width + value_width) + "\" height=\"" + Number(height) +
      "\" viewBox=\"0 0 " + Number(label_width + plot_width + value_width) + " " + Number(height) +
      "\"><title>" + HtmlEscape(TrFormat("Largest revaluations of requisition {}", r.inter_id)) +
      "</title>";
  if (entries.empty()) {
    svg += "<text x=\"10\" y=\"" + Number(top + bar) + "\">" +
           HtmlEscape(Tr("No entry changes a value.")) + "</text>";
  }
  double y = top;
  for (const auto* e : entries) {
    double v = e->margin_amount.ToDouble();
    double w = plot_width * std::fabs(v) / span;
    double x = v >= 0 ? zero : zero - w;
    // TRANSLATORS: a bar's label: the item's number, its name and the kind of stock.
    std::string label =
        TrFormat("{} {} ({})", e->item_number.empty() ? std::to_string(e->item_id) : e->item_number,
                 e->item_name, Tr(InventoryKindName(e->inventory_type)));
    std::string amount = FormatFixed(e->margin_amount, 2);
    svg += "<g><text x=\"" + Number(label_width - 8) + "\" y=\"" + Number(y + bar * 0.7) +
           "\" text-anchor=\"end\">" + HtmlEscape(label) + "</text>";
    // A width of at least 1 keeps a tiny revaluation visible; the nested title carries the exact
    // amount.
    svg += "<rect class=\"bar " + std::string(v >= 0 ? "up" : "down") + "\" x=\"" + Number(x) +
           "\" y=\"" + Number(y) + "\" width=\"" + Number(std::max(w, 1.0)) + "\" height=\"" +
           Number(bar) + "\"><title>" + HtmlEscape(label + ": " + amount) + "</title></rect>";
    svg += "<text x=\"" + Number(label_width + plot_width + 6) + "\" y=\"" + Number(y + bar * 0.7) +
           "\">" + HtmlEscape(amount) + "</text></g>";
    y += bar + gap;
  }
  svg += "<line x1=\"" + Number(zero) + "\" y1=\"0\" x2=\"" + Number(zero) + "\" y2=\"" +
         Number(height) + "\" stroke=\"#666\" stroke-width=\"1\"/>";
  return svg + "</svg>";
}

}  // namespace

// Both quote characters are escaped too, so the result fits attribute values as well as element
// text; other bytes, UTF-8 included, are copied unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Marks a page as one of these reports, so a later report may replace it.
constexpr char kGeneratorMeta[] =
    "<meta name=\"generator\" content=\"stdcost requisition report\"/>";

// Reads at most size bytes; an unopenable file gives an empty string, which WhyNotReportFile does
// not take for a report.
std::string Head(const std::string& path, size_t size) {
  std::string head(size, '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return head;
}

}  // namespace

std::string WhyNotReportFile(const std::string& path, bool force) {
  if (path.empty()) return Tr("--html needs a file name");
  // A side file is refused only when the name without its suffix is a database, e.g.
  // "books.db-wal" beside a database "books.db". The length check keeps a bare "-wal" from testing
  // an empty name.
  for (const std::string suffix : {"-wal", "-shm", "-journal"}) {
    if (path.size() > suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const std::string database = path.substr(0, path.size() - suffix.size());
      if (rt::data::embedded::IsDatabaseFile(database)) {
        return TrFormat(
            "--html {} is a file SQLite keeps beside the database {}; writing it "
            "would damage the account set. The report goes to another file",
            path, database);
      }
    }
  }
  if (rt::data::embedded::IsDatabaseFile(path)) {
    return TrFormat("--html {} is a database (an account set?); the report goes to another file",
                    path);
  }
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "";
  // A directory or other non-regular path is refused even when force is given.
  if (!std::filesystem::is_regular_file(path, error))
    return TrFormat("--html {} is not a file", path);
  std::string head = Head(path, 1024);
  // An earlier report starts with the doctype and has the generator meta within its first 1024
  // bytes; it is replaced without force.
  if (head.rfind("<!DOCTYPE html>", 0) == 0 && head.find(kGeneratorMeta) != std::string::npos) {
    return "";  // an earlier report of this program
  }
  if (force) return "";
  return TrFormat(
      "--html {} exists and is not a report of this program; give --force to "
      "replace it, or another file name",
      path);
}

std::string RequisitionHtml(const Requisition& r, const std::string& account_set) {
  std::string title = TrFormat("Effect requisition {} ({})", r.inter_id, r.bill_no);
  // The generator meta comes right after the charset, inside the 1024 bytes WhyNotReportFile
  // reads.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"" + std::string(WordsHtmlLanguage()) +
      "\"><head><meta charset=\"utf-8\"/>" + std::string(kGeneratorMeta) +
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/><title>" +
      HtmlEscape(title) + "</title><style>" + kStyle + "</style></head><body>\n";
  html += "<h1>" + HtmlEscape(title) + "</h1>\n<p class=\"meta\">" +
          HtmlEscape(TrFormat("Cost type {}, requested {}, status {}, {} entries. Account set: {}.",
                              r.cost_type_id, r.request_date.empty() ? "-" : r.request_date,
                              r.status, r.entries.size(), account_set)) +
          "</p>\n";

  // Headings are marked with N_ and translated here at render time.
  auto heading = [](const char* english) { return "<th>" + HtmlEscape(Tr(english)) + "</th>"; };
  html += "<h2>" + HtmlEscape(Tr("Revaluation")) + "</h2>\n<table id=\"totals\"><thead><tr>" +
          heading(N_("Inventory")) + heading(N_("Entries")) + heading(N_("Value at old cost")) +
          heading(N_("Value at new cost")) + heading(N_("Revaluation")) + "</tr></thead><tbody>";
  // Kinds 1 and 2 give the stock-on-hand and work-in-process rows; 0 gives the Total row, written
  // last with the total class.
  for (int32_t kind : {1, 2, 0}) {
    RevaluationTotals t = r.Totals(kind);
    std::string name = kind == 1   ? Tr("Stock on hand")
                       : kind == 2 ? Tr("Work in process")
                                   : Tr("Total");
    html += std::string(kind == 0 ? "<tr class=\"total\">" : "<tr>") + Cell(name) +
            Cell(std::to_string(t.entries), "n") + Cell(FormatFixed(t.original_amount, 2), "n") +
            Cell(FormatFixed(t.new_amount, 2), "n") +
            Cell(FormatFixed(t.revaluation, 2), Direction(t.revaluation)) + "</tr>";
  }
  html += "</tbody></table>\n";

  html += "<h2>" + HtmlEscape(Tr("Largest revaluations")) + "</h2>\n<figure>" + Chart(r) +
          "<figcaption>" +
          HtmlEscape(TrFormat("The {} largest changes in value at the new cost; a rise to the "
                              "right, a fall to the left.",
                              std::min(kChartBars, r.entries.size()))) +
          "</figcaption></figure>\n";

  html += "<h2>" + HtmlEscape(Tr("Entries")) +
          "</h2>\n<table id=\"entries\"><thead><tr><th>#</th>" + heading(N_("Item")) +
          heading(N_("Name")) + heading(N_("Kind")) + heading(N_("Quantity")) +
          heading(N_("Old cost")) + heading(N_("New cost")) + heading(N_("Old amount")) +
          heading(N_("New amount")) + heading(N_("Revaluation")) + "</tr></thead><tbody>";
  for (const RequisitionEntry& e : r.entries) {
    // An entry without an item number shows its item id. Prices keep the entry's own decimals and
    // amounts two. The new price is coloured by the price change, the revaluation by the amount
    // change.
    html += "<tr>" + Cell(std::to_string(e.index), "n") +
            Cell(e.item_number.empty() ? std::to_string(e.item_id) : e.item_number) +
            Cell(e.item_name) + Cell(Tr(InventoryKindName(e.inventory_type))) +
            Cell(e.qty.Normalized().ToString(), "n") +
            Cell(FormatFixed(e.original_price, e.price_decimals), "n") +
            Cell(FormatFixed(e.new_price, e.price_decimals), Direction(e.margin_price)) +
            Cell(FormatFixed(e.original_amount, 2), "n") + Cell(FormatFixed(e.new_amount, 2), "n") +
            Cell(FormatFixed(e.margin_amount, 2), Direction(e.margin_amount)) + "</tr>";
  }
  html += "</tbody></table>\n</body></html>\n";
  return html;
}

}  // namespace stdcost
