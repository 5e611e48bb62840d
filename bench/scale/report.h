// The scale benchmark's results: medians of the runs, ratios, growth, and the
// Markdown tables that docs/performance.md shows.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/scale/harness.h"
#include "bench/scale/ops.h"

namespace bench {

nlohmann::json ToJson(const Machine& machine);

// `value` formatted by the printf `pattern`.
std::string Format(const char* pattern, double value);
// `n` with a comma between every three digits.
std::string Thousands(int64_t n);

// The medians of one operation's runs ({"lib": [...], "floor": [...]}, each run the
// child's JSON): the time that counts (whole operation, or per call), processor
// time, peak memory, the library/floor ratio, and whether both left the same data.
nlohmann::json Summarise(const OpDef& op, const nlohmann::json& runs);

// The report tables of a whole suite run.
std::string Markdown(const nlohmann::json& report);

}  // namespace bench
