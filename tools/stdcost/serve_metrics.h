// The counters of `stdcost serve`, written in Prometheus' text format for
// GET /metrics: calls by method and outcome, a latency histogram per method, calls
// in flight, requests waiting and the size of the worker pool.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stdcost::serve {

class Metrics {
 public:
  explicit Metrics(int workers) : workers_(workers) {}

  // One call ended. `method` must be a fixed name (never a caller's text).
  void Record(const std::string& method, const std::string& outcome, double ms);
  // One HTTP request answered with `status` outside the calls (401, 413, 503, ...).
  void RecordHttp(int status);

  std::atomic<int> in_flight{0};  // calls running on a worker
  std::atomic<int> waiting{0};    // requests queued for a worker

  std::string Text() const;

 private:
  struct Histogram {
    std::vector<uint64_t> buckets;  // cumulative counts are made when written
    uint64_t count = 0;
    double sum_seconds = 0;
  };

  const int workers_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, uint64_t> calls_;
  std::map<std::string, Histogram> latency_;
  std::map<int, uint64_t> http_;
};

}  // namespace stdcost::serve
