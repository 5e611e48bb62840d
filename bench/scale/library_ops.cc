// The operations through the library, as the suite's middle tier calls them.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scale/harness.h"
#include "bench/scale/ops.h"
#include "runtime/com/registry.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/period/c_periodic.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/toolkit/command_builder.h"

namespace bench {
namespace {

using rt::Variant;
using DictionaryPtr = std::shared_ptr<rt::lumo::Dictionary>;

}  // namespace

// Gathers, before any timing, what the builder operations need. This is an id base 1000 above the
// largest t_Item id, the smallest unit id, and `calls` existing t_ICItem ids picked every `step`
// rows by the engine's spread query.
BuilderData ReadBuilderData(const Engine& engine, const std::string& db, int calls) {
  BuilderData data;
  data.next_id = std::stoi(engine.query(db, "SELECT max(FItemID) + 1000 FROM t_Item"));
  data.unit = std::stoi(engine.query(db, "SELECT min(FMeasureUnitID) FROM t_MeasureUnit"));
  const int count = std::stoi(engine.query(db, "SELECT count(*) FROM t_ICItem"));
  // For example, 10000 items and 400 calls give a step of 25; with more calls than items, the step
  // stays 1.
  const int step = std::max(1, count / calls);
  // When the spread query gives fewer ids than calls, the list is padded with copies of the first
  // id, so UpdateItem can index any call number below `calls`.
  for (const auto& id : Split(engine.query(db, engine.spread_items(step, calls)), ','))
    data.existing.push_back(std::stoi(id));
  while (static_cast<int>(data.existing.size()) < calls) data.existing.push_back(data.existing[0]);
  return data;
}

// The fields of an item record as a client's item form describes them.
static void DescribeItem(r7m::CommandBuilder& b) {
  const Variant missing = Variant::Missing();
  b.DescribField("FItemID", 3, 0, true, missing, missing, "", 0, true, "", 1);
  b.DescribField("FNumber", 202, 80, true, missing, missing, "", 1, false, "", 2);
  b.DescribField("FName", 202, 255, false, missing, Variant(""), "", 0, false, "", 3);
  b.DescribField("FUnitID", 3, 0, false, missing, missing, "", 0, false,
                 "t_MeasureUnit.FMeasureUnitID", 4);
  b.DescribField("FErpclsID", 3, 0, true, missing, Variant(int32_t{1}), "1,2,3", 0, false, "", 5);
  b.DescribField("FPlanPrice", 131, 23, false, missing, missing, "", 0, false, "", 6);
  b.DescribField("FPriceDecimal", 3, 0, false, missing, Variant(int32_t{2}), "0-6", 0, false, "",
                 7);
}

void InsertItem(const std::string& dsn, const BuilderData& data, int i) {
  r7m::CommandBuilder b;
  b.InitClassDataEnv(dsn);
  // Call i writes id next_id + i, so the calls of one run never reuse an id. FErpclsID cycles
  // through 1, 2 and 3; for example, i = 4 gives 2.
  const int32_t id = data.next_id + i;
  b.Create("t_ICItem", Dict({{"FItemID", Variant(id)},
                             {"FNumber", Variant("BENCH." + std::to_string(id))},
                             {"FName", Variant("benchmark item " + std::to_string(i))},
                             {"FUnitID", Variant(data.unit)},
                             {"FErpclsID", Variant(int32_t{1 + i % 3})},
                             {"FPlanPrice", Variant("12.3456")},
                             {"FPriceDecimal", Variant(int32_t{2})}}));
  DescribeItem(b);
  // A false return is treated as a failed call, and the exception ends the whole timed run.
  if (!b.ExecInsert()) throw std::runtime_error("the builder wrote nothing");
}

void UpdateItem(const std::string& dsn, const BuilderData& data, int i) {
  r7m::CommandBuilder b;
  b.InitClassDataEnv(dsn);
  b.Create("t_ICItem", Dict({{"FPlanPrice", Variant(std::to_string(100 + i) + ".25")},
                             {"FName", Variant("renamed item " + std::to_string(i))}}));
  DescribeItem(b);
  // Call i updates the i-th spread id; the padded list holds at least `calls` entries.
  auto filter = Dict({{"FItemID", Variant(data.existing[static_cast<size_t>(i)])}});
  if (!b.ExecUpdate(filter)) throw std::runtime_error("the builder wrote nothing");
}

// Times `calls` calls of `call`, the first one apart.
RunTiming TimeCalls(int calls, const std::function<void(int)>& call) {
  // The first call's time goes to first_call_ms and stays out of the median, while wall_ms and
  // cpu_ms cover every call. With a single call, `each` stays empty and per_call_ms is 0.
  RunTiming t;
  std::vector<double> each;
  Stopwatch all;
  for (int i = 0; i < calls; ++i) {
    Stopwatch one;
    call(i);
    (i == 0 ? t.first_call_ms : each.emplace_back()) = one.WallMs();
  }
  t.wall_ms = all.WallMs();
  t.cpu_ms = all.CpuMs();
  t.per_call_ms = Median(each);
  return t;
}

RunTiming RunLibraryOp(const Engine& engine, const OpDef& given, const std::string& db) {
  const OpDef op_def = AsRun(given);
  // The suite's components are a plug-in loaded on first use; a running middle tier
  // has it loaded, so loading it is not part of any operation's time.
  for (const char* progid : {"ZephBase.SystemProfile", "R7MBillCodeRule.clsBillCodeRule",
                             "R7MSTDCostRpt.CUpdateData", "Almanac.clsAlmanac"})
    rt::CreateObject(progid).reset();

  // CallKey selects the operation, and keys with no branch below raise.
  const std::string dsn = engine.dsn(db);
  const std::string k = CallKey(op_def);
  std::string adjustment_bills;
  BuilderData builder_data;
  // The adjustment bill ids and builder data are read before any Stopwatch starts, so these
  // queries stay outside the measured time.
  if (k == "apply-open" || k == "apply-closed")
    adjustment_bills = engine.query(db, "SELECT FInterID FROM ICPlanAdjPrice ORDER BY FInterID");
  if (k == "builder-insert" || k == "builder-update")
    builder_data = ReadBuilderData(engine, db, op_def.calls);

  RunTiming t;
  // Each per-call branch builds a fresh service or builder inside the lambda, so object
  // construction counts in every call's time.
  if (op_def.calls > 1) {
    if (k == "get-system-profile") {
      t = TimeCalls(op_def.calls, [&](int) {
        r7m::CMStdCostPublic service;
        // The profile value is compared with "2011", so a database with another current year fails
        // the run.
        if (service.GetSystemProfile(dsn, "IC", "CurrentYear").ToString() != "2011")
          throw std::runtime_error("unexpected profile value");
      });
    } else if (k == "check-eop") {
      t = TimeCalls(op_def.calls, [&](int) {
        r7m::CPeriodic periodic;
        periodic.CheckIsEoPCostVarClosing(dsn);
      });
    } else if (k == "builder-insert") {
      t = TimeCalls(op_def.calls, [&](int i) { InsertItem(dsn, builder_data, i); });
    } else if (k == "builder-update") {
      t = TimeCalls(op_def.calls, [&](int i) { UpdateItem(dsn, builder_data, i); });
    } else {
      throw std::runtime_error("no library form of " + k);
    }
    return t;
  }

  // Single-call operations are timed as one block, and the construction of the service object
  // falls inside it.
  Stopwatch watch;
  if (k == "update-ic-profile") {
    r7m::CMStdCostPublic service;
    service.UpdateICSystemProfile(dsn);
  } else if (k == "start-std-cost") {
    r7m::CMStdCostPublic service;
    const std::string refusal = service.StartStdCost(dsn);
    if (!refusal.empty()) throw std::runtime_error("StartStdCost refused: " + refusal);
  } else if (k == "make-effect-request") {
    r7m::CMStdCostPublic service;
    if (!service.MakeStdCostEffectRequest(dsn, MakePara()))
      throw std::runtime_error("no item qualified for the requisition");
  } else if (k == "apply-open" || k == "apply-closed") {
    r7m::CMStdCostPublic service;
    // The flag is 1 for apply-closed and 0 for apply-open, and both use the bill ids read before
    // timing.
    service.UpdateEffectRequestData(dsn, ApplyPara(k == "apply-closed" ? 1 : 0, adjustment_bills));
  } else if (IsClosePeriod(k)) {
    r7m::CPeriodic periodic;
    periodic.ClosePeriod(dsn);
  } else {
    throw std::runtime_error("no library form of " + k);
  }
  t.wall_ms = watch.WallMs();
  t.cpu_ms = watch.CpuMs();
  return t;
}

// Removing the target and its companions first leaves no file from an earlier copy beside the new
// one before the requisition is made on it.
void MakeRequisitionBase(const std::string& plain_path, const std::string& requisition_path) {
  RemoveDatabase(requisition_path);
  CopyFile(plain_path, requisition_path);
  r7m::CMStdCostPublic service;
  if (!service.MakeStdCostEffectRequest(DsnOf(requisition_path), MakePara()))
    throw std::runtime_error("no item qualified for the requisition");
  // One file again, so that copies of it carry everything.
  void* db = OpenNative(requisition_path);
  ExecNative(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  CloseNative(db);
}

}  // namespace bench
