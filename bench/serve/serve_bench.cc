// What the service costs beside the library called in the process and beside one
// `stdcost call` process per call: calls per second and latency (median, 99th
// percentile) of a small call (CheckIsEoPCostVarClosing) and of
// MakeStdCostEffectRequest, at 1, 8 and 64 concurrent clients, over HTTP with
// keep-alive against a `stdcost serve` process, as `stdcost call` processes (each its
// own process and transaction, as a script would run them) and made in this process,
// in the same run on the same sample account set.
//
//   serve_bench [--seconds S] [--clients 1,8,64] [--workers N] [--folder DIR]
//               [--connect TEXT]
//
// --connect: the connection string of an empty PostgreSQL database to make the account
// set in (e.g. $R7M_PG_CONNECT); without it an SQLite file in the folder.
// Prints a Markdown table. Run it from a release build (-DR7M_BUILD_BENCH=ON).
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com/registry.h"
#include "runtime/host/transaction.h"
#include "runtime/lumo/lumo.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kToken[] = "bench-token-0123456789abcdef0123456789abcdef";

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Run(const std::string& line) {
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "serve_bench: failed: %s\n", line.c_str());
    std::exit(1);
  }
  return out;
}

// Runs the program with `words`, its output thrown away; true when it exits 0.
bool RunProgram(const std::string& bin, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Result {
  double per_second = 0, median_ms = 0, p99_ms = 0;
  size_t calls = 0, failures = 0;
  // Processor time a call, in microseconds: of every process (this one, the server,
  // the `stdcost call` processes), and of the server alone.
  double cpu_us = 0, server_cpu_us = 0;
};

pid_t server_pid = 0;

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// Processor time of this process and of the children it waited for.
double OwnProcessorSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return Seconds(self.ru_utime) + Seconds(self.ru_stime) + Seconds(children.ru_utime) +
         Seconds(children.ru_stime);
}

// The server's processor time, from /proc (it is waited for only at the end).
double ServerProcessorSeconds() {
  std::ifstream in("/proc/" + std::to_string(server_pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.rfind(')');
  if (at == std::string::npos) return 0;
  std::istringstream fields(text.substr(at + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `call` on `clients` threads for `seconds`; each thread gets its own state
// from `make_client` (an HTTP connection, or nothing).
Result Measure(int clients, double seconds,
               const std::function<std::function<bool()>()>& make_client) {
  std::vector<std::vector<double>> latencies(clients);
  std::atomic<size_t> failures{0};
  std::atomic<bool> go{false};
  const auto duration = std::chrono::duration<double>(seconds);
  Clock::time_point start, end;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::function<bool()> call = make_client();
      while (!go) std::this_thread::yield();
      const auto until = Clock::now() + duration;
      while (Clock::now() < until) {
        auto t0 = Clock::now();
        if (!call()) ++failures;
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  const double own_before = OwnProcessorSeconds(), server_before = ServerProcessorSeconds();
  start = Clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  end = Clock::now();
  const double own = OwnProcessorSeconds() - own_before,
               server = ServerProcessorSeconds() - server_before;
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Result r;
  r.calls = all.size();
  r.failures = failures;
  if (all.empty()) return r;
  r.per_second = all.size() / std::chrono::duration<double>(end - start).count();
  r.median_ms = all[all.size() / 2];
  r.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  r.cpu_us = (own + server) / all.size() * 1e6;
  r.server_cpu_us = server / all.size() * 1e6;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::vector<int> client_counts = {1, 8, 64};
  int workers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  fs::path folder = fs::temp_directory_path() / "r7m_serve_bench";
  std::string connect;  // empty: SQLite
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--seconds") {
      seconds = std::stod(value);
    } else if (flag == "--workers") {
      workers = std::stoi(value);
    } else if (flag == "--folder") {
      folder = value;
    } else if (flag == "--connect") {
      connect = value;
    } else if (flag == "--clients") {
      client_counts.clear();
      for (size_t at = 0; at < value.size();) {
        size_t comma = value.find(',', at);
        client_counts.push_back(std::stoi(value.substr(at, comma - at)));
        at = comma == std::string::npos ? value.size() : comma + 1;
      }
    } else {
      std::fprintf(stderr,
                   "usage: serve_bench [--seconds S] [--clients 1,8,64] [--workers N] "
                   "[--folder DIR] [--connect TEXT]\n");
      return 2;
    }
  }
  const std::string bin = (fs::canonical("/proc/self/exe").parent_path() / "stdcost").string();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path db = folder / "acct.db";
  const bool postgres = !connect.empty();
  if (!postgres) connect = "Provider=SQLite;Data Source=" + db.string();
  const std::string dsn = "ConnectString={" + connect + "};DBMS Name=" +
                          (postgres ? "PostgreSQL;DBMS Version=15" : "SQLite;DBMS Version=3") +
                          ";LANGUAGE=chs;UserName=admin;UserID=16394;AcctType=GY";
  // How the program names the account set: --db FILE, or --dsn CONTEXT.
  const std::vector<std::string> account = postgres ? std::vector<std::string>{"--dsn", dsn}
                                                    : std::vector<std::string>{"--db", db.string()};
  for (const char* words : {"init --sample 14", "update-ic-profile", "start-std-cost"}) {
    Run(Quote(bin) + " " + account[0] + " " + Quote(account[1]) + " " + words + " >/dev/null");
  }
  auto json_text = [](const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string hash = Run("printf %s " + Quote(kToken) + " | " + Quote(bin) + " serve --hash-token");
  hash.resize(64);
  const fs::path config = folder / "serve.json";
  std::ofstream(config) << "{\"accounts\": {\"acct\": {\"dsn\": " << json_text(dsn)
                        << "}}, \"users\": [{\"token_sha256\": \"" << hash
                        << "\", \"name\": \"admin\", \"id\": 16394, \"role\": \"write\"}], "
                        << "\"limits\": {\"workers\": " << workers
                        << ", \"connections\": 256, \"queue\": 1024, "
                           "\"keep_alive_max_requests\": 1000000}}";
  chmod(config.c_str(), 0600);

  int out[2];
  if (pipe(out) != 0) return 1;
  pid_t server = fork();
  server_pid = server;
  if (server == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    execl(bin.c_str(), bin.c_str(), "serve", "--config", config.c_str(), "--listen", "127.0.0.1:0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.find("listening on") == std::string::npos) {
    std::fprintf(stderr, "serve_bench: the server did not start\n");
    return 1;
  }
  const int port = std::stoi(line.substr(line.rfind(':') + 1));

  struct Call {
    const char* name;
    const char* progid;
    const char* member;
    std::string body;
    bool with_para;
  };
  const std::vector<Call> calls = {
      {"CheckIsEoPCostVarClosing", "R7MStdCostPublic.CPeriodic", "CheckIsEoPCostVarClosing",
       R"({"jsonrpc": "2.0", "id": 1, "method": "CPeriodic.CheckIsEoPCostVarClosing", "params": ["@dsn"]})",
       false},
      {"MakeStdCostEffectRequest", "R7MStdCostPublic.CMStdCostPublic", "MakeStdCostEffectRequest",
       R"({"jsonrpc": "2.0", "id": 1, "method": "CMStdCostPublic.MakeStdCostEffectRequest", "params": ["@dsn", {"CostTypeID": 2}]})",
       true},
  };
  // In the process the requisition needs its identifier and bill number from the
  // caller, as the library's contract has it; the server fills them from the
  // counter (the highest identifier + 1), which costs it a little more. The
  // process counts down from far above, so the two never meet.
  std::atomic<int> next_id{2000000000};
  std::atomic<int> next_process_id{1500000000};

  std::printf(
      "| call | clients | where | calls/s | median ms | p99 ms | CPU µs/call | of it server | "
      "calls | failed |\n");
  std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Call& call : calls) {
    for (int clients : client_counts) {
      Result http = Measure(clients, seconds, [&] {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_read_timeout(120, 0);
        return std::function<bool()>([client, &call] {
          auto res = client->Post("/v1/accounts/acct/rpc",
                                  {{"Authorization", std::string("Bearer ") + kToken}}, call.body,
                                  "application/json");
          bool ok =
              res && res->status == 200 && res->body.find("\"result\"") != std::string::npos;
          if (!ok) {
            static std::once_flag once;
            std::call_once(once, [&] {
              std::fprintf(stderr, "over HTTP (%s): %s\n", call.name,
                           res ? (std::to_string(res->status) + " " + res->body.substr(0, 300)).c_str()
                               : httplib::to_string(res.error()).c_str());
            });
          }
          return ok;
        });
      });
      Result local = Measure(clients, seconds, [&] {
        return std::function<bool()>([&] {
          try {
            std::vector<rt::Variant> args = {rt::Variant(dsn)};
            if (call.with_para) {
              auto para = std::make_shared<rt::lumo::Dictionary>();
              int id = next_id--;
              para->SetValue("CostTypeID", rt::Variant(2));
              para->SetValue("InterID", rt::Variant(id));
              para->SetValue("BillNo", rt::Variant("B" + std::to_string(id)));
              para->SetValue("CurYear", rt::Variant(2011));
              para->SetValue("CurPeriod", rt::Variant(9));
              para->SetValue("ClassTypeID", rt::Variant(1010203));
              para->SetValue("DatBegin", rt::Variant(std::string("2011-09-01")));
              para->SetValue("DatEnd", rt::Variant(std::string("2011-09-30")));
              args.emplace_back(rt::ObjectPtr(para));
            }
            rt::host::RunTransactional([&] {
              return rt::CreateObject(call.progid)
                  ->Invoke(call.member, rt::CallKind::kMethod, args);
            });
            return true;
          } catch (const std::exception& e) {
            static std::once_flag once;
            std::call_once(once, [&] { std::fprintf(stderr, "in process: %s\n", e.what()); });
            return false;
          }
        });
      });
      Result process = Measure(clients, seconds, [&] {
        return std::function<bool()>([&] {
          std::vector<std::string> words = {account[0], account[1], "call", call.progid,
                                            call.member, "@dsn"};
          if (call.with_para) {
            int id = next_process_id--;
            words.push_back("{\"CostTypeID\": 2, \"CurYear\": 2011, \"CurPeriod\": 9, "
                            "\"InterID\": " + std::to_string(id) +
                            ", \"ClassTypeID\": 1010203, \"BillNo\": \"P" + std::to_string(id) +
                            "\", \"DatBegin\": \"2011-09-01\", \"DatEnd\": \"2011-09-30\"}");
          }
          return RunProgram(bin, words);
        });
      });
      for (auto [where, r] : {std::pair<const char*, Result>{"HTTP", http},
                              {"stdcost call", process},
                              {"in process", local}}) {
        std::printf("| %s | %d | %s | %.0f | %.3f | %.3f | %.0f | %.0f | %zu | %zu |\n",
                    call.name, clients, where, r.per_second, r.median_ms, r.p99_ms, r.cpu_us,
                    r.server_cpu_us, r.calls, r.failures);
      }
      std::fflush(stdout);
    }
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
