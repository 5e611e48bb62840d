/*
 * Turns the child runs' JSON into per-operation summaries and renders a whole suite report as
 * Markdown. Summarise reduces each side's runs through Side to medians, then divides library by
 * floor. Markdown reads the report's machine_start, machine_end, repeats and sizes entries, each
 * size holding generation figures and the summarised operations. The fastest-run ratio and the
 * growth exponents are computed only while writing the tables, from the runs_ms list that Side
 * keeps. Growth pairs operations across sizes by position, so every size must list its operations
 * in the same order.
 */
#include "bench/scale/report.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

// snprintf cuts off output past 63 characters; the callers pass short numeric patterns such as
// "%.2f".
std::string Format(const char* pattern, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

// Walks the digits left to right and puts a comma before each digit that has a multiple of three
// digits still to follow. For 1234567 (seven digits) the commas go before positions 1 and 4,
// giving "1,234,567".
std::string Thousands(int64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {

using nlohmann::json;

// Milliseconds with three significant figures at least.
std::string Ms(double ms) {
  // Fewer decimals as the value grows: 123.4 gives "123", 12.34 gives "12.3", 0.1234 gives
  // "0.123".
  if (ms >= 100) return Format("%.0f", ms);
  if (ms >= 10) return Format("%.1f", ms);
  if (ms >= 1) return Format("%.2f", ms);
  return Format("%.3f", ms);
}

// Kilobytes to megabytes with one decimal: 51200 kB gives "50.0".
std::string Mb(double kb) { return Format("%.1f", kb / 1024); }

// The time that counts is per_call_ms when the operation makes several calls and wall_ms
// otherwise, while processor time is always divided by the call count. Peak memory is the largest
// over the runs, not a median. The digest is the first run's, and empty when there are no runs.
json Side(const OpDef& op, const json& runs) {
  std::vector<double> time, cpu, first;
  double rss = 0;
  for (const auto& r : runs) {
    time.push_back(op.calls > 1 ? r["per_call_ms"].get<double>() : r["wall_ms"].get<double>());
    cpu.push_back(r["cpu_ms"].get<double>() / op.calls);
    first.push_back(r["first_call_ms"].get<double>());
    rss = std::max(rss, r["max_rss_kb"].get<double>());
  }
  return {{"time_ms", Median(time)},
          {"cpu_ms", Median(cpu)},
          {"first_call_ms", Median(first)},
          {"max_rss_kb", rss},
          {"runs_ms", time},
          {"digest", runs.empty() ? "" : runs[0]["digest"].get<std::string>()}};
}

// A side's fastest run. Where the machine slows some runs of both sides at random (the
// runs then fall into two groups), the fastest runs compare the undisturbed work.
double Fastest(const json& side) {
  // Zero means no run seen yet, so an empty list gives 0.
  double best = 0;
  for (const auto& r : side["runs_ms"]) {
    const double ms = r.get<double>();
    if (best == 0 || ms < best) best = ms;
  }
  return best;
}

// Library fastest over floor fastest; 0 when the floor has no positive time.
double FastestRatio(const json& op) {
  const double floor_ms = Fastest(op["floor"]);
  return floor_ms > 0 ? Fastest(op["lib"]) / floor_ms : 0;
}

}  // namespace

json ToJson(const Machine& m) {
  return {{"processors", m.processors},
          {"cpu_model", m.cpu_model},
          {"memory_mb", m.memory_mb},
          {"load1", m.load1},
          {"load5", m.load5},
          {"load15", m.load15},
          {"sqlite_version", m.sqlite_version}};
}

// Same data holds only when the library's first digest equals the floor's and every library run
// left that digest too; floor runs after the first are not compared. Both ratios are 0 when the
// floor's median is not positive.
json Summarise(const OpDef& op, const json& runs) {
  json lib = Side(op, runs["lib"]);
  json floor = Side(op, runs["floor"]);
  bool same = lib["digest"] == floor["digest"];
  for (const auto& r : runs["lib"]) same = same && r["digest"] == lib["digest"];
  const double floor_ms = floor["time_ms"].get<double>();
  const double floor_cpu = floor["cpu_ms"].get<double>();
  return {{"key", op.key},
          {"name", op.name},
          {"per_call", op.calls > 1},
          {"calls", op.calls},
          {"lib", lib},
          {"floor", floor},
          {"ratio", floor_ms > 0 ? lib["time_ms"].get<double>() / floor_ms : 0},
          {"cpu_ratio", floor_cpu > 0 ? lib["cpu_ms"].get<double>() / floor_cpu : 0},
          {"same_result", same}};
}

// Sections in order: the machine line, the account-set table, an operations table and a per-call
// table for each size, and a growth table when there are two or more sizes.
std::string Markdown(const json& report) {
  std::string md;
  const json& m = report["machine_start"];
  const json& e = report["machine_end"];
  md +=
      "Machine: " + std::to_string(m["processors"].get<int>()) + " processors (" +
      m["cpu_model"].get<std::string>() + "), " + Thousands(m["memory_mb"].get<int64_t>()) +
      " MB memory, SQLite " + m["sqlite_version"].get<std::string>() + ". Load average " +
      Format("%.2f", m["load1"].get<double>()) + " / " + Format("%.2f", m["load5"].get<double>()) +
      " / " + Format("%.2f", m["load15"].get<double>()) + " at the start, " +
      Format("%.2f", e["load1"].get<double>()) + " / " + Format("%.2f", e["load5"].get<double>()) +
      " / " + Format("%.2f", e["load15"].get<double>()) + " at the end. Median of " +
      std::to_string(report["repeats"].get<int>()) +
      " runs; \"fastest\" compares each side's fastest run.\n\n";

  md += "### Account sets\n\n";
  md += "| Items | Rows | File (MB) | Generation (s) | Generation CPU (s) | Peak memory (MB) |\n";
  md += "|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& s : report["sizes"]) {
    const json& g = s["generation"];
    // Peak memory takes max_rss_kb, then rss_kb, then 0. Bytes over 1048576 give the file size in
    // MB.
    md += "| " + Thousands(s["items"].get<int64_t>()) + " | " +
          Thousands(g["rows"].get<int64_t>()) + " | " +
          Format("%.1f", g["bytes"].get<double>() / 1048576) + " | " +
          Format("%.1f", g["seconds"].get<double>()) + " | " +
          Format("%.1f", g["cpu_seconds"].get<double>()) + " | " +
          Mb(g.value("max_rss_kb", g.value("rss_kb", 0.0))) +
          (g.value("reused", false) ? " (reused)" : "") + " |\n";
  }
  md += "\n";

  for (const auto& s : report["sizes"]) {
    md += "### SQLite, " + Thousands(s["items"].get<int64_t>()) + " items\n\n";
    md +=
        "| Operation | Library (ms) | Floor (ms) | Ratio | Ratio, fastest | Library CPU (ms) | "
        "Floor CPU (ms) | CPU ratio | Library peak (MB) | Floor peak (MB) | Same data |\n";
    md += "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:-:|\n";
    for (const auto& o : s["operations"]) {
      const json& l = o["lib"];
      const json& f = o["floor"];
      md += "| " + o["name"].get<std::string>() + " | " + Ms(l["time_ms"].get<double>()) + " | " +
            Ms(f["time_ms"].get<double>()) + " | " + Format("%.2f", o["ratio"].get<double>()) +
            " | " + Format("%.2f", FastestRatio(o)) + " | " + Ms(l["cpu_ms"].get<double>()) +
            " | " + Ms(f["cpu_ms"].get<double>()) + " | " +
            Format("%.2f", o["cpu_ratio"].get<double>()) + " | " +
            Mb(l["max_rss_kb"].get<double>()) + " | " + Mb(f["max_rss_kb"].get<double>()) + " | " +
            (o["same_result"].get<bool>() ? "yes" : "**no**") + " |\n";
    }
    md +=
        "\nPer-call operations (times per call, warm process; the first call of a process "
        "apart):\n\n";
    md +=
        "| Operation | Library first (ms) | Floor first (ms) | Library warm (ms) | Floor warm "
        "(ms) | Overhead per call (µs) |\n";
    md += "|---|---:|---:|---:|---:|---:|\n";
    for (const auto& o : s["operations"]) {
      // Only operations making more than one call have a warm per-call time separate from the
      // first call.
      if (!o["per_call"].get<bool>()) continue;
      const json& l = o["lib"];
      const json& f = o["floor"];
      // Overhead is the difference of the warm medians times 1000: library 0.250 ms against floor
      // 0.200 ms gives 50 µs. It is negative when the library is faster.
      md += "| " + o["name"].get<std::string>() + " | " + Ms(l["first_call_ms"].get<double>()) +
            " | " + Ms(f["first_call_ms"].get<double>()) + " | " + Ms(l["time_ms"].get<double>()) +
            " | " + Ms(f["time_ms"].get<double>()) + " | " +
            Format("%.0f", (l["time_ms"].get<double>() - f["time_ms"].get<double>()) * 1000) +
            " |\n";
    }
    md += "\n";
  }

  const json& sizes = report["sizes"];
  if (sizes.size() >= 2) {
    md += "### Growth\n\n";
    md +=
        "Exponent k of time ~ items^k between two sizes (1: in step with the rows; below 1: "
        "fixed costs still weigh; above 1: faster than the rows).\n\n";
    md += "| Operation | Side |";
    for (const auto& s : sizes) md += " " + Thousands(s["items"].get<int64_t>()) + " items (ms) |";
    md += " k first to last | k last two | k last two (CPU) | k last two (fastest) |\n|---|---|";
    for (size_t i = 0; i < sizes.size(); ++i) md += "---:|";
    md += "---:|---:|---:|---:|\n";
    // Rows follow the first size's operations and index every other size's list by the same
    // position.
    const json& first_ops = sizes[0]["operations"];
    for (size_t o = 0; o < first_ops.size(); ++o) {
      for (const char* side : {"lib", "floor"}) {
        md += "| " + first_ops[o]["name"].get<std::string>() + " | " +
              (std::string(side) == "lib" ? "library" : "floor") + " |";
        std::vector<double> t, c, n, fast;
        for (const auto& s : sizes) {
          double ms = s["operations"][o][side]["time_ms"].get<double>();
          t.push_back(ms);
          fast.push_back(Fastest(s["operations"][o][side]));
          c.push_back(s["operations"][o][side]["cpu_ms"].get<double>());
          n.push_back(s["items"].get<double>());
          md += " " + Ms(ms) + " |";
        }
        // k = log(v[b]/v[a]) / log(n[b]/n[a]): 10 ms at 1,000 items and 500 ms at 50,000 items
        // gives log 50 / log 50 = 1.00. A dash replaces k when either time is not positive or both
        // sizes have the same item count.
        auto k = [&](const std::vector<double>& v, size_t a, size_t b) {
          if (v[a] <= 0 || v[b] <= 0 || n[a] == n[b]) return std::string("-");
          return Format("%.2f", std::log(v[b] / v[a]) / std::log(n[b] / n[a]));
        };
        // With exactly two sizes, last - 1 is 0, so "first to last" and "last two" show the same
        // exponent.
        const size_t last = t.size() - 1;
        md += " " + k(t, 0, last) + " | " + k(t, last - 1, last) + " | " + k(c, last - 1, last) +
              " | " + k(fast, last - 1, last) + " |\n";
      }
    }
    md += "\n";
  }
  return md;
}

}  // namespace bench
