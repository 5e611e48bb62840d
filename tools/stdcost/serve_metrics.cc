/*
 * Keeps the server's counters under one mutex and writes them in Prometheus' text format. Record
 * and RecordHttp add to maps keyed by method and outcome, by method, and by HTTP status. Text
 * walks those maps in key order and turns each method's per-interval counts into cumulative bucket
 * lines. It reads the two atomic gauges without needing the lock.
 */
#include "tools/stdcost/serve_metrics.h"

#include <cstdio>

namespace stdcost::serve {
namespace {

// Seconds: from a cached profile read to a close of a large account set.
constexpr double kBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                               0.25,   0.5,   1,      2.5,   5,    10,    30};

// %.9g prints the bucket bounds as they are written: 0.0005 gives "0.0005", 1 gives "1" and 30
// gives "30".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void Metrics::Record(const std::string& method, const std::string& outcome, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_[{method, outcome}];
  Histogram& h = latency_[method];
  // The map lookup creates a method's histogram empty, so it is sized to the bucket table on that
  // method's first call.
  if (h.buckets.empty()) h.buckets.assign(std::size(kBuckets), 0);
  const double seconds = ms / 1000;
  // Only the first bucket whose bound is at least the time is counted. For example, 3 ms is 0.003
  // s and lands in the 0.005 bucket. A call longer than 30 s lands in no bucket and shows only in
  // count and the +Inf line.
  for (size_t i = 0; i < std::size(kBuckets); ++i) {
    if (seconds <= kBuckets[i]) {
      ++h.buckets[i];
      break;
    }
  }
  ++h.count;
  h.sum_seconds += seconds;
}

void Metrics::RecordHttp(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++http_[status];
}

std::string Metrics::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  out += "# HELP stdcost_calls_total Calls by method and outcome.\n";
  out += "# TYPE stdcost_calls_total counter\n";
  for (const auto& [key, count] : calls_) {
    out += "stdcost_calls_total{method=\"" + key.first + "\",outcome=\"" + key.second + "\"} " +
           std::to_string(count) + "\n";
  }
  out += "# HELP stdcost_call_seconds Time of a call, its transaction included.\n";
  out += "# TYPE stdcost_call_seconds histogram\n";
  for (const auto& [method, h] : latency_) {
    uint64_t cumulative = 0;
    // Buckets are stored per interval and summed here, so each le line counts every call at or
    // below its bound.
    for (size_t i = 0; i < std::size(kBuckets); ++i) {
      cumulative += h.buckets[i];
      out += "stdcost_call_seconds_bucket{method=\"" + method + "\",le=\"" + Number(kBuckets[i]) +
             "\"} " + std::to_string(cumulative) + "\n";
    }
    out += "stdcost_call_seconds_bucket{method=\"" + method + "\",le=\"+Inf\"} " +
           std::to_string(h.count) + "\n";
    out += "stdcost_call_seconds_sum{method=\"" + method + "\"} " + Number(h.sum_seconds) + "\n";
    out +=
        "stdcost_call_seconds_count{method=\"" + method + "\"} " + std::to_string(h.count) + "\n";
  }
  out += "# HELP stdcost_http_refusals_total Requests refused before any call, by HTTP status.\n";
  out += "# TYPE stdcost_http_refusals_total counter\n";
  for (const auto& [status, count] : http_) {
    out += "stdcost_http_refusals_total{status=\"" + std::to_string(status) + "\"} " +
           std::to_string(count) + "\n";
  }
  out += "# HELP stdcost_calls_in_flight Calls running now.\n";
  out += "# TYPE stdcost_calls_in_flight gauge\n";
  out += "stdcost_calls_in_flight " + std::to_string(in_flight.load()) + "\n";
  out += "# HELP stdcost_requests_waiting Requests waiting for a worker.\n";
  out += "# TYPE stdcost_requests_waiting gauge\n";
  out += "stdcost_requests_waiting " + std::to_string(waiting.load()) + "\n";
  out += "# HELP stdcost_pool_workers Calls that may run at once (workers).\n";
  out += "# TYPE stdcost_pool_workers gauge\n";
  out += "stdcost_pool_workers " + std::to_string(workers_) + "\n";
  return out;
}

}  // namespace stdcost::serve
