// The PostgreSQL side of the scale benchmark (see pg_ops.h and docs/performance.md).
//
// The library runs in a child process of its own, as on SQLite, on a connection string
// of the ODBC provider; the floor is psql running a script of bench/floor_pg, timed as a
// whole for the bulk operations and statement by statement (\timing, prepared
// statements in one session) for the per-call ones. The server's processor time of a
// run is read from /proc when the server runs on this machine: the postmaster's own and
// its reaped children's time plus that of its live children, before and after the run.
#include "bench/scale/pg_ops.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/scale/harness.h"
#include "bench/scale/ops.h"
#include "bench/scale/report.h"
#include "runtime/data/ado.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "suite/setup/sample_generator.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- the server -----------------------------------------------------------------

const std::string& BaseConnect() {
  static const std::string text = [] {
    const char* given = std::getenv("R7M_PG_CONNECT");
    if (!given || !*given) throw std::runtime_error("R7M_PG_CONNECT is not set");
    return std::string(given);
  }();
  return text;
}

std::map<std::string, std::string> ConnectKeys() {
  std::map<std::string, std::string> keys;
  for (const auto& part : Split(BaseConnect(), ';')) {
    const size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    std::string key = part.substr(0, eq);
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    keys[key] = part.substr(eq + 1);
  }
  return keys;
}

std::string ConnectOf(const std::string& db) {
  static const std::regex database("Database=[^;]*", std::regex::icase);
  return std::regex_replace(BaseConnect(), database, "Database=" + db);
}

std::string PgDsnOf(const std::string& db) {
  return "ConnectString={" + ConnectOf(db) +
         "};DBMS Name=PostgreSQL;DBMS Version=15;UserName=admin;UserID=" +
         std::to_string(Scenario::kUserId) + ";LANGUAGE=chs";
}

// psql finds the server in the environment, so no secret is on a command line.
void SetPsqlEnvironment() {
  auto keys = ConnectKeys();
  ::setenv("PGHOST", keys["server"].c_str(), 1);
  if (!keys["port"].empty()) ::setenv("PGPORT", keys["port"].c_str(), 1);
  ::setenv("PGUSER", keys["uid"].c_str(), 1);
  ::setenv("PGPASSWORD", keys["pwd"].c_str(), 1);
}

std::string AdminDb() { return ConnectKeys()["database"]; }

std::vector<std::string> PsqlCommand(const std::string& db) {
  return {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db};
}

// Runs `sql` on `db` with psql; the rows unaligned, "|" between columns, "\n" between rows.
std::string Psql(const std::string& db, const std::string& sql) {
  const std::string file = ScratchDir() + "/query.sql";
  std::ofstream(file) << sql << "\n";
  std::vector<std::string> cmd = PsqlCommand(db);
  cmd.insert(cmd.end(), {"-A", "-t", "-f", file});
  ProgramResult p = RunProgram(cmd);
  if (p.exit_code != 0) throw std::runtime_error("psql on " + db + ": " + p.err);
  while (!p.out.empty() && (p.out.back() == '\n' || p.out.back() == '\r')) p.out.pop_back();
  return p.out;
}

// The first column of every row, joined by "," (as QueryNative gives on SQLite).
std::string PsqlList(const std::string& db, const std::string& sql) {
  std::string rows = Psql(db, sql);
  std::replace(rows.begin(), rows.end(), '\n', ',');
  return rows;
}

// Dropping waits for the database's sessions to end (the server stops autovacuum's by
// itself); a session of ours still running a stopped run's statement is ended first.
void DropDb(const std::string& db) {
  for (int attempt = 0;; ++attempt) {
    try {
      Psql(AdminDb(), "DROP DATABASE IF EXISTS " + db);
      return;
    } catch (const std::runtime_error&) {
      if (attempt == 3) throw;
      Psql(AdminDb(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                          db + "' AND usename = current_user AND pid <> pg_backend_pid()");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
}

void CreateDb(const std::string& db, const std::string& from) {
  Psql(AdminDb(),
       "CREATE DATABASE " + db + (from.empty() ? "" : " TEMPLATE " + from + " STRATEGY FILE_COPY"));
}

// ---- the server's processor time --------------------------------------------------

// utime, stime, cutime, cstime and the parent of a process, in clock ticks; empty when
// the process is gone.
std::vector<long long> ProcStat(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return {};
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  std::string item;
  while (fields >> item) f.push_back(item);
  // Fields from the state on: state(3) ppid(4) ... utime(14) stime(15) cutime(16) cstime(17).
  if (f.size() < 15) return {};
  return {std::stoll(f[11]), std::stoll(f[12]), std::stoll(f[13]), std::stoll(f[14]),
          std::stoll(f[1])};
}

int PostmasterPid() {
  static const int pid = [] {
    try {
      // Every process the server shows is a child of the postmaster; the background
      // ones (the checkpointer, the writers) live as long as it does.
      std::map<long long, int> parents;
      for (const auto& child : Split(PsqlList(AdminDb(), "SELECT pid FROM pg_stat_activity"), ','))
        if (auto stat = ProcStat(child); !stat.empty()) ++parents[stat[4]];
      auto best =
          std::max_element(parents.begin(), parents.end(),
                           [](const auto& x, const auto& y) { return x.second < y.second; });
      return best == parents.end() || best->first <= 1 ? -1 : static_cast<int>(best->first);
    } catch (const std::exception&) {
      return -1;
    }
  }();
  return pid;
}

// The processor time of the whole server so far (ms); negative when it cannot be read
// (a server on another machine).
double ServerCpuMs() {
  const int postmaster = PostmasterPid();
  if (postmaster <= 0) return -1;
  auto own = ProcStat(std::to_string(postmaster));
  if (own.empty()) return -1;
  long long ticks = own[0] + own[1] + own[2] + own[3];
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    auto s = ProcStat(name);
    if (!s.empty() && s[4] == postmaster) ticks += s[0] + s[1];
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ---- the library's side -------------------------------------------------------------

const Engine& PgEngine() {
  static const Engine engine = {
      [](const std::string& db, const std::string& sql) { return PsqlList(db, sql); },
      [](const std::string& db) { return PgDsnOf(db); },
      [](int step, int count) {
        return "SELECT FItemID FROM (SELECT FItemID, row_number() OVER (ORDER BY FItemID) - 1 "
               "AS n FROM t_ICItem) AS x WHERE n % " +
               std::to_string(step) + " = 0 ORDER BY FItemID LIMIT " + std::to_string(count);
      },
      [](const std::string& expr) {
        return "round(coalesce(sum(" + expr + "), 0)::numeric, 4)::text";
      },
      [](const std::string& expr, const std::string& sep, const std::string& from,
         const std::string& order) {
        return "SELECT string_agg((" + expr + ")::text, '" + sep + "' ORDER BY " + order +
               ") FROM " + from;
      }};
  return engine;
}

// ---- the floor ------------------------------------------------------------------------

// A per-call floor: the statements above the "-- call" line are prepared once; the
// lines below run once per call with the call's values as psql variables. Every
// PREPARE, EXECUTE, BEGIN and COMMIT (with what "\;" joins to it) is one timed round trip.
struct PerCallScript {
  std::string prepare;
  std::string call;
  int prepare_statements = 0;
  int call_statements = 0;
};

PerCallScript ParsePerCall(const std::string& text) {
  PerCallScript s;
  const std::string marker = "\n-- call\n";
  const size_t at = text.find(marker);
  if (at == std::string::npos) throw std::runtime_error("a per-call floor needs a -- call line");
  s.prepare = text.substr(0, at + 1);
  s.call = text.substr(at + marker.size());
  for (const auto& line : Split(s.prepare, '\n'))
    s.prepare_statements += line.rfind("PREPARE", 0) == 0;
  // One timing line per message: a line that begins a statement (statements joined by
  // "\;" on one line go together).
  for (const auto& line : Split(s.call, '\n'))
    s.call_statements += line.rfind("EXECUTE", 0) == 0 || line.rfind("BEGIN", 0) == 0 ||
                         line.rfind("COMMIT", 0) == 0;
  return s;
}

// The same script with every statement written out where it runs, as a script without
// PREPARE would have it: "EXECUTE name(a, b)" becomes the prepared text with $1, $2
// replaced by a, b, on one line, and the server parses and plans it at every call.
PerCallScript InlinePrepared(const PerCallScript& prepared) {
  std::map<std::string, std::string> bodies;
  const std::string p = "\n" + prepared.prepare;
  for (size_t at = p.find("\nPREPARE "); at != std::string::npos; at = p.find("\nPREPARE ", at)) {
    ++at;
    const size_t open = p.find('(', at);
    const size_t as = p.find(" AS", open);
    const size_t end = p.find(";\n", as);
    if (open == std::string::npos || as == std::string::npos || end == std::string::npos)
      throw std::runtime_error("a PREPARE the text form cannot read");
    std::string body;
    for (char c : p.substr(as + 3, end - as - 3)) {
      if (c == '\n' || c == ' ') {
        if (!body.empty() && body.back() != ' ') body += ' ';
      } else {
        body += c;
      }
    }
    while (!body.empty() && body.front() == ' ') body.erase(0, 1);
    bodies[p.substr(at + 8, open - at - 8)] = body;
    at = end;
  }
  PerCallScript s;
  s.call = prepared.call;
  for (size_t at = s.call.find("EXECUTE "); at != std::string::npos;
       at = s.call.find("EXECUTE ", at)) {
    const size_t open = s.call.find('(', at);
    const size_t close = s.call.find(')', open);
    auto body = bodies.find(s.call.substr(at + 8, open - at - 8));
    if (open == std::string::npos || close == std::string::npos || body == bodies.end())
      throw std::runtime_error("an EXECUTE the text form cannot read");
    std::vector<std::string> args;
    for (std::string& a : Split(s.call.substr(open + 1, close - open - 1), ',')) {
      while (!a.empty() && a.front() == ' ') a.erase(0, 1);
      args.push_back(a);
    }
    std::string text = body->second;
    // $10 before $1: replace the higher numbers first.
    for (size_t n = args.size(); n >= 1; --n) {
      const std::string marker = "$" + std::to_string(n);
      for (size_t m = text.find(marker); m != std::string::npos;
           m = text.find(marker, m + args[n - 1].size()))
        text.replace(m, marker.size(), args[n - 1]);
    }
    s.call.replace(at, close + 1 - at, text);
    at += text.size();
  }
  for (const auto& line : Split(s.call, '\n'))
    for (const char* first : {"BEGIN", "COMMIT", "SELECT", "INSERT", "UPDATE", "DELETE"})
      s.call_statements += line.rfind(first, 0) == 0;
  return s;
}

std::vector<double> TimingLines(const std::string& out) {
  std::vector<double> ms;
  for (const auto& line : Split(out, '\n'))
    if (line.rfind("Time: ", 0) == 0) ms.push_back(std::stod(line.substr(6)));
  return ms;
}

RunTiming RunPgFloorOp(const OpDef& given, const std::string& db, const std::string& floor_dir,
                       int64_t* psql_rss_kb) {
  const OpDef op_def = AsRun(given);
  const std::string text = FloorScript(op_def, floor_dir);
  const std::string file = ScratchDir() + "/floor.sql";
  RunTiming t;
  std::vector<std::string> cmd = PsqlCommand(db);
  if (op_def.calls <= 1) {
    Values v = BulkValues(PgEngine(), db);
    v["CopiesFile"] = ScratchDir() + "/copies.sql";
    std::ofstream(file) << Fill(text, v);
    cmd.insert(cmd.end(), {"-o", "/dev/null", "-f", file});
    ProgramResult p = RunProgram(cmd);
    if (p.exit_code != 0) throw std::runtime_error("floor of " + op_def.key + ": " + p.err);
    t.wall_ms = p.wall_ms;
    t.cpu_ms = p.user_ms + p.system_ms;
    *psql_rss_kb = p.max_rss_kb;
    return t;
  }

  const PerCallScript s =
      op_def.floor_as_text ? InlinePrepared(ParsePerCall(text)) : ParsePerCall(text);
  const BuilderData ids = ReadBuilderData(PgEngine(), db, op_def.calls);
  std::ostringstream script;
  script << "\\timing on\n" << s.prepare;
  for (int i = 0; i < op_def.calls; ++i) {
    const Values v = CallValues(op_def, ids, i);
    for (const auto& [name, value] : v) script << "\\set " << name << " '" << value << "'\n";
    script << s.call;
  }
  std::ofstream(file) << script.str();
  cmd.insert(cmd.end(), {"-o", "/dev/null", "-f", file});
  ProgramResult p = RunProgram(cmd);
  if (p.exit_code != 0) throw std::runtime_error("floor of " + op_def.key + ": " + p.err);
  const std::vector<double> ms = TimingLines(p.out);
  const size_t expected =
      static_cast<size_t>(s.prepare_statements) +
      static_cast<size_t>(op_def.calls) * static_cast<size_t>(s.call_statements);
  if (ms.size() != expected)
    throw std::runtime_error("floor of " + op_def.key + ": " + std::to_string(ms.size()) +
                             " timings for " + std::to_string(expected) + " statements");
  std::vector<double> each;
  size_t at = 0;
  for (int i = 0; i < op_def.calls; ++i) {
    double call_ms = 0;
    // The first call carries the preparing, as the library's first call its translating.
    const size_t n = static_cast<size_t>(s.call_statements) +
                     (i == 0 ? static_cast<size_t>(s.prepare_statements) : 0);
    for (size_t j = 0; j < n; ++j) call_ms += ms[at++];
    (i == 0 ? t.first_call_ms : each.emplace_back()) = call_ms;
    t.wall_ms += call_ms;
  }
  t.per_call_ms = Median(each);
  t.cpu_ms = p.user_ms + p.system_ms;
  *psql_rss_kb = p.max_rss_kb;
  return t;
}

// ---- commands -------------------------------------------------------------------------

int Generate(const Args& a) {
  suite::setup::SampleOptions options;
  options.item_count = std::stoi(a.Get("items"));
  Stopwatch watch;
  suite::setup::SampleSummary summary =
      suite::setup::CreateSampleAccountSet(ConnectOf(a.Get("db")), options);
  json tables = json::object();
  for (const auto& [table, rows] : summary.rows) tables[table] = rows;
  std::cout << json{{"seconds", watch.WallMs() / 1000},
                    {"cpu_seconds", watch.CpuMs() / 1000},
                    {"rows", summary.TotalRows()},
                    {"tables", tables},
                    {"rss_kb", PeakRssKb()}}
                   .dump()
            << std::endl;
  return 0;
}

int Prepare(const Args& a) {
  r7m::CMStdCostPublic service;
  if (!service.MakeStdCostEffectRequest(PgDsnOf(a.Get("db")), MakePara()))
    throw std::runtime_error("no item qualified for the requisition");
  std::cout << json{{"prepared", true}}.dump() << std::endl;
  return 0;
}

// The library's batches on PostgreSQL: how many, how many statements the engine ran, the
// time in the data layer, the slowest ones. Works on the database it is given (a copy).
int Trace(const Args& a) {
  const OpDef* op_def = &RequireOp(a.Get("op"));
  std::vector<std::pair<double, std::string>> batches;
  size_t statements = 0;
  rt::data::SetTraceSink([&](const rt::data::TraceEvent& e) {
    std::string head = e.sent.substr(0, 100);
    for (char& c : head)
      if (c == '\r' || c == '\n') c = ' ';
    statements += e.ran.size();
    batches.emplace_back(e.elapsed.count() / 1000.0,
                         std::to_string(e.ran.size()) + " stmts  " + head);
  });
  RunTiming t = RunLibraryOp(PgEngine(), *op_def, a.Get("db"));
  rt::data::SetTraceSink(nullptr);
  double in_batches = 0;
  for (const auto& b : batches) in_batches += b.first;
  std::printf(
      "operation %.3f ms (per call %.3f ms); %zu batches, %zu statements, %.3f ms in the "
      "data layer\n",
      t.wall_ms, t.per_call_ms, batches.size(), statements, in_batches);
  std::sort(batches.begin(), batches.end(),
            [](const auto& x, const auto& y) { return x.first > y.first; });
  const size_t shown = std::min<size_t>(batches.size(), std::stoul(a.Get("top", "15")));
  for (size_t i = 0; i < shown; ++i)
    std::printf("%9.3f ms  %s\n", batches[i].first, batches[i].second.c_str());
  return 0;
}

int Child(const Args& a) {
  const OpDef* op_def = &RequireOp(a.Get("op"));
  const std::string db = a.Get("db");
  const std::string mode = a.Get("mode");
  int64_t psql_rss_kb = 0;
  RunTiming t = mode == "lib"     ? RunLibraryOp(PgEngine(), *op_def, db)
                : mode == "floor" ? RunPgFloorOp(*op_def, db, a.Get("floor-dir"), &psql_rss_kb)
                                  : throw std::runtime_error("--mode is lib or floor");
  PrintRun(t, {{"psql_rss_kb", psql_rss_kb}});
  return 0;
}

json MeasureOnce(const OpDef& op, const std::string& mode, const std::string& base,
                 const std::string& floor_dir, double limit_s) {
  std::string target = base;
  if (op.writes) {
    target = "r7mb_run";
    DropDb(target);
    CreateDb(target, base);
    ::sync();  // the copy's files reach the disk now, not during the run
  }
  const double server_before = ServerCpuMs();
  bool timed_out = false;
  ChildResult r = RunChild(
      {"pg-child", "--op", op.key, "--mode", mode, "--db", target, "--floor-dir", floor_dir},
      limit_s, &timed_out);
  // The backends of the run see their client go and exit; give them the moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const double server_after = ServerCpuMs();
  if (timed_out) {
    // What is known: it took longer than the limit. Dropping the copy stops the server's
    // side of it.
    if (op.writes) DropDb(target);
    const double ms = limit_s * 1000;
    return {{"wall_ms", ms},
            {"cpu_ms", r.user_ms + r.system_ms},
            {"first_call_ms", ms},
            {"per_call_ms", ms},
            {"max_rss_kb", r.max_rss_kb},
            {"server_cpu_ms", server_before < 0 ? -1.0 : server_after - server_before},
            {"digest", "stopped after the time limit"},
            {"timed_out", true}};
  }
  if (r.exit_code != 0 || r.output.is_null())
    throw std::runtime_error(op.key + " (" + mode + ", PostgreSQL) failed: " + r.error);
  json out = r.output;
  // The floor's client is psql, not the program that started it.
  out["max_rss_kb"] = mode == "lib" ? r.max_rss_kb : out["psql_rss_kb"].get<int64_t>();
  out["server_cpu_ms"] = server_before < 0 ? -1.0 : server_after - server_before;
  out["digest"] = Digest(PgEngine(), op, target);
  if (op.writes) DropDb(target);
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The SQLite report's tables, named for PostgreSQL, and the server's processor time.
std::string PgMarkdown(const json& report) {
  std::string md = Markdown(report);
  const std::string sqlite_version = report["machine_start"]["sqlite_version"].get<std::string>();
  ReplaceAll(md, "SQLite " + sqlite_version,
             "PostgreSQL " + report["server_version"].get<std::string>() +
                 " (private cluster on the same machine, fsync off) through ODBC (psqlODBC)");
  ReplaceAll(md, "### SQLite, ", "### PostgreSQL, ");
  // A report put together from runs of several invocations says how often each size ran.
  if (report.contains("repeats_by_size")) {
    std::string other;
    for (const auto& [items, n] : report["repeats_by_size"].items()) {
      if (n.get<int>() == report["repeats"].get<int>()) continue;
      other += (other.empty() ? "" : ", ") + Thousands(std::stoll(items)) +
               " items: " + std::to_string(n.get<int>()) + (n.get<int>() == 1 ? " run" : " runs");
    }
    const std::string median =
        "Median of " + std::to_string(report["repeats"].get<int>()) + " runs";
    if (!other.empty()) ReplaceAll(md, median + ";", median + " (" + other + ");");
  }
  ReplaceAll(md, "| File (MB) |", "| Database (MB) |");
  md += "### PostgreSQL server processor time\n\n";
  md +=
      "The server's processor time during a run (all of the cluster's processes, read from "
      "/proc; 10 ms ticks), per call for the per-call operations. It is not in the client CPU "
      "columns above.\n\n";
  md += "| Items | Operation | Library: server CPU (ms) | Floor: server CPU (ms) | Ratio |\n";
  md += "|---:|---|---:|---:|---:|\n";
  for (const auto& s : report["sizes"]) {
    for (const auto& o : s["operations"]) {
      const double l = o["lib"].value("server_cpu_ms", -1.0);
      const double f = o["floor"].value("server_cpu_ms", -1.0);
      if (l < 0 || f < 0) continue;
      md += "| " + Thousands(s["items"].get<int64_t>()) + " | " + o["name"].get<std::string>() +
            " | " + Format(l >= 10 ? "%.0f" : "%.2f", l) + " | " +
            Format(f >= 10 ? "%.0f" : "%.2f", f) + " | " +
            (f > 0 ? Format("%.2f", l / f) : std::string("-")) + " |\n";
    }
  }
  md += "\n";
  return md;
}

int Suite(const Args& a) {
  SetPsqlEnvironment();
  const std::string work = a.Get("work");
  const std::string floor_dir = fs::absolute(a.Get("floor-dir")).string();
  const int repeats = std::stoi(a.Get("repeats", "3"));
  const double limit_s = std::stod(a.Get("limit", "120"));
  fs::create_directories(work);
  std::vector<const OpDef*> ops;
  for (const auto& key : Split(a.Get("ops", "all"), ',')) {
    if (key == "all") {
      // Only the operations that have a floor written for PostgreSQL (the floor that
      // binds values is a native SQLite program).
      for (const auto& op : AllOps()) {
        const std::string first = op.floor_sql.substr(0, op.floor_sql.find('+'));
        if (fs::exists(floor_dir + "/" + first)) ops.push_back(&op);
      }
    } else if (const OpDef* op = FindOp(key)) {
      ops.push_back(op);
    } else {
      throw std::runtime_error("unknown operation " + key);
    }
  }
  json report = {{"machine_start", ToJson(DescribeMachine())},
                 {"repeats", repeats},
                 {"engine", "postgresql"},
                 {"server_version", Psql(AdminDb(), "SHOW server_version")},
                 {"server_cpu_readable", ServerCpuMs() >= 0}};
  json sizes = json::array();
  for (const std::string& size_text : Split(a.Get("sizes"), ',')) {
    const int items = std::stoi(size_text);
    json size = {{"items", items}};
    const std::string plain = "r7mb_items_" + size_text;
    const std::string requisition = plain + "_req";
    const std::string generation_file = work + "/pg_items_" + size_text + ".json";
    const bool exists =
        Psql(AdminDb(), "SELECT count(*) FROM pg_database WHERE datname = '" + plain + "'") == "1";
    std::fprintf(stderr, "[PostgreSQL, %d items] generating...\n", items);
    if (a.Has("reuse") && exists && fs::exists(generation_file)) {
      size["generation"] = json::parse(ReadText(generation_file));
      size["generation"]["reused"] = true;
    } else {
      DropDb(plain);
      CreateDb(plain, "");
      const double server_before = ServerCpuMs();
      ChildResult g = RunChild({"pg-generate", "--items", size_text, "--db", plain});
      if (g.exit_code != 0) throw std::runtime_error("generation failed: " + g.error);
      size["generation"] = g.output;
      size["generation"]["max_rss_kb"] = g.max_rss_kb;
      if (server_before >= 0)
        size["generation"]["server_cpu_seconds"] = (ServerCpuMs() - server_before) / 1000;
      std::ofstream(generation_file) << size["generation"].dump();
    }
    // Statistics as a database in use has them; copies made from the template keep them.
    Stopwatch analyze;
    Psql(plain, "VACUUM ANALYZE");
    size["generation"]["analyze_seconds"] = analyze.WallMs() / 1000;
    size["generation"]["bytes"] =
        std::stoll(Psql(AdminDb(), "SELECT pg_database_size('" + plain + "')"));
    std::fprintf(stderr, "[PostgreSQL, %d items] %.1f s, %lld rows\n", items,
                 size["generation"]["seconds"].get<double>(),
                 static_cast<long long>(size["generation"]["rows"].get<int64_t>()));
    bool need_requisition = false;
    for (const auto* op : ops) need_requisition |= op->base == Base::kRequisition;
    if (need_requisition) {
      DropDb(requisition);
      CreateDb(requisition, plain);
      // The floor makes the requisition: the library's MakeStdCostEffectRequest leaves the
      // same data (the digests say so) but can take the planner's quadratic path on
      // PostgreSQL (see docs/performance.md).
      int64_t ignored_rss = 0;
      RunPgFloorOp(*FindOp("make-effect-request"), requisition, floor_dir, &ignored_rss);
      Psql(requisition, "VACUUM ANALYZE");
    }
    json results = json::array();
    for (const auto* op : ops) {
      const std::string& base = op->base == Base::kRequisition ? requisition : plain;
      json runs = {{"lib", json::array()}, {"floor", json::array()}};
      std::map<std::string, bool> stopped;
      for (int r = 0; r < repeats; ++r) {
        for (const char* mode : r % 2 ? std::vector<const char*>{"floor", "lib"}
                                      : std::vector<const char*>{"lib", "floor"}) {
          // A side that ran past the limit once is not run again.
          if (stopped[mode]) continue;
          runs[mode].push_back(MeasureOnce(*op, mode, base, floor_dir, limit_s));
          stopped[mode] = runs[mode].back().value("timed_out", false);
        }
      }
      json entry = Summarise(*op, runs);
      for (const char* side : {"lib", "floor"}) {
        if (!stopped[side]) continue;
        entry[side]["timed_out"] = true;
        // A stopped run left nothing to compare.
        entry["same_result"] = false;
        entry["name"] = entry["name"].get<std::string>() + " (" +
                        (std::string(side) == "lib" ? "library" : "floor") + " stopped after " +
                        Format("%.0f", limit_s) + " s: a lower bound)";
      }
      for (const char* side : {"lib", "floor"}) {
        std::vector<double> server;
        for (const auto& run : runs[side])
          server.push_back(run["server_cpu_ms"].get<double>() / op->calls);
        entry[side]["server_cpu_ms"] = Median(server);
      }
      std::fprintf(stderr,
                   "[PostgreSQL, %d items] %-38s lib %10.2f ms  floor %10.2f ms  ratio %6.2f %s\n",
                   items, op->name.c_str(), entry["lib"]["time_ms"].get<double>(),
                   entry["floor"]["time_ms"].get<double>(), entry["ratio"].get<double>(),
                   entry["same_result"].get<bool>() ? "" : "RESULTS DIFFER");
      results.push_back(entry);
    }
    size["operations"] = results;
    sizes.push_back(size);
    if (!a.Has("keep")) DropDb(requisition);
  }
  report["sizes"] = sizes;
  report["machine_end"] = ToJson(DescribeMachine());
  std::ofstream(a.Get("json")) << report.dump(1) << std::endl;
  const std::string md = PgMarkdown(report);
  std::ofstream(a.Get("markdown")) << md;
  std::cout << md;
  return 0;
}

}  // namespace

int PgMain(const std::string& command, int argc, char** argv) {
  const Args a = ParseArgs(argc, argv, 0);
  int rc = 2;
  if (command == "pg-suite") {
    rc = Suite(a);
  } else if (command == "pg-render") {
    const json report = json::parse(ReadText(a.Get("json")));
    std::ofstream(a.Get("markdown")) << PgMarkdown(report);
    rc = 0;
  } else {
    SetPsqlEnvironment();
    if (command == "pg-generate")
      rc = Generate(a);
    else if (command == "pg-prepare")
      rc = Prepare(a);
    else if (command == "pg-child")
      rc = Child(a);
    else if (command == "pg-trace")
      rc = Trace(a);
    else
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
  }
  return rc;
}

}  // namespace bench
