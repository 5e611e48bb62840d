// The requisition report as one self-contained HTML page: header, entries with old
// and new costs, the revaluation of stock and of work in process with totals, and an
// inline SVG bar chart of the largest revaluations. No script, no font, no image and
// no link leaves the page, so it opens offline and can be mailed as it is. The page
// is well-formed XML (every element closed, text escaped), so tools can read it.
#pragma once

#include <cstddef>
#include <string>

#include "tools/stdcost/requisition.h"

namespace stdcost {

// How many entries the chart shows at most (the largest revaluations by size).
inline constexpr size_t kChartBars = 12;

std::string RequisitionHtml(const Requisition& requisition, const std::string& account_set);

// Why the report may not be written to `path`, or empty when it may: never over an
// SQLite database (an account set) or the side files SQLite keeps beside one (-wal,
// -shm, -journal), and over another existing file only when it is one of these
// reports or `force` is given.
std::string WhyNotReportFile(const std::string& path, bool force);

// `text` with &, <, >, " and ' escaped.
std::string HtmlEscape(const std::string& text);

}  // namespace stdcost
