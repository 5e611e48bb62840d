// What the dialect engine costs next to the work it hands to the engine: parsing and
// translating the largest batch the library sends (applying an effect requisition,
// every block), finding it again in the cache, and running it on a few thousand rows.
// Also the cost of a short-lived connection, as every profile read opens one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/script.h"
#include "runtime/host/transaction.h"
#include "runtime/tsql/generator.h"
#include "runtime/tsql/interpreter.h"

namespace {

// One named statement text; the included table supplies the entries.
struct Statement {
  const char* name;
  const char* text;
};

const Statement kStatements[] = {
#include "tests/tsql/library_statements.inc"
};

// Linear search by exact name; returns an empty string when no entry matches.
std::string Find(const std::string& name) {
  for (const auto& s : kStatements)
    if (name == s.name) return s.text;
  return "";
}

// Reads the whole file as bytes, so the scripts' line endings are kept as they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains `from` is not replaced again. For example, "{COSTTYPEID}" to "1" fills each placeholder
// with the cost type.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// An account set with the suite's tables and `items` items: a requisition (1001, cost
// type 2) with an entry per item, two stock bill entries per item, work in process
// and rate sets.
class AccountSet {
 public:
  // The file name joins the process id with a per-process counter, so several sets in one run get
  // different files. Schema, procedures and the per-cost-type tables (once for cost type 1 and
  // once for 2) run before any rows go in.
  explicit AccountSet(int items) {
    static int serial = 0;
    path_ =
        (std::filesystem::temp_directory_path() /
         ("r7m_tsql_bench_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".db"))
            .string();
    auto c = Open();
    const std::string dir = std::string(R7M_SOURCE_DIR) + "/suite/db/";
    rt::data::RunScript(*c, ReadFile(dir + "schema.sql"));
    rt::data::RunScript(*c, ReadFile(dir + "procedures.sql"));
    for (const char* id : {"1", "2"})
      rt::data::RunScript(*c, Replace(ReadFile(dir + "costtype_tables.sql"), "{COSTTYPEID}", id));
    // The rows go in inside one transaction that ends with SetComplete, while the run benchmark
    // ends its transaction with SetAbort.
    rt::host::RunTransactional([&] {
      auto t = Open();
      t->Execute(
          "INSERT INTO t_MeasureUnit (FMeasureUnitID, FCoefficient, FScale) VALUES (1, 1, 0)\r\n"
          "INSERT INTO StdCost_ItemStdPrice (FID, FCostTypeID) VALUES (1, 2)\r\n"
          "INSERT INTO ICStockBill (FInterID, FTranType, FDate) VALUES (1, 2, '2011-03-05')\r\n"
          "INSERT INTO OPCostHours (FID, FClassTypeID, FYear, FPeriod) VALUES (1, 1010204, 2011, "
          "3)\r\n"
          "INSERT INTO StdCost_StdRateSet (FID, FCostTypeID, FCostCenterID, FExtraRate) VALUES (1, "
          "2, 300, 0.5)\r\n"
          "INSERT INTO StdCost_StdRateSetEntry (FID, FCostItemID, FActualRateOfMachine, "
          "FActualRateOfLabor) "
          "VALUES (1, 7, 12.5, 20)");
      // One T-SQL loop makes each item's rows. Item i gets plan price 1.25 × i, standard price 1.3
      // × i, inventory type 1 + i % 2 (item 1 gets type 2, item 2 gets type 1), hours type i % 4,
      // and stock quantities 3 and 4.5. The batch therefore meets the same mix of cases at any
      // size.
      t->Execute(
          "DECLARE @i INT SET @i = 1\r\n"
          "WHILE @i <= " +
          std::to_string(items) +
          "\r\nBEGIN\r\n"
          "  INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES "
          "(@i, 1, 1.25 * @i, 2, 1)\r\n"
          "  INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice) VALUES (@i, 1.25 * @i)\r\n"
          "  INSERT INTO t_ICItemStandard (FItemID, FStandardCost) VALUES (@i, 1.25 * @i)\r\n"
          "  INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice, FSurcharge) "
          "VALUES (1, @i, @i, 1.3 * @i, 0.1)\r\n"
          "  INSERT INTO StdCost_EffectRequisitionEntry (FID, FIndex, FItemID, FUnit, "
          "FInventoryType, FInventoryQty, FCurPrice) "
          "VALUES (1001, @i, @i, 1, 1 + @i % 2, 10, 1.3 * @i)\r\n"
          "  INSERT INTO ICStockBillEntry (FInterID, FItemID, FUnitID, FQty) VALUES (1, @i, 1, "
          "3)\r\n"
          "  INSERT INTO ICStockBillEntry (FInterID, FItemID, FUnitID, FQty) VALUES (1, @i, 1, "
          "4.5)\r\n"
          "  INSERT INTO StdCost_ObjDetail (FMaterielID, FYear, FPeriod, FBegUnInQty, "
          "FBegUnOutQty, FICMOInterID, "
          "FCostObjID, FCostCenterID, FCostItemID) VALUES (@i, 2011, 3, 2, 3, @i, @i, 300, 7)\r\n"
          "  INSERT INTO OPCostInitBalance (FICMOInterID, FCostObjID, FCostCenterID, FCostItemID, "
          "FBegBal) "
          "VALUES (@i, @i, 300, 7, 0)\r\n"
          "  INSERT INTO OPCostHoursEntry (FID, FEntryID, FHoursType, FWorkHours, FCostCenterID) "
          "VALUES (1, @i, @i % 4, 8, 300)\r\n"
          "  INSERT INTO OPCostHoursEntryCostItem (FEntryID, FCostItemID) VALUES (@i, 7)\r\n"
          "  SET @i = @i + 1\r\nEND");
      rt::host::SetComplete();
    });
  }
  // Removes the database and SQLite's write-ahead log and shared-memory files beside it.
  ~AccountSet() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
  }
  // Opens a new connection on every call; nothing is kept between calls.
  std::shared_ptr<rt::data::Connection> Open() const {
    auto c = rt::data::Connection::Create();
    c->Open("Provider=SQLite;Data Source=" + path_);
    return c;
  }

 private:
  std::string path_;
};

// Looked up once on first use and kept for the whole run.
const std::string& LargestBatch() {
  static const std::string text = Find("apply second batch, every block");
  return text;
}

void BM_ParseAndTranslate(benchmark::State& state) {
  auto generator = rt::tsql::MakeSqliteGenerator();
  for (auto _ : state) {
    // Emptying the cache each time makes every PrepareBatch parse and translate anew.
    rt::tsql::ClearBatchCache();
    benchmark::DoNotOptimize(rt::tsql::PrepareBatch(LargestBatch(), *generator));
  }
  state.SetLabel(std::to_string(LargestBatch().size()) + " bytes");
}
BENCHMARK(BM_ParseAndTranslate)->Unit(benchmark::kMicrosecond);

void BM_CachedBatch(benchmark::State& state) {
  auto generator = rt::tsql::MakeSqliteGenerator();
  // One untimed call fills the cache, so the loop measures only finding the batch again.
  rt::tsql::PrepareBatch(LargestBatch(), *generator);
  for (auto _ : state) benchmark::DoNotOptimize(rt::tsql::PrepareBatch(LargestBatch(), *generator));
}
BENCHMARK(BM_CachedBatch)->Unit(benchmark::kMicrosecond);

void BM_RunLargestBatch(benchmark::State& state) {
  // The set is built before the loop, so its creation is not timed. The sizes 1000 and 4000 come
  // from the Arg calls below.
  AccountSet set(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Every run is rolled back, so each one does the same work.
    rt::host::RunTransactional([&] {
      // Each run opens its own connection, and that cost is included in the timing.
      set.Open()->Execute(LargestBatch());
      rt::host::SetAbort();
    });
  }
  state.SetLabel(std::to_string(state.range(0)) + " items");
}
BENCHMARK(BM_RunLargestBatch)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ShortLivedConnection(benchmark::State& state) {
  // Ten items are enough, since the query reads a profile value and not the item rows.
  AccountSet set(10);
  for (auto _ : state) {
    // Each timed iteration opens the connection, binds two 30-character text parameters and
    // executes, as a profile read does.
    auto c = set.Open();
    auto cmd = rt::data::Command::Create();
    cmd->SetActiveConnection(rt::Variant(rt::ObjectPtr(c)));
    cmd->command_text = "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?";
    cmd->GetParameters().Append(cmd->CreateParameter(
        "", rt::data::kAdVarWChar, rt::data::kParamInput, 30, rt::Variant("StdCost")));
    cmd->GetParameters().Append(cmd->CreateParameter(
        "", rt::data::kAdVarWChar, rt::data::kParamInput, 30, rt::Variant("CurrentYear")));
    benchmark::DoNotOptimize(cmd->Execute());
  }
}
BENCHMARK(BM_ShortLivedConnection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
