// scale_bench: the library against the engine itself on sample account sets of
// growing size. See docs/performance.md for the method; bench/run.sh runs it all.
//
//   scale_bench suite --sizes 1000,50000,300000 --work DIR --floor-dir DIR
//                     [--repeats N] [--ops KEY,...] [--reuse] --json FILE --markdown FILE
//   scale_bench generate --items N --out FILE [--seed S]
//   scale_bench prepare --plain FILE --requisition FILE
//   scale_bench child --op KEY --mode lib|floor --db FILE --floor-dir DIR
//   scale_bench trace --op KEY --db FILE [--full]   (the library's batches, with their times)
//   scale_bench replay --op KEY --db FILE [--top N]  (the library's SQL replayed on SQLite)
//   scale_bench floor-trace --op KEY --db FILE       (the floor's statements, with their times)
//   scale_bench render --json FILE --markdown FILE  (the tables again from a suite's JSON)
//   scale_bench ops                           (the operation keys)
//   scale_bench pg-suite|pg-generate|pg-prepare|pg-child|pg-render ...  (PostgreSQL: pg_ops.h)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scale/harness.h"
#include "bench/scale/ops.h"
#include "bench/scale/pg_ops.h"
#include "bench/scale/report.h"
#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "suite/setup/sample_generator.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void Checkpoint(const std::string& path) {
  void* db = OpenNative(path);
  ExecNative(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  CloseNative(db);
}

int Generate(const Args& a) {
  const std::string out = a.Get("out");
  RemoveDatabase(out);
  suite::setup::SampleOptions options;
  options.item_count = std::stoi(a.Get("items"));
  if (a.Has("seed")) options.seed = std::stoull(a.Get("seed"));
  Stopwatch watch;
  suite::setup::SampleSummary summary =
      suite::setup::CreateSampleAccountSet(ConnectStringOf(out), options);
  const double seconds = watch.WallMs() / 1000;
  Checkpoint(out);
  json tables = json::object();
  for (const auto& [table, rows] : summary.rows) tables[table] = rows;
  json result = {{"seconds", seconds},
                 {"cpu_seconds", watch.CpuMs() / 1000},
                 {"rows", summary.TotalRows()},
                 {"tables", tables},
                 {"bytes", static_cast<int64_t>(fs::file_size(out))},
                 {"rss_kb", PeakRssKb()}};
  std::cout << result.dump() << std::endl;
  return 0;
}

int Prepare(const Args& a) {
  Stopwatch watch;
  MakeRequisitionBase(a.Get("plain"), a.Get("requisition"));
  std::cout << json{{"seconds", watch.WallMs() / 1000}}.dump() << std::endl;
  return 0;
}

int Child(const Args& a) {
  const OpDef* op_def = &RequireOp(a.Get("op"));
  const std::string db = a.Get("db");
  const std::string mode = a.Get("mode");
  RunTiming t = mode == "lib"     ? RunLibraryOp(SqliteEngine(), *op_def, db)
                : mode == "floor" ? RunFloorOp(*op_def, db, a.Get("floor-dir"))
                                  : throw std::runtime_error("--mode is lib or floor");
  // The digest is read after the timing, with the peak memory already taken.
  const int64_t rss_kb = PeakRssKb();
  const std::string digest = Digest(SqliteEngine(), *op_def, db);
  PrintRun(t, {{"rss_kb", rss_kb}, {"digest", digest}});
  return 0;
}

int Trace(const Args& a) {
  const OpDef* op_def = &RequireOp(a.Get("op"));
  int batches = 0;
  double total_ms = 0;
  rt::data::SetTraceSink([&](const rt::data::TraceEvent& e) {
    ++batches;
    const double ms = e.elapsed.count() / 1000.0;
    total_ms += ms;
    std::string head = e.sent.substr(0, 100);
    for (char& c : head)
      if (c == '\r' || c == '\n') c = ' ';
    std::printf("%9.3f ms  %4zu stmts  %s\n", ms, e.ran.size(), head.c_str());
    if (a.Has("full")) {
      for (const auto& s : e.ran) std::printf("    | %s\n", s.c_str());
    }
    if (!e.error.empty()) std::printf("    error: %s\n", e.error.c_str());
  });
  RunTiming t = RunLibraryOp(SqliteEngine(), *op_def, a.Get("db"));
  std::printf("operation %.3f ms, %d batches taking %.3f ms in the data layer\n", t.wall_ms,
              batches, total_ms);
  return 0;
}

// Runs the library's operation on a copy of `db` while recording every statement the
// dialect engine handed to SQLite, then runs those statements again, on another fresh
// copy, straight on SQLite (with the provider's functions and collation): the engine's
// own time for the translated SQL, statement by statement, beside the library's time.
int Replay(const Args& a) {
  const OpDef* op_def = &RequireOp(a.Get("op"));
  const std::string base = a.Get("db");
  const std::string lib_copy = base + ".replay-lib.db";
  const std::string native_copy = base + ".replay-native.db";
  RemoveDatabase(lib_copy);
  RemoveDatabase(native_copy);
  CopyFile(base, lib_copy);
  CopyFile(base, native_copy);
  std::vector<std::string> statements;
  std::vector<double> batch_ms;
  rt::data::SetTraceSink([&](const rt::data::TraceEvent& e) {
    batch_ms.push_back(e.elapsed.count() / 1000.0);
    for (const auto& s : e.ran) statements.push_back(s);
  });
  RunTiming t = RunLibraryOp(SqliteEngine(), *op_def, lib_copy);
  rt::data::SetTraceSink(nullptr);
  double in_batches = 0;
  for (double ms : batch_ms) in_batches += ms;
  std::vector<std::pair<double, std::string>> timed = ReplayNative(native_copy, statements);
  double native_total = 0;
  for (const auto& [ms, sql] : timed) native_total += ms;
  std::sort(timed.begin(), timed.end(),
            [](const auto& x, const auto& y) { return x.first > y.first; });
  std::printf(
      "library %.2f ms (%zu batches %.2f ms); the %zu statements it ran, replayed: %.2f ms\n",
      t.wall_ms, batch_ms.size(), in_batches, statements.size(), native_total);
  const size_t shown = std::min<size_t>(timed.size(), std::stoul(a.Get("top", "15")));
  for (size_t i = 0; i < shown; ++i) {
    std::string head = timed[i].second.substr(0, 220);
    std::printf("%9.3f ms  %s\n", timed[i].first, head.c_str());
  }
  RemoveDatabase(lib_copy);
  RemoveDatabase(native_copy);
  return 0;
}

// One measured run of an operation in a child process.
json MeasureOnce(const OpDef& op, const std::string& mode, const std::string& base,
                 const std::string& work, const std::string& floor_dir) {
  std::string target = base;
  if (op.writes) {
    target = work + "/run.db";
    RemoveDatabase(target);
    CopyFile(base, target);
    // The copy and what earlier runs wrote reach the disk now, not during the run: the
    // kernel's write-back would otherwise fall into whichever run comes next.
    ::sync();
  }
  ChildResult r =
      RunChild({"child", "--op", op.key, "--mode", mode, "--db", target, "--floor-dir", floor_dir});
  if (r.exit_code != 0 || r.output.is_null())
    throw std::runtime_error(op.key + " (" + mode + ") failed: " + r.error);
  json out = r.output;
  out["max_rss_kb"] = r.max_rss_kb;
  if (op.writes) RemoveDatabase(target);
  return out;
}

int Suite(const Args& a) {
  const std::string work = a.Get("work");
  const std::string floor_dir = fs::absolute(a.Get("floor-dir")).string();
  const int repeats = std::stoi(a.Get("repeats", "3"));
  fs::create_directories(work);
  std::vector<const OpDef*> ops;
  for (const auto& key : Split(a.Get("ops", "all"))) {
    if (key == "all") {
      for (const auto& op : AllOps()) ops.push_back(&op);
    } else if (const OpDef* op = FindOp(key)) {
      ops.push_back(op);
    } else {
      throw std::runtime_error("unknown operation " + key);
    }
  }

  json report = {{"machine_start", ToJson(DescribeMachine())}, {"repeats", repeats}};
  json sizes = json::array();
  for (const std::string& size_text : Split(a.Get("sizes"))) {
    const int items = std::stoi(size_text);
    json size = {{"items", items}};
    const std::string plain = work + "/items_" + size_text + ".db";
    const std::string requisition = work + "/items_" + size_text + "_requisition.db";
    const std::string generation_file = plain + ".json";
    std::fprintf(stderr, "[%d items] generating...\n", items);
    if (a.Has("reuse") && fs::exists(plain) && fs::exists(generation_file)) {
      size["generation"] = json::parse(ReadText(generation_file));
      size["generation"]["reused"] = true;
    } else {
      ChildResult g = RunChild({"generate", "--items", size_text, "--out", plain});
      if (g.exit_code != 0) throw std::runtime_error("generation failed: " + g.error);
      size["generation"] = g.output;
      size["generation"]["max_rss_kb"] = g.max_rss_kb;
      std::ofstream(generation_file) << size["generation"].dump();
    }
    std::fprintf(stderr, "[%d items] %.1f s, %lld rows\n", items,
                 size["generation"]["seconds"].get<double>(),
                 static_cast<long long>(size["generation"]["rows"].get<int64_t>()));
    bool need_requisition = false;
    for (const auto* op : ops) need_requisition |= op->base == Base::kRequisition;
    if (need_requisition) {
      ChildResult p = RunChild({"prepare", "--plain", plain, "--requisition", requisition});
      if (p.exit_code != 0) throw std::runtime_error("preparing failed: " + p.error);
    }

    json results = json::array();
    for (const auto* op : ops) {
      const std::string& base = op->base == Base::kRequisition ? requisition : plain;
      json runs = {{"lib", json::array()}, {"floor", json::array()}};
      for (int r = 0; r < repeats; ++r) {
        // Alternating which form runs first keeps a drift of the machine's load from
        // favouring one of them.
        for (const char* mode : r % 2 ? std::vector<const char*>{"floor", "lib"}
                                      : std::vector<const char*>{"lib", "floor"}) {
          runs[mode].push_back(MeasureOnce(*op, mode, base, work, floor_dir));
        }
      }
      json entry = Summarise(*op, runs);
      std::fprintf(stderr, "[%d items] %-38s lib %10.2f ms  floor %10.2f ms  ratio %6.2f %s\n",
                   items, op->name.c_str(), entry["lib"]["time_ms"].get<double>(),
                   entry["floor"]["time_ms"].get<double>(), entry["ratio"].get<double>(),
                   entry["same_result"].get<bool>() ? "" : "RESULTS DIFFER");
      results.push_back(entry);
    }
    size["operations"] = results;
    sizes.push_back(size);
    if (!a.Has("keep")) {
      RemoveDatabase(requisition);
    }
  }
  report["sizes"] = sizes;
  report["machine_end"] = ToJson(DescribeMachine());
  std::ofstream(a.Get("json")) << report.dump(1) << std::endl;
  std::ofstream(a.Get("markdown")) << Markdown(report);
  std::cout << Markdown(report);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scale_bench suite|generate|prepare|child|trace|ops ...\n");
    return 2;
  }
  const std::string command = argv[1];
  if (command.rfind("pg-", 0) == 0) return PgMain(command, argc - 2, argv + 2);
  const Args a = ParseArgs(argc, argv, 2);
  if (command == "suite") return Suite(a);
  if (command == "generate") return Generate(a);
  if (command == "prepare") return Prepare(a);
  if (command == "child") return Child(a);
  if (command == "trace") return Trace(a);
  if (command == "replay") return Replay(a);
  if (command == "render") {
    // The tables again from a suite's JSON, after a change of the report's form.
    const json report = json::parse(ReadText(a.Get("json")));
    std::ofstream(a.Get("markdown")) << Markdown(report);
    return 0;
  }
  if (command == "floor-trace") {
    const OpDef* op_def = FindOp(a.Get("op"));
    if (!op_def) throw std::runtime_error("unknown operation " + a.Get("op"));
    TraceFloorOp(*op_def, a.Get("db"), a.Get("floor-dir", "bench/floor"));
    return 0;
  }
  if (command == "ops") {
    for (const auto& op : AllOps()) std::printf("%-20s %s\n", op.key.c_str(), op.name.c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  struct Scratch {
    ~Scratch() { bench::RemoveScratchDir(); }
  } scratch;
  try {
    return bench::Main(argc, argv);
  } catch (const rt::ComError& e) {
    std::fprintf(stderr, "error %d (%s): %s\n", e.Number(), e.Source().c_str(),
                 e.Description().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
  }
  return 1;
}
