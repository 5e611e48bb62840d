/*
 * Starts programs as child processes and measures them, times work inside the calling process, and
 * supplies small file, text and command-line helpers. RunChild runs the current binary again
 * through RunProgram. RunProgram forks, sends the child's standard output and error into two files
 * under ScratchDir, and waits with wait4 so that it also collects the child's resource use. It
 * then reads both files back, and RunChild parses the last output line as JSON. Stopwatch pairs a
 * steady wall clock with the process CPU clock. Every run writes the same two scratch file names,
 * so runs must follow one another rather than overlap.
 */
#include "bench/scale/harness.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

// Converts a rusage timeval to milliseconds; for example, 2 s and 500000 µs give 2500.0.
double Ms(const timeval& tv) { return tv.tv_sec * 1e3 + tv.tv_usec / 1e3; }

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv_text, double limit_s) {
  // Both files have fixed names under ScratchDir, so each call overwrites the previous run's
  // output.
  const std::string out_path = ScratchDir() + "/program_out.txt";
  const std::string err_path = ScratchDir() + "/program_err.txt";
  std::vector<std::string> args = argv_text;
  std::vector<char*> argv;
  // execvp needs mutable char pointers ending in a null pointer, and the local copy `args` keeps
  // those pointers valid until exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The clock starts before fork, so wall_ms includes process creation and exec as well as the
  // program's own work.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  // In the child, both streams are redirected before exec. If exec fails, perror writes into the
  // redirected error file and the child exits with 127, which the parent sees as an ordinary exit
  // code.
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvp(argv[0], argv.data());
    std::perror("execvp");
    ::_exit(127);
  }
  ProgramResult p;
  int status = 0;
  rusage usage{};
  // Without a limit, a blocking wait4 is retried only when a signal interrupts it.
  if (limit_s <= 0) {
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  } else {
    for (;;) {
      // With a limit, the child is polled every 20 ms with WNOHANG; a return of 0 means it is
      // still running.
      const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // SIGKILL is sent only once. The loop keeps polling until wait4 reaps the killed child, so
      // status and usage still describe it.
      if (!p.timed_out && elapsed > limit_s) {
        p.timed_out = true;
        ::kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  p.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A killed child maps to 128 plus the signal number, as shells report it; for example, SIGKILL
  // (9) gives 137.
  p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  p.user_ms = Ms(usage.ru_utime);
  p.system_ms = Ms(usage.ru_stime);
  // On Linux, ru_maxrss from wait4 is in KiB and covers only the reaped child.
  p.max_rss_kb = usage.ru_maxrss;
  p.out = ReadText(out_path);
  p.err = ReadText(err_path);
  return p;
}

ChildResult RunChild(const std::vector<std::string>& args, double limit_s, bool* timed_out) {
  // The executable is resolved before fork, so the child runs this very program.
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult p = RunProgram(argv, limit_s);
  if (timed_out) *timed_out = p.timed_out;
  ChildResult result;
  result.exit_code = p.exit_code;
  result.max_rss_kb = p.max_rss_kb;
  result.user_ms = p.user_ms;
  result.system_ms = p.system_ms;
  // The JSON is the last non-empty line: libraries may print before it.
  std::string last;
  // Split drops empty pieces, so a trailing newline does not hide the JSON line. Empty output
  // leaves `output` null.
  for (const auto& line : Split(p.out, '\n')) last = line;
  if (!last.empty()) {
    try {
      result.output = nlohmann::json::parse(last);
    } catch (const nlohmann::json::exception&) {
      result.error = "unreadable output: " + last;
    }
  }
  // A nonzero exit replaces any parse error with standard error, or with standard output when
  // standard error is empty.
  if (result.exit_code != 0) result.error = p.err.empty() ? p.out : p.err;
  return result;
}

Stopwatch::Stopwatch() : wall_(std::chrono::steady_clock::now()) {
  // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of every thread of the process, not only the
  // caller's.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_);
}

double Stopwatch::WallMs() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_)
      .count();
}

double Stopwatch::CpuMs() const {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Seconds and nanoseconds are subtracted separately, and a negative nanosecond part is balanced
  // by the seconds term; for example, 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
  return (now.tv_sec - cpu_.tv_sec) * 1e3 + (now.tv_nsec - cpu_.tv_nsec) / 1e6;
}

int64_t PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Takes its argument by value so that sorting leaves the caller's vector untouched; for example,
// {3,1,2,4} sorts to {1,2,3,4} and gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Machine DescribeMachine() {
  Machine m;
  m.processors = static_cast<int>(std::thread::hardware_concurrency());
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) {
      // The value starts two characters after the colon, which skips the colon and the space after
      // it.
      m.cpu_model = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::ifstream mem("/proc/meminfo");
  while (std::getline(mem, line)) {
    if (line.rfind("MemTotal:", 0) == 0) {
      // After the nine-character label, stoll skips the spaces and stops at " kB". Dividing by
      // 1024 then gives whole MiB, rounded down.
      m.memory_mb = std::stoll(line.substr(9)) / 1024;
      break;
    }
  }
  double loads[3] = {0, 0, 0};
  // The load fields stay 0 unless getloadavg returns all three values.
  if (getloadavg(loads, 3) == 3) {
    m.load1 = loads[0];
    m.load5 = loads[1];
    m.load15 = loads[2];
  }
  m.sqlite_version = sqlite3_libversion();
  return m;
}

void CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) throw std::runtime_error("cannot open " + from);
  struct stat st {};
  ::fstat(in, &st);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    ::close(in);
    throw std::runtime_error("cannot create " + to);
  }
  // The size is read once before copying. sendfile advances `offset` itself, and the loop repeats
  // because one call may copy fewer bytes than asked.
  off_t offset = 0;
  while (offset < st.st_size) {
    ssize_t n = ::sendfile(out, in, &offset, static_cast<size_t>(st.st_size - offset));
    // A return of 0 before the recorded size is reached also raises, so a file that shrinks during
    // the copy cannot loop forever.
    if (n <= 0) {
      ::close(in);
      ::close(out);
      throw std::runtime_error("cannot copy " + from + " to " + to);
    }
  }
  ::close(in);
  ::close(out);
}

void RemoveDatabase(const std::string& path) {
  std::error_code ignored;
  // Errors are ignored, so absent companion files, or an absent database, are not a failure.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ignored);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& ScratchDir() {
  // The folder is created on first use and its name holds the process id, so separate benchmark
  // processes do not share scratch files.
  static const std::string dir = [] {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("r7mb_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

void RemoveScratchDir() {
  std::error_code ignored;
  // Builds the same path again instead of calling ScratchDir, so removal never creates the folder
  // first.
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("r7mb_" + std::to_string(::getpid())), ignored);
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  // Empty pieces are skipped; for example, "a,,b," gives {"a", "b"}.
  while (std::getline(in, item, by))
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string Args::Get(const std::string& name, const std::string& fallback) const {
  auto it = named.find(name);
  if (it != named.end()) return it->second;
  // An empty fallback marks the option as required, so no option can default to the empty string.
  if (fallback.empty()) throw std::runtime_error("missing --" + name);
  return fallback;
}

Args ParseArgs(int argc, char** argv, int from) {
  Args a;
  for (int i = from; i < argc; ++i) {
    std::string key = argv[i];
    if (key.rfind("--", 0) != 0) throw std::runtime_error("unexpected argument " + key);
    key = key.substr(2);
    // The next argument counts as the value unless it starts with "--", in which case the option
    // gets "1". A value cannot itself start with "--", and a repeated option keeps its last value.
    if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
      a.named[key] = argv[++i];
    } else {
      a.named[key] = "1";
    }
  }
  return a;
}

}  // namespace bench
