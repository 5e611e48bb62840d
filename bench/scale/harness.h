// The measuring harness of the scale benchmark: child processes, timing, medians.
//
// Every measured run is a child process of its own (this program started again with
// a "child" command line), so that its peak resident memory (ru_maxrss from wait4)
// belongs to that run alone and no cache of one run warms the next. The child times
// only the work itself and prints one JSON object on its standard output.
//
// Thread safety: functions only; meant for the program's main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench {

// What a child process gave back: its JSON line and its resources.
struct ChildResult {
  nlohmann::json output;  // the last line the child printed, parsed; null when none
  int exit_code = -1;     // 128 + signal when it was killed
  int64_t max_rss_kb = 0;
  double user_ms = 0;
  double system_ms = 0;
  std::string error;  // the child's standard error when it failed
};

// What a finished program left: its outputs, times and peak memory.
struct ProgramResult {
  int exit_code = -1;  // 128 + signal when it was killed
  bool timed_out = false;
  double wall_ms = 0;  // from fork to exit
  double user_ms = 0;
  double system_ms = 0;
  int64_t max_rss_kb = 0;
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] an executable's path, or a name found on PATH) with its standard
// output and error into files, and waits for it; with `limit_s` > 0 it is stopped
// (SIGKILL) when it takes longer.
ProgramResult RunProgram(const std::vector<std::string>& argv, double limit_s = 0);

// Runs this program again with `args` and waits for it; with `limit_s` > 0 a run that
// takes longer is stopped and `*timed_out` set (a run that the planner sends into a
// quadratic plan would otherwise hold up the whole benchmark).
ChildResult RunChild(const std::vector<std::string>& args, double limit_s = 0,
                     bool* timed_out = nullptr);

// Wall and processor time of the calling process since construction.
class Stopwatch {
 public:
  Stopwatch();
  double WallMs() const;
  double CpuMs() const;

 private:
  std::chrono::steady_clock::time_point wall_;
  timespec cpu_{};
};

// The peak resident memory of the calling process so far, in KiB.
int64_t PeakRssKb();

// The median of `values` (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// The machine: processors, CPU model, memory, load average, as shown in the report.
struct Machine {
  int processors = 0;
  std::string cpu_model;
  int64_t memory_mb = 0;
  double load1 = 0, load5 = 0, load15 = 0;
  std::string sqlite_version;
};
Machine DescribeMachine();

// Copies a file (and nothing beside it) byte for byte; raises std::runtime_error.
void CopyFile(const std::string& from, const std::string& to);
// Removes a database file and its -wal and -shm companions.
void RemoveDatabase(const std::string& path);

// Reads a whole file; raises std::runtime_error.
std::string ReadText(const std::string& path);

// A private folder for the process's scratch files (removed by RemoveScratchDir).
const std::string& ScratchDir();
void RemoveScratchDir();

// The pieces of `text` between `by`, empty ones left out.
std::vector<std::string> Split(const std::string& text, char by = ',');

// The options of a command line: "--name value" or a bare "--flag" (value "1").
struct Args {
  std::map<std::string, std::string> named;
  // Raises when the option is missing and there is no fallback.
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  bool Has(const std::string& name) const { return named.count(name) > 0; }
};
// The options of argv[from] on; raises on anything else.
Args ParseArgs(int argc, char** argv, int from);

}  // namespace bench
