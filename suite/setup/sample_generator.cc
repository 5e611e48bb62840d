#include "suite/setup/sample_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/com/variant.h"
#include "runtime/host/transaction.h"
#include "suite/setup/installer.h"

namespace suite::setup {

// Linear search over the recorded pairs: the first entry whose name equals table wins, and a table
// that was never finished reports 0. Each TableWriter::Finish adds one pair, so suffixed tables
// such as those ending in "_2" have entries of their own.
int64_t SampleSummary::Rows(std::string_view table) const {
  for (const auto& [name, count] : rows)
    if (name == table) return count;
  return 0;
}

// Sums every recorded pair; tables that finished with zero rows are listed but add nothing.
int64_t SampleSummary::TotalRows() const {
  int64_t total = 0;
  for (const auto& entry : rows) total += entry.second;
  return total;
}

namespace {

using rt::ComError;
using rt::Decimal;
using rt::Variant;
using rt::data::Command;
using rt::data::Connection;
using rt::data::Parameter;

// ---------------------------------------------------------------------------------------
// Random numbers: splitmix64, so that a seed gives the same numbers with every compiler
// and standard library (std distributions are not specified bit for bit). Each part of
// the account set draws from a stream of its own, derived from the seed and the part's
// name, so that changing how one part is drawn leaves the others as they were.
// ---------------------------------------------------------------------------------------
class Rng {
 public:
  // Folds each byte of the stream name into the seed through Mix, then mixes once more, so two
  // streams with the same seed but different names start from unrelated states; "results-1" and
  // "results-2" differ only in their last byte yet give different sequences.
  Rng(uint64_t seed, std::string_view stream) : state_(seed) {
    for (char c : stream) state_ = Mix(state_ + static_cast<uint8_t>(c));
    state_ = Mix(state_);
  }
  uint64_t Next() {
    // splitmix64 step: the state advances by a fixed increment and the mixed state is returned, so
    // the raw state is never handed out as a number.
    state_ += 0x9e3779b97f4a7c15ULL;
    return Mix(state_);
  }
  // A whole number in [lo, hi].
  int64_t Between(int64_t lo, int64_t hi) {
    // The span hi - lo + 1 is taken as unsigned and the draw reduced modulo it; Between(1, 6)
    // returns 1 + Next() % 6, and Between(-30, 30) reduces by 61. Every call uses exactly one
    // draw.
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // True when a draw modulo 100 is below p, so Percent(30) holds for residues 0 to 29; Percent(0)
  // is never true and Percent(100) always. One draw is used whatever the result, which keeps later
  // draws in the stream where they are.
  bool Percent(int p) { return static_cast<int>(Next() % 100) < p; }
  template <class T>
  const T& Pick(const std::vector<T>& values) {
    // Chooses by a draw modulo the size, so values must not be empty; callers guard pools that can
    // be empty, such as made_ when only one item is generated.
    return values[Next() % values.size()];
  }

 private:
  // The splitmix64 finaliser: alternating xor-shifts and multiplications spread each input bit
  // over the whole output; the constructor reuses it to absorb the stream name.
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The whole generator state; copying an Rng copies its position, and each Generator step builds
  // its own from Stream so its draws leave the other steps untouched.
  uint64_t state_;
};

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------
int64_t Pow10(int n) {
  // Power of ten by repeated multiplication; n of zero or less yields 1, so Pow10(decimals - 2) is
  // 1 for two-decimal prices and 100 for four.
  int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Mantissa and number of decimals as the file uses them: Dec(25, 2) is 0.25 and Dec(1000 +
// permille, 3) is one plus permille thousandths.
Decimal Dec(int64_t mantissa, int scale) { return Decimal(mantissa, scale); }
Variant V(int32_t v) { return Variant(v); }
// 64-bit values are narrowed with static_cast to a 32-bit integer variant, so ids, counts and
// draws for kInt columns arrive as the same variant type as V(int32_t).
Variant V(int64_t v) { return Variant(static_cast<int32_t>(v)); }
Variant V(const Decimal& v) { return Variant(v); }
Variant V(const std::string& v) { return Variant(v); }
Variant V(const char* v) { return Variant(std::string(v)); }
// 16-bit integer variant for the kSmall columns such as FDeleted, FDetail and FIsOut.
Variant Small(int v) { return Variant(static_cast<int16_t>(v)); }
Variant Null() { return Variant::Null(); }
// Date variant built through rt::DateSerial; Period::Day supplies the period's year and month.
Variant DateV(int y, int m, int d) { return Variant::Date(rt::DateSerial(y, m, d)); }

// Zero-pads n to at least width digits after the prefix: Numbered("BZDJ", 7) is "BZDJ000007" and
// Numbered("CI", 1, 2) is "CI01"; a number wider than width is not cut, the text just grows.
std::string Numbered(const char* prefix, int64_t n, int width = 6) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*lld", prefix, width, static_cast<long long>(n));
  return buf;
}

// A calendar month as year and period 1 to 12; Generator keeps the current one from the options
// and the one before it.
struct Period {
  int year;
  int period;
  // Steps back one month, wrapping January to December of the previous year: {2024, 1} gives
  // {2023, 12}, {2024, 3} gives {2024, 2}.
  Period Prev() const { return period == 1 ? Period{year - 1, 12} : Period{year, period - 1}; }
  int Days() const {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 2100 is not; only period 2 changes, from 28 to
    // 29 days.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return period == 2 && leap ? 29 : kDays[period - 1];
  }
  // Four-digit year, dot, two-digit period: {2024, 3} gives "2024.03", the form written to the
  // FYearPeriod columns.
  std::string Text() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d.%02d", year, period);
    return buf;
  }
  // Callers keep day within 1 to Days(), either by drawing from that range or by passing Days()
  // itself.
  Variant Day(int day) const { return DateV(year, period, day); }
};

// ---------------------------------------------------------------------------------------
// Writing rows: one prepared INSERT per table with "?" markers for a block of rows,
// reused for every full block; the last, shorter block gets a command of its own.
// Blocks keep round trips and statement overhead down on large account sets while
// staying under SQL Server's limit of 2,100 parameters per statement.
// ---------------------------------------------------------------------------------------
struct Column {
  // Written into the INSERT column list exactly as given, in the order the values of each Row call
  // must follow.
  const char* name;
  // Passed to CreateParameter; kText parameters get a size of 255, all others 0.
  int32_t type;
};
// Short names for the rt::data type constants used by every Column list and by Execute.
constexpr int32_t kInt = rt::data::kAdInteger;
constexpr int32_t kSmall = rt::data::kAdSmallInt;
constexpr int32_t kDecimal = rt::data::kAdDecimal;
constexpr int32_t kText = rt::data::kAdVarWChar;
constexpr int32_t kDate = rt::data::kAdDBTimeStamp;

// Buffers one table's rows and writes them in blocks through a prepared multi-row INSERT; it keeps
// a reference to the summary it reports to, so the summary must outlive it.
class TableWriter {
 public:
  TableWriter(Connection& connection, std::string table, std::vector<Column> columns,
              SampleSummary& summary)
      : connection_(connection.shared_from_this()),
        table_(std::move(table)),
        columns_(std::move(columns)),
        summary_(summary) {
    // Rows per block: 1,000 divided by the column count, capped at 50 and never below 1, which
    // keeps each statement near 1,000 parameters at most. Five columns give 50 rows (250 markers);
    // the 24 columns of the material-info entries give 41 rows (984 markers); 14 columns give 71,
    // capped to 50.
    block_rows_ =
        static_cast<int>(std::max<size_t>(1, std::min<size_t>(50, 1000 / columns_.size())));
    // One full block of values, so the buffer does not reallocate between flushes.
    buffer_.reserve(block_rows_ * columns_.size());
  }
  // Copying is deleted, so each writer keeps sole use of its prepared command and parameter
  // pointers.
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  template <class... Values>
  void Row(Values&&... values) {
    static_assert(sizeof...(Values) > 0);
    // The count is checked before anything is buffered, so a wrong call throws and leaves the
    // pending block as it was.
    if (sizeof...(Values) != columns_.size()) {
      throw ComError(rt::kErrInvalidProcCall, kSampleSource,
                     "Wrong number of values for a row of " + table_);
    }
    (buffer_.emplace_back(std::forward<Values>(values)), ...);
    ++written_;
    // A full block is sent at once; a shorter remainder waits for Finish.
    if (++pending_ == block_rows_) Flush();
  }

  // Writes what is still buffered and records the table's row count.
  void Finish() {
    // Row already sends every full block, so whatever is left here is shorter than a block and
    // goes through a tail command; with nothing pending no statement is sent.
    if (pending_ > 0) Flush();
    // Records the total of accepted rows, zero included, once per call; the summary lists tables
    // in the order their writers finish.
    summary_.rows.emplace_back(table_, written_);
  }
  int64_t Written() const { return written_; }

 private:
  // Builds statement text and parameters for rows rows: table T with columns A and B and rows 2
  // gives "INSERT INTO T (A, B) VALUES (?, ?), (?, ?)" with four parameters.
  std::shared_ptr<Command> MakeCommand(int rows, std::vector<Parameter*>& params) {
    std::string text = "INSERT INTO " + table_ + " (";
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) text += ", ";
      text += columns_[c].name;
    }
    text += ") VALUES ";
    std::string marks = "(";
    for (size_t c = 0; c < columns_.size(); ++c) marks += c > 0 ? ", ?" : "?";
    marks += ")";
    for (int r = 0; r < rows; ++r) text += (r > 0 ? ", " : "") + marks;
    auto command = Command::Create();
    command->SetActiveConnection(Variant(connection_));
    command->command_type = rt::data::kCmdText;
    command->command_text = text;
    // Cleared and refilled row by row and column by column, the same order as the markers, so
    // parameter i matches buffer_ entry i.
    params.clear();
    for (int r = 0; r < rows; ++r) {
      for (const Column& column : columns_) {
        // Unnamed input parameters starting as Null; Flush assigns every value before each
        // execute.
        auto p = command->CreateParameter("", column.type, rt::data::kParamInput,
                                          column.type == kText ? 255 : 0, Null());
        command->GetParameters().Append(p);
        params.push_back(p.get());
      }
    }
    return command;
  }

  void Flush() {
    std::vector<Parameter*> tail_params;
    std::shared_ptr<Command> tail;
    Command* command;
    std::vector<Parameter*>* params;
    // A full block reuses block_command_, built once on the first full block and kept with
    // block_params_ for every later one; a shorter block gets a throwaway command sized to
    // pending_.
    if (pending_ == block_rows_) {
      if (!block_command_) block_command_ = MakeCommand(block_rows_, block_params_);
      command = block_command_.get();
      params = &block_params_;
    } else {
      tail = MakeCommand(pending_, tail_params);
      command = tail.get();
      params = &tail_params;
    }
    // Moves each buffered value into the parameter at the same position; buffer_ holds pending_
    // times the column count values, which equals the chosen command's parameter count.
    for (size_t i = 0; i < buffer_.size(); ++i) (*params)[i]->value = std::move(buffer_[i]);
    // Runs before the buffer is cleared, so if Execute throws the rows stay buffered and pending_
    // is unchanged.
    command->Execute();
    buffer_.clear();
    pending_ = 0;
  }

  // Taken from the connection's shared_from_this in the constructor, so the connection stays alive
  // as long as the writer and the commands bound to it.
  rt::ObjectPtr connection_;
  std::string table_;
  std::vector<Column> columns_;
  SampleSummary& summary_;
  int block_rows_ = 1;
  // Rows buffered since the last flush, always below block_rows_ between calls to Row.
  int pending_ = 0;
  // Counts every accepted row across all flushes; Finish reports it.
  int64_t written_ = 0;
  std::vector<Variant> buffer_;
  // Built lazily by the first full block and reused for all later full blocks.
  std::shared_ptr<Command> block_command_;
  // Pointers to block_command_'s parameters in marker order, filled by MakeCommand.
  std::vector<Parameter*> block_params_;
};

// ---------------------------------------------------------------------------------------
// The account set's fixed base data
// ---------------------------------------------------------------------------------------
constexpr int32_t kUserId = 1;  // the administrator every new account set has
// Item class ids written to FItemClassID in t_Item, where cost centres, materials, stocks and cost
// items share one table.
constexpr int32_t kClassCostCentre = 2;
constexpr int32_t kClassMaterial = 4;
constexpr int32_t kClassStock = 5;
constexpr int32_t kClassCostItem = 2001;

// Cost item ids; BaseData derives their numbers from id - 100, so 101 becomes "CI01" and 105
// "CI05".
constexpr int32_t kCostItemMaterial = 101;
constexpr int32_t kCostItemLabour = 102;
constexpr int32_t kCostItemOverhead = 103;
constexpr int32_t kCostItemPower = 104;
constexpr int32_t kCostItemOutsourcing = 105;

// Stock ids; BaseData derives their numbers from id - 500, so 501 becomes "WH01".
constexpr int32_t kStockRaw = 501;
constexpr int32_t kStockSemi = 502;
constexpr int32_t kStockFinished = 503;
constexpr int32_t kStockOutsourced = 504;
constexpr int32_t kStockAux = 505;

// First ids of the generated ranges: the n-th centre, item or order gets first + n, while BOM and
// routing ids are kFirstBom or kFirstRouting plus the made item's position in items_, so
// calculation results and setup entries name the same ids.
constexpr int32_t kFirstCostCentre = 1001;
constexpr int32_t kFirstItem = 100001;
constexpr int32_t kFirstOrder = 700001;
constexpr int32_t kFirstBom = 800001;
constexpr int32_t kFirstRouting = 850001;
constexpr int32_t kFirstSourceBill = 600001;

// erpcls values, written as FErpclsID and used as the leading digit of item numbers such as
// "2.000002".
constexpr int32_t kPurchased = 1;
constexpr int32_t kSelfMade = 2;
constexpr int32_t kOutsourced = 3;

struct Unit {
  int32_t id;
  const char* number;
  const char* name;
  // Either part may be missing, as for SET, whose row gets NULL in both columns; Factor then
  // counts coefficient as 1 and scale as 0, so PACK gives 10 + 0.5 = 10.5, G gives 0.001 and SET
  // gives 1.
  std::optional<Decimal> coefficient;
  std::optional<Decimal> scale;
  // What the stock-bill repricing multiplies by: coefficient (1 when missing) plus scale.
  Decimal Factor() const { return coefficient.value_or(Dec(1, 0)) + scale.value_or(Dec(0, 0)); }
};

// Function-local static built on first use; ids run 1 to 9 in order, which UnitById relies on.
const std::vector<Unit>& Units() {
  static const std::vector<Unit> kUnits = {
      {1, "PCS", "个", Dec(1, 0), Dec(0, 0)},       {2, "BOX", "箱", Dec(12, 0), Dec(0, 0)},
      {3, "KG", "千克", Dec(1, 0), Dec(0, 0)},      {4, "G", "克", Dec(1, 3), Dec(0, 0)},
      {5, "M", "米", Dec(1, 0), Dec(0, 0)},         {6, "CM", "厘米", Dec(1, 2), Dec(0, 0)},
      {7, "SET", "套", std::nullopt, std::nullopt}, {8, "T", "吨", Dec(1000, 0), Dec(0, 0)},
      {9, "PACK", "包", Dec(10, 0), Dec(5, 1)},
  };
  return kUnits;
}

// Indexes by id - 1, so id must be 1 to 9; StockBills passes only an item's own unit or 2 or 9.
const Unit& UnitById(int32_t id) { return Units()[id - 1]; }

// Name pools picked at random per item by erpcls; names repeat freely, the numbers keep items
// apart.
const std::vector<const char*> kPurchasedNames = {"冷轧钢板",   "热轧圆钢", "六角螺栓", "平垫圈",
                                                  "深沟球轴承", "漆包铜线", "塑料粒子", "O型密封圈",
                                                  "电解电容",   "贴片电阻", "包装纸箱", "防锈底漆",
                                                  "焊丝",       "铝型材",   "橡胶垫"};
const std::vector<const char*> kSelfMadeNames = {"齿轮箱总成", "电机转子",   "主轴",     "焊接机架",
                                                 "铸铁底座",   "控制板组件", "减速机",   "泵体",
                                                 "阀门总成",   "传动轴",     "外壳组件", "散热器"};
const std::vector<const char*> kOutsourcedNames = {"电镀件", "热处理轴", "喷涂外壳", "铸件毛坯",
                                                   "冲压件"};

// One entry per generated material; items_[i].id is kFirstItem + i, so a position in purchased_ or
// made_ identifies both.
struct Item {
  int32_t id;
  int32_t erpcls;
  int32_t decimals;  // FPriceDecimal
  int32_t unit;
  // The plan price at decimals places; Items also writes it as the standard cost and later steps
  // value quantities with it.
  Decimal plan;
};

struct CostCentre {
  int32_t id;
  // Set for every fourth centre; such centres stay out of production_centres_.
  bool auxiliary;
};

struct Order {
  int32_t id;
  int32_t product;  // index into items
  int32_t centre;
  // Copied from the product's erpcls; CostBalances uses it to pick types 2 and 4 instead of 1 and
  // 3.
  bool outsourced;
};

// Stock-bill transaction types and how often each occurs (per thousand bills), with the
// bill-number prefix.
struct TranType {
  int32_t type;
  int weight;
  const char* prefix;
};
// The weights add up to 1,000, matching the 0 to 999 draw in StockBills; list order decides which
// range of draws maps to which type.
const std::vector<TranType> kTranTypes = {
    {1, 250, "WIN"},   {2, 120, "CIN"},  {10, 50, "QIN"}, {21, 150, "XOUT"}, {24, 200, "SOUT"},
    {28, 50, "WWOUT"}, {29, 50, "QOUT"}, {40, 30, "PY"},  {41, 70, "DB"},    {43, 30, "PK"}};

// ---------------------------------------------------------------------------------------
// The generator
// ---------------------------------------------------------------------------------------
class Generator {
 public:
  // previous_ is derived from current_ by Prev; the options are copied, so the caller's object may
  // change afterwards.
  Generator(Connection& connection, const SampleOptions& options)
      : connection_(connection),
        options_(options),
        current_{options.year, options.period},
        previous_(current_.Prev()) {}

  // The order matters: BaseData opens t_Item and records the centres, Items fills items_,
  // purchased_ and made_ and closes t_Item, WorkInProcess builds orders_ for CostBalances, and
  // Counters writes the ids and numbers the steps before it collected. summary_ is moved out, so a
  // Generator hands out its summary once.
  SampleSummary Run() {
    Profile();
    BaseData();
    Items();
    CostTypes();
    PriceBills();
    Results(1, "");
    // Runs before the second Results call, which writes to tables carrying the "_2" suffix.
    CreateCostTypeTables(connection_, 2);
    Results(2, "_2");
    Setups();
    Balances();
    WorkInProcess();
    StockBills();
    PlanPriceAdjustments();
    OperationHours();
    RateSets();
    StandardData();
    CostBalances();
    Counters();
    return std::move(summary_);
  }

 private:
  // Each step names its own stream, so adding or changing draws in one step leaves the values of
  // every other step as they were.
  Rng Stream(std::string_view name) const { return Rng(options_.seed, name); }

  // One-shot parameterised statement: string variants become kText parameters sized 255 and every
  // other variant is declared kInt, so Profile passes all its values as text.
  void Execute(const std::string& sql, std::vector<Variant> values) {
    auto command = Command::Create();
    command->SetActiveConnection(Variant(connection_.shared_from_this()));
    command->command_text = sql;
    for (auto& v : values) {
      int32_t type = v.IsString() ? kText : kInt;
      command->GetParameters().Append(
          command->CreateParameter("", type, rt::data::kParamInput, type == kText ? 255 : 0, v));
    }
    command->Execute();
  }

  // --- Profile: the current period everywhere, inventory initialisation closed. ---
  void Profile() {
    // Both values go in as text, as the FValue column receives them.
    const std::string year = std::to_string(current_.year);
    const std::string period = std::to_string(current_.period);
    const std::vector<std::array<std::string, 3>> entries = {
        {"IC", "ICClosed", "1"},          {"IC", "CurrentYear", year},
        {"IC", "CurrentPeriod", period},  {"GL", "StartYear", year},
        {"GL", "CurrentYear", year},      {"GL", "CurrentPeriod", period},
        {"StdCost", "CurrentYear", year}, {"StdCost", "CurrentPeriod", period},
        {"OPCOST", "CurrentYear", year},  {"OPCOST", "CurrentPeriod", period},
    };
    // Each triple is category, key, value; the value is passed first to match the order of the
    // markers, and a key with no row is simply not updated.
    for (const auto& e : entries) {
      Execute("UPDATE t_SystemProfile SET FValue = ? WHERE FCategory = ? AND FKey = ?",
              {Variant(e[2]), Variant(e[0]), Variant(e[1])});
    }
  }

  // --- Units, accounts, cost items, cost centres, stocks. ---
  void BaseData() {
    TableWriter units(connection_, "t_MeasureUnit",
                      {{"FMeasureUnitID", kInt},
                       {"FNumber", kText},
                       {"FName", kText},
                       {"FCoefficient", kDecimal},
                       {"FScale", kDecimal}},
                      summary_);
    for (const Unit& u : Units()) {
      // A missing coefficient or scale becomes NULL rather than the 1 or 0 that Factor assumes.
      units.Row(V(u.id), V(u.number), V(u.name), u.coefficient ? V(*u.coefficient) : Null(),
                u.scale ? V(*u.scale) : Null());
    }
    units.Finish();

    TableWriter groups(connection_, "t_AcctGroup", {{"FGroupID", kInt}, {"FName", kText}},
                       summary_);
    // Group ids are positions 1 to 6; the account rows below refer to them by number.
    const std::vector<const char*> group_names = {"资产", "负债", "共同", "权益", "成本", "损益"};
    for (size_t i = 0; i < group_names.size(); ++i)
      groups.Row(V(static_cast<int32_t>(i + 1)), V(group_names[i]));
    groups.Finish();

    TableWriter accounts(connection_, "t_Account",
                         {{"FAccountID", kInt},
                          {"FNumber", kText},
                          {"FName", kText},
                          {"FGroupID", kInt},
                          {"FDetail", kSmall}},
                         summary_);
    struct Account {
      int32_t id;
      const char* number;
      const char* name;
      int32_t group;
      int detail;
    };
    // Account ids 6 and 7 are the FAPAcctID values Items writes for purchased and outsourced
    // materials respectively.
    const std::vector<Account> account_rows = {{1, "1403", "原材料", 1, 1},
                                               {2, "1404", "材料成本差异", 1, 1},
                                               {3, "1405", "库存商品", 1, 1},
                                               {4, "1408", "委托加工物资", 1, 1},
                                               {5, "2202", "应付账款", 2, 0},
                                               {6, "2202.01", "应付账款-材料款", 2, 1},
                                               {7, "2202.02", "应付账款-外协款", 2, 1},
                                               {8, "5001", "生产成本", 5, 1},
                                               {9, "5101", "制造费用", 5, 1},
                                               {10, "6401", "主营业务成本", 6, 1}};
    for (const Account& a : account_rows)
      accounts.Row(V(a.id), V(a.number), V(a.name), V(a.group), Small(a.detail));
    accounts.Finish();

    // Base items: cost items, cost centres and stocks all live in t_Item.
    base_items_ = std::make_unique<TableWriter>(connection_, "t_Item",
                                                std::vector<Column>{{"FItemID", kInt},
                                                                    {"FItemClassID", kInt},
                                                                    {"FNumber", kText},
                                                                    {"FName", kText},
                                                                    {"FDeleted", kSmall}},
                                                summary_);
    TableWriter& base = *base_items_;
    const std::vector<std::pair<int32_t, const char*>> cost_items = {
        {kCostItemMaterial, "直接材料"},
        {kCostItemLabour, "直接人工"},
        {kCostItemOverhead, "制造费用"},
        {kCostItemPower, "燃料及动力"},
        {kCostItemOutsourcing, "委外加工费"}};
    // Cost-item numbers from id - 100: 103 gives "CI03".
    for (const auto& [id, name] : cost_items)
      base.Row(V(id), V(kClassCostItem), V(Numbered("CI", id - 100, 2)), V(name), Small(0));
    const std::vector<std::pair<int32_t, const char*>> stocks = {{kStockRaw, "原材料仓"},
                                                                 {kStockSemi, "半成品仓"},
                                                                 {kStockFinished, "成品仓"},
                                                                 {kStockOutsourced, "委外仓"},
                                                                 {kStockAux, "辅料仓"}};
    // Stock numbers from id - 500: 503 gives "WH03".
    for (const auto& [id, name] : stocks)
      base.Row(V(id), V(kClassStock), V(Numbered("WH", id - 500, 2)), V(name), Small(0));

    // One cost centre per hundred items (3 to 1,000); every fourth is an auxiliary
    // production centre, the type that enabling standard costing retires.
    int centre_count = std::clamp(options_.item_count / 100, 3, 1000);
    // Centre count is item_count / 100 held to 3 to 1,000: 250 items give 2, raised to 3; 150,000
    // give 1,500, cut to 1,000. Each centre goes into t_Item and t_BASE_CostCenter with the same
    // id, number and name.
    TableWriter centres(connection_, "t_BASE_CostCenter",
                        {{"FItemID", kInt},
                         {"FNumber", kText},
                         {"FName", kText},
                         {"FCCType", kInt},
                         {"FDeleted", kSmall}},
                        summary_);
    for (int i = 0; i < centre_count; ++i) {
      // i % 4 == 3 marks the 4th, 8th, 12th centre, so the first centre is always a production one
      // and production_centres_ is never empty; with three centres none is auxiliary.
      bool auxiliary = i % 4 == 3;
      int32_t id = kFirstCostCentre + i;
      std::string number = Numbered("CC", i + 1, 4);
      std::string name = std::string(auxiliary ? "辅助车间" : "生产车间") + std::to_string(i + 1);
      base.Row(V(id), V(kClassCostCentre), V(number), V(name), Small(0));
      // FCCType differs between auxiliary and production centres; all else matches the t_Item row.
      centres.Row(V(id), V(number), V(name), V(auxiliary ? 62902 : 62901), Small(0));
      centres_.push_back({id, auxiliary});
      if (!auxiliary) production_centres_.push_back(id);
    }
    centres.Finish();
    // t_Item stays open: the materials follow.
  }

  // --- Materials. ---
  void Items() {
    Rng rng = Stream("items");
    TableWriter& base = *base_items_;
    TableWriter items(connection_, "t_ICItem",
                      {{"FItemID", kInt},
                       {"FNumber", kText},
                       {"FName", kText},
                       {"FModel", kText},
                       {"FUnitID", kInt},
                       {"FErpclsID", kInt},
                       {"FTrack", kInt},
                       {"FPlanPrice", kDecimal},
                       {"FStandardCost", kDecimal},
                       {"FPriceDecimal", kInt},
                       {"FQtyDecimal", kInt},
                       {"FPOVAcctID", kInt},
                       {"FAPAcctID", kInt},
                       {"FDeleted", kSmall}},
                      summary_);
    TableWriter material(connection_, "t_ICItemMaterial",
                         {{"FItemID", kInt}, {"FPlanPrice", kDecimal}, {"FAPAcctID", kInt}},
                         summary_);
    TableWriter standard(connection_, "t_ICItemStandard",
                         {{"FItemID", kInt},
                          {"FStandardCost", kDecimal},
                          {"FPOVAcctID", kInt},
                          {"FCBAppendRate", kDecimal},
                          {"FCBAppendProject", kInt},
                          {"FCostBOMID", kInt},
                          {"FCBRouting", kInt},
                          {"FOutMachFee", kDecimal}},
                         summary_);
    items_.reserve(options_.item_count);
    // The loop index is also the item's position in items_, which purchased_ and made_ store.
    for (int i = 0; i < options_.item_count; ++i) {
      // The first three items are one of each kind, so that even a tiny account set
      // has purchased, self-made and outsourced items.
      int32_t erpcls;
      // Drawn for every item, the first three included, so each item consumes the same draws
      // before its price ones.
      int64_t kind = rng.Between(0, 99);
      if (i < 3) {
        erpcls = i + 1;
      } else {
        // Draws 0 to 59 give purchased, 60 to 91 self-made and 92 to 99 outsourced: 60, 32 and 8
        // percent.
        erpcls = kind < 60 ? kPurchased : kind < 92 ? kSelfMade : kOutsourced;
      }
      int64_t d = rng.Between(0, 9);
      // Draws 0 to 4 give two decimals, 5 to 7 three and 8 to 9 four.
      int32_t decimals = d < 5 ? 2 : d < 8 ? 3 : 4;
      int64_t cents = erpcls == kPurchased ? rng.Between(50, 500000) : rng.Between(1000, 2000000);
      // Digits beyond the cents, drawn only when the item has more than two decimals.
      int64_t extra = decimals > 2 ? rng.Between(0, Pow10(decimals - 2) - 1) : 0;
      // Cents scaled to the item's decimals plus the extra digits: four decimals, cents 12345 and
      // extra 67 give 1234567 at scale 4, that is 123.4567. Purchased prices span 0.50 to
      // 5,000.00, others 10.00 to 20,000.00 before the extra digits.
      Decimal plan = Dec(cents * Pow10(decimals - 2) + extra, decimals);
      int32_t unit;
      if (erpcls == kPurchased) {
        // Repeated entries weight the pick: unit 1 comes up three times in eleven, units 3 two
        // times in eleven, the rest once.
        static const std::vector<int32_t> kPurchasedUnits = {1, 1, 1, 3, 3, 4, 5, 6, 8, 9, 2};
        unit = rng.Pick(kPurchasedUnits);
      } else {
        // Made items use unit 1 in three of six picks, unit 7 in two and unit 2 in one.
        static const std::vector<int32_t> kMadeUnits = {1, 1, 1, 7, 7, 2};
        unit = rng.Pick(kMadeUnits);
      }
      const auto& names = erpcls == kPurchased  ? kPurchasedNames
                          : erpcls == kSelfMade ? kSelfMadeNames
                                                : kOutsourcedNames;
      std::string name = rng.Pick(names);
      // One capital letter A to Z, a dash and 10 to 999, such as "K-347".
      std::string model = std::string(1, static_cast<char>('A' + rng.Between(0, 25))) + "-" +
                          std::to_string(rng.Between(10, 999));
      int32_t id = kFirstItem + i;
      // erpcls, a dot and the six-digit position from 1: the second item, when self-made, is
      // "2.000002".
      std::string number = std::to_string(erpcls) + "." + Numbered("", i + 1, 6);
      // Self-made items get NULL; the two account ids are rows of t_Account written in BaseData.
      Variant ap_account = erpcls == kPurchased ? V(6) : erpcls == kOutsourced ? V(7) : Null();
      // Units 1, 2 and 7 take whole quantities; every other unit takes four decimals.
      int32_t qty_decimals = (unit == 1 || unit == 2 || unit == 7) ? 0 : 4;
      // The same id goes into t_Item and the three material tables; the plan price is also written
      // as the standard cost in t_ICItem and t_ICItemStandard.
      base.Row(V(id), V(kClassMaterial), V(number), V(name), Small(0));
      items.Row(V(id), V(number), V(name), V(model), V(unit), V(erpcls), V(81), V(plan), V(plan),
                V(decimals), V(qty_decimals), Null(), ap_account, Small(0));
      material.Row(V(id), V(plan), ap_account);
      standard.Row(V(id), V(plan), Null(), V(Dec(0, 0)), Null(), Null(), Null(), V(Dec(0, 0)));
      items_.push_back({id, erpcls, decimals, unit, plan});
      (erpcls == kPurchased ? purchased_ : made_).push_back(i);
    }
    // Materials were the last t_Item rows: finishing flushes them with the base rows still
    // buffered, and reset drops the writer so no later step can add to t_Item.
    base.Finish();
    base_items_.reset();
    items.Finish();
    material.Finish();
    standard.Finish();
  }

  // --- Cost types: 1 in force, 2 a simulation that has been calculated. ---
  void CostTypes() {
    TableWriter types(
        connection_, "StdCost_CostType",
        {{"FID", kInt}, {"FNumber", kText}, {"FName", kText}, {"FSystemDefineCheck", kSmall}},
        summary_);
    // Cost type 1 is the system-defined one, cost type 2 the simulation that the calculated
    // results in the "_2" tables belong to.
    types.Row(V(1), V("01"), V("标准成本"), Small(1));
    types.Row(V(2), V("02"), V("模拟成本"), Small(0));
    types.Finish();
    TableWriter info(connection_, "StdCost_CostCalCostTypeInfo",
                     {{"FCostTypeID", kInt}, {"FCalDate", kDate}, {"FUserID", kInt}}, summary_);
    // The calculation date is the last day of the previous period: current 2024.03 gives
    // 2024-02-29.
    info.Row(V(2), previous_.Day(previous_.Days()), V(kUserId));
    info.Finish();
  }

  // A standard unit price for an item: equal to the plan price, equal only after
  // rounding to the item's price decimals, different, or not above zero.
  static Decimal StandardPrice(const Item& item, Rng& rng) {
    // Draws 0 to 24 return the plan price, 25 to 34 a price equal only after rounding, 35 to 94 a
    // changed price and 95 to 99 zero.
    int64_t r = rng.Between(0, 99);
    if (r < 25) return item.plan;
    // Adds 3 one place beyond the item's decimals: plan 12.34 with two decimals becomes 12.343,
    // which rounds back to 12.34.
    if (r < 35) return item.plan + Dec(3, item.decimals + 1);
    if (r < 95) {
      // Plus or minus 1 to 200 thousandths of the plan price, sign drawn separately.
      int64_t permille = rng.Between(1, 200) * (rng.Percent(50) ? 1 : -1);
      Decimal price = (item.plan * Dec(1000 + permille, 3)).Round(4);
      // When rounding to the item's decimals would hide the change, one unit at that place is
      // added: plan 1.00, two decimals and +1 permille give 1.001, rounding to 1.00, so the price
      // becomes 1.011.
      if (price.Round(item.decimals) == item.plan.Round(item.decimals))
        price = price + Dec(1, item.decimals);
      return price;
    }
    return Dec(0, 0);
  }

  // --- Standard unit price bills of cost types 1 and 2, forty entries a bill. ---
  void PriceBills() {
    Rng rng = Stream("price-bills");
    TableWriter bills(connection_, "StdCost_ItemStdPrice",
                      {{"FID", kInt},
                       {"FClassTypeID", kInt},
                       {"FBillNo", kText},
                       {"FCostTypeID", kInt},
                       {"FDate", kDate},
                       {"FBiller", kInt},
                       {"FIsImport", kSmall}},
                      summary_);
    TableWriter entries(connection_, "StdCost_ItemStdPriceEntry",
                        {{"FID", kInt},
                         {"FIndex", kInt},
                         {"FItemID", kInt},
                         {"FStdPrice", kDecimal},
                         {"FSurcharge", kDecimal},
                         {"FSurCostItemID", kInt}},
                        summary_);
    // Runs across both cost types so bill ids never repeat; its last value becomes the table's
    // counter in max_ids_.
    int32_t bill_id = 0;
    for (int32_t cost_type : {1, 2}) {
      // Starts at 40 for each cost type so its first priced item opens a new bill; bills never mix
      // cost types and hold entries 1 to 40.
      int index = 40;
      for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        // Every purchased item in cost type 1, most in cost type 2; a few self-made
        // items too, which the requisition leaves to the calculation results.
        bool priced =
            item.erpcls == kPurchased ? (cost_type == 1 || rng.Percent(80)) : rng.Percent(5);
        if (!priced) continue;
        if (index == 40) {
          ++bill_id;
          bills.Row(V(bill_id), V(1010201), V(Numbered("BZDJ", bill_id)), V(cost_type),
                    previous_.Day(std::min(25, previous_.Days())), V(kUserId), Small(0));
          index = 0;
        }
        ++index;
        // Three entries in ten get a surcharge rate of 0.001 to 0.050 booked to overhead; the rest
        // get 0 and a NULL cost item.
        bool surcharge = rng.Percent(30);
        entries.Row(V(bill_id), V(index), V(item.id), V(StandardPrice(item, rng)),
                    surcharge ? V(Dec(rng.Between(1, 50), 3)) : V(Dec(0, 0)),
                    surcharge ? V(kCostItemOverhead) : Null());
      }
    }
    bills.Finish();
    entries.Finish();
    max_ids_.emplace_back("StdCost_ItemStdPrice", bill_id);
  }

  // --- Cost-calculation results: the main tables hold cost type 1 in force, the
  // cost type's own tables ("_2") what cost type 2's calculation produced. ---
  void Results(int32_t cost_type, const std::string& suffix) {
    // A separate stream per cost type, so the two calculations draw different values for the same
    // item.
    Rng rng = Stream("results-" + std::to_string(cost_type));
    TableWriter result(
        connection_, "StdCost_CostCalResult" + suffix,
        {{"FCostTypeID", kInt}, {"FType", kInt}, {"FItemID", kInt}, {"FCostValue", kDecimal}},
        summary_);
    TableWriter mat_cost(connection_, "StdCost_CostCalResultMatCost" + suffix,
                         {{"FCostTypeID", kInt},
                          {"FType", kInt},
                          {"FItemID", kInt},
                          {"FCostItemID", kInt},
                          {"FItemType", kInt},
                          {"FLevels", kInt},
                          {"FMatCost", kDecimal},
                          {"FExtraCost", kDecimal},
                          {"FProcCost", kDecimal}},
                         summary_);
    TableWriter proc_cost(connection_, "StdCost_CostCalResultProcCost" + suffix,
                          {{"FCostTypeID", kInt},
                           {"FType", kInt},
                           {"FRoutingID", kInt},
                           {"FItemID", kInt},
                           {"FCostItemID", kInt},
                           {"FCostCenterID", kInt},
                           {"FWorkCenterID", kInt},
                           {"FOperID", kInt},
                           {"FMacRunHour", kDecimal},
                           {"FMacRunProcCost", kDecimal},
                           {"FLaborRunHour", kDecimal},
                           {"FLaborRunProcCost", kDecimal},
                           {"FMacSetupHour", kDecimal},
                           {"FMacSetupProcCost", kDecimal},
                           {"FLaborSetupHour", kDecimal},
                           {"FLaborSetupProcCost", kDecimal},
                           {"FOperCostItemID", kInt},
                           {"FOperAtachCost", kDecimal},
                           {"FIsOut", kSmall}},
                          summary_);
    TableWriter mat_info(connection_, "StdCost_CostCalMatInfo" + suffix,
                         {{"FCostTypeID", kInt},
                          {"FType", kInt},
                          {"FItemID", kInt},
                          {"FItemType", kInt},
                          {"FLevels", kInt}},
                         summary_);
    TableWriter mat_info_entry(connection_, "StdCost_CostCalMatInfoEntry" + suffix,
                               {{"FCostTypeID", kInt},
                                {"FType", kInt},
                                {"FParentItemID", kInt},
                                {"FItemType", kInt},
                                {"FStdBomID", kInt},
                                {"FYieldRate", kDecimal},
                                {"FItemID", kInt},
                                {"FLevels", kInt},
                                {"FSubItemType", kInt},
                                {"FNeedQty", kDecimal},
                                {"FScrapRate", kDecimal},
                                {"FNeedQtyAll", kDecimal},
                                {"FMaterialStdCost", kDecimal},
                                {"FUnitStdCost", kDecimal},
                                {"FAllStdCost", kDecimal},
                                {"FCostItemID", kInt},
                                {"FAtachRate", kDecimal},
                                {"FAtachCost", kDecimal},
                                {"FAtachCostItemID", kInt},
                                {"FOperCost", kDecimal},
                                {"FWGStdPCost", kDecimal},
                                {"FWGStdPCostItemID", kInt},
                                {"FOperCostItemID", kInt},
                                {"FOperAtachCost", kDecimal}},
                               summary_);
    TableWriter carried(connection_, "StdCost_CostCalCarriedCost" + suffix,
                        {{"FType", kInt},
                         {"FItemID", kInt},
                         {"FLevels", kInt},
                         {"FCostItemID", kInt},
                         {"FAmount", kDecimal}},
                        summary_);
    TableWriter carried_proc(connection_, "StdCost_CostCalCarriedProcCost" + suffix,
                             {{"FType", kInt},
                              {"FItemID", kInt},
                              {"FLevels", kInt},
                              {"FCostItemID", kInt},
                              {"FCostCenterID", kInt},
                              {"FWorkCenterID", kInt},
                              {"FRoutingID", kInt},
                              {"FOperID", kInt},
                              {"FIsOut", kSmall},
                              {"FMacRunHour", kDecimal},
                              {"FMacRunProcCost", kDecimal},
                              {"FLaborRunHour", kDecimal},
                              {"FLaborRunProcCost", kDecimal},
                              {"FMacSetupHour", kDecimal},
                              {"FMacSetupProcCost", kDecimal},
                              {"FLaborSetupHour", kDecimal},
                              {"FLaborSetupProcCost", kDecimal}},
                             summary_);
    TableWriter carried_mat(connection_, "StdCost_CostCalCarriedMatCost" + suffix,
                            {{"FType", kInt},
                             {"FItemID", kInt},
                             {"FLevels", kInt},
                             {"FItemDetailID", kInt},
                             {"FCostItemID", kInt},
                             {"FQty", kDecimal},
                             {"FUnitPrice", kDecimal},
                             {"FAmount", kDecimal}},
                            summary_);
    TableWriter carried_attach(connection_, "StdCost_CostCalCarriedAttachCost" + suffix,
                               {{"FType", kInt},
                                {"FAttachType", kInt},
                                {"FItemID", kInt},
                                {"FLevels", kInt},
                                {"FCostItemID", kInt},
                                {"FCostCenterID", kInt},
                                {"FAmount", kDecimal}},
                               summary_);

    for (int32_t index : made_) {
      const Item& item = items_[index];
      // Levels 1 to 3, reused by every row written for this item in this cost type.
      int32_t levels = static_cast<int32_t>(rng.Between(1, 3));
      int32_t item_type = item.erpcls;  // 2 self-made, 3 outsourced; 1 is never taken
      // The calculated unit cost: the plan price itself, a changed cost, or nothing.
      // Cost type 1 holds the plan prices in force; cost type 2 keeps one in five, changes
      // most and finds nothing for one in twenty.
      int64_t r = rng.Between(0, 99);
      // r and permille are drawn for both cost types so the draws stay aligned; cost type 1
      // ignores them and keeps the plan price.
      int64_t permille = rng.Between(1, 150) * (rng.Percent(50) ? 1 : -1);
      Decimal total = item.plan;
      if (cost_type != 1 && r >= 20 && r < 95)
        total = (item.plan * Dec(1000 + permille, 3)).Round(6);
      if (cost_type != 1 && r >= 95) total = Dec(0, 0);
      // Components carry six decimals, more than any item's price decimals: rounding
      // each component and rounding the sum then give different costs.
      Decimal material = (total * Dec(6, 1)).Round(6);
      Decimal labour = (total * Dec(25, 2)).Round(6);
      bool has_extra = rng.Percent(30);
      Decimal extra = has_extra ? (total * Dec(2, 2)).Round(6) : Dec(0, 0);
      // Overhead takes the remainder, so the components add up to the total exactly: total
      // 123.4567 gives material 74.07402, labour 30.864175, extra 2.469134 and overhead 16.049371.
      Decimal overhead = total - material - labour - extra;
      // Only the total is rounded to the item's price decimals; the component rows keep six
      // decimals.
      result.Row(V(cost_type), V(1), V(item.id), V(total.Round(item.decimals)));
      // Three cost rows per item: material with the optional extra, labour as process cost, and
      // overhead as process cost.
      mat_cost.Row(V(cost_type), V(1), V(item.id), V(kCostItemMaterial), V(item_type), V(levels),
                   V(material), has_extra ? V(extra) : Null(), V(Dec(0, 0)));
      mat_cost.Row(V(cost_type), V(1), V(item.id), V(kCostItemLabour), V(item_type), V(levels),
                   Null(), Null(), V(labour));
      mat_cost.Row(V(cost_type), V(1), V(item.id), V(kCostItemOverhead), V(item_type), V(levels),
                   V(Dec(0, 0)), Null(), V(overhead));
      mat_info.Row(V(cost_type), V(1), V(item.id), V(item_type), V(levels));

      // Bill of material: one or two purchased components.
      if (!purchased_.empty()) {
        // One or two components from purchased_, which always holds item 0; the same component may
        // be picked twice.
        int children = static_cast<int>(rng.Between(1, 2));
        for (int c = 0; c < children; ++c) {
          const Item& child = items_[rng.Pick(purchased_)];
          Decimal need = Dec(rng.Between(1, 5000), 2);
          Decimal scrap = Dec(rng.Between(0, 5), 2);
          // Quantity 0.01 to 50.00 grown by a scrap rate of 0 to 0.05: need 12.50 with scrap 0.03
          // gives 12.875.
          Decimal need_all = (need * (Dec(1, 0) + scrap)).Round(4);
          // The BOM id kFirstBom + index is the one Setups writes for this item's costing BOM.
          mat_info_entry.Row(V(cost_type), V(1), V(item.id), V(item_type), V(kFirstBom + index),
                             V(Dec(1, 0)), V(child.id), V(levels + 1), V(kPurchased), V(need),
                             V(scrap), V(need_all), V(child.plan), V(child.plan),
                             V((need_all * child.plan).Round(6)), V(kCostItemMaterial),
                             V(Dec(0, 0)), V(Dec(0, 0)), Null(), V(Dec(0, 0)), V(Dec(0, 0)), Null(),
                             Null(), V(Dec(0, 0)));
        }
      }
      // Routing costs for half of the made items.
      if (rng.Percent(50) && !production_centres_.empty()) {
        // One centre and operation for both rows; labour and overhead share the machine and labour
        // hours but each draws its own rate of 10.00 to 200.00.
        int32_t centre = rng.Pick(production_centres_);
        int32_t oper = static_cast<int32_t>(rng.Between(1, 12));
        Decimal mac_hours = Dec(rng.Between(10, 5000), 2);
        Decimal lab_hours = Dec(rng.Between(10, 5000), 2);
        for (int32_t cost_item : {kCostItemLabour, kCostItemOverhead}) {
          Decimal rate = Dec(rng.Between(1000, 20000), 2);
          // The routing id kFirstRouting + index matches the routing Setups writes for this item;
          // FIsOut is 1 only for outsourced items.
          proc_cost.Row(V(cost_type), V(1), V(kFirstRouting + index), V(item.id), V(cost_item),
                        V(centre), V(centre), V(oper), V(mac_hours), V((mac_hours * rate).Round(6)),
                        V(lab_hours), V((lab_hours * rate).Round(6)), V(Dec(0, 0)), V(Dec(0, 0)),
                        V(Dec(0, 0)), V(Dec(0, 0)), Null(), V(Dec(0, 0)),
                        Small(item.erpcls == kOutsourced ? 1 : 0));
        }
      }
      // Carried costs of the lower levels for one made item in five.
      if (rng.Percent(20) && !production_centres_.empty()) {
        // The carried rows use FType 1 in both cost types, and the attach row carries extra, which
        // is zero when the item drew no extra cost.
        int32_t centre = rng.Pick(production_centres_);
        carried.Row(V(1), V(item.id), V(levels), V(kCostItemMaterial), V(material));
        Decimal hours = Dec(rng.Between(10, 2000), 2);
        Decimal rate = Dec(rng.Between(1000, 20000), 2);
        carried_proc.Row(V(1), V(item.id), V(levels), V(kCostItemLabour), V(centre), V(centre),
                         V(kFirstRouting + index), V(static_cast<int32_t>(rng.Between(1, 12))),
                         Small(0), V(Dec(0, 0)), V(Dec(0, 0)), V(hours), V((hours * rate).Round(6)),
                         V(Dec(0, 0)), V(Dec(0, 0)), V(Dec(0, 0)), V(Dec(0, 0)));
        Decimal qty = Dec(rng.Between(1, 1000), 2);
        carried_mat.Row(V(1), V(item.id), V(levels), Null(), V(kCostItemMaterial), V(qty),
                        V(item.plan), V((qty * item.plan).Round(6)));
        carried_attach.Row(V(1), V(1), V(item.id), V(levels), V(kCostItemOverhead), V(centre),
                           V(extra));
      }
    }
    // Purchased items appear in the calculation as components (item type 1); the
    // requisition never takes them from here.
    if (cost_type != 1) {
      // Only for cost type 2: about one purchased item in ten gets a material row at 90 percent of
      // its plan price, with levels 0.
      for (int32_t index : purchased_) {
        if (!rng.Percent(10)) continue;
        const Item& item = items_[index];
        mat_cost.Row(V(cost_type), V(1), V(item.id), V(kCostItemMaterial), V(kPurchased), V(0),
                     V((item.plan * Dec(9, 1)).Round(6)), Null(), V(Dec(0, 0)));
      }
    }
    // Every writer finishes, written or not, in this order, which is the order the tables appear
    // in the summary.
    for (TableWriter* w : {&result, &mat_cost, &proc_cost, &mat_info, &mat_info_entry, &carried,
                           &carried_proc, &carried_mat, &carried_attach})
      w->Finish();
  }

  // --- Setup bills of both cost types: costing BOM, routing, outsourced machining. ---
  void Setups() {
    Rng rng = Stream("setups");
    struct Setup {
      const char* master;
      const char* entry;
      const char* value_column;
      int32_t value_type;
      const char* prefix;
    };
    // Master table, entry table, the value column with its type, and the bill-number prefix of
    // each setup kind.
    const std::vector<Setup> setups = {
        {"StdCost_BomSetup", "StdCost_BomSetupEntry", "FBomInterID", kInt, "CBBOM"},
        {"StdCost_RoutingSet", "StdCost_RoutingSetEntry", "FRoutingID", kInt, "CBGY"},
        {"StdCost_WGStdMachining", "StdCost_WGStdMachiningEntry", "FAmount", kDecimal, "WWJG"}};
    for (size_t s = 0; s < setups.size(); ++s) {
      const Setup& setup = setups[s];
      TableWriter master(connection_, setup.master,
                         {{"FID", kInt}, {"FBillNo", kText}, {"FCostTypeID", kInt}}, summary_);
      TableWriter entry(connection_, setup.entry,
                        {{"FID", kInt}, {"FItemID", kInt}, {setup.value_column, setup.value_type}},
                        summary_);
      // Restarts per setup kind, so each master table holds bill 1 for cost type 1 and bill 2 for
      // cost type 2.
      int32_t id = 0;
      for (int32_t cost_type : {1, 2}) {
        ++id;
        master.Row(V(id), V(Numbered(setup.prefix, id)), V(cost_type));
        for (int32_t index : made_) {
          const Item& item = items_[index];
          // Only outsourced items take the machining fee, and others leave without a draw.
          if (s == 2) {  // outsourced machining: outsourced items only
            if (item.erpcls != kOutsourced) continue;
            // Fee of 10 to 40 percent of the plan price, to cents: plan 200.00 at 0.250 gives
            // 50.00.
            Decimal fee = (item.plan * Dec(rng.Between(100, 400), 3)).Round(2);
            entry.Row(V(id), V(item.id), V(fee));
          } else {
            if (!rng.Percent(50)) continue;
            int32_t base = s == 0 ? kFirstBom : kFirstRouting;
            // About half the made items per cost type, pointing at the BOM or routing id that
            // Results used for the same item.
            entry.Row(V(id), V(item.id), V(base + index));
          }
        }
      }
      master.Finish();
      entry.Finish();
      // The last id equals 2, the bill of cost type 2.
      max_ids_.emplace_back(setup.master, id);
    }
  }

  int32_t StockFor(const Item& item, Rng& rng) {
    // Purchased items go to the raw-material stock eight times in ten, else the auxiliary stock;
    // outsourced items take no draw here.
    if (item.erpcls == kPurchased) return rng.Percent(80) ? kStockRaw : kStockAux;
    if (item.erpcls == kOutsourced) return kStockOutsourced;
    return rng.Percent(50) ? kStockSemi : kStockFinished;
  }

  // --- Inventory balances of the current period: three items in four have stock; one
  // in seven of those holds it in two stocks, so the separately rounded amounts of the
  // two rows can differ by a cent from the rounded amount of the total. ---
  void Balances() {
    Rng rng = Stream("balances");
    TableWriter bal(connection_, "ICInvBal",
                    {{"FYear", kInt},
                     {"FPeriod", kInt},
                     {"FItemID", kInt},
                     {"FStockID", kInt},
                     {"FBegQty", kDecimal},
                     {"FBegBal", kDecimal},
                     {"FBegDiff", kDecimal},
                     {"FEndQty", kDecimal},
                     {"FEndBal", kDecimal},
                     {"FEndDiff", kDecimal}},
                    summary_);
    for (const Item& item : items_) {
      // About three items in four get a balance.
      if (!rng.Percent(75)) continue;
      int32_t first = StockFor(item, rng);
      std::vector<int32_t> stocks = {first};
      // The second stock always differs from the first: auxiliary, or raw material when the first
      // was auxiliary.
      if (rng.Percent(15)) stocks.push_back(first == kStockAux ? kStockRaw : kStockAux);
      for (int32_t stock : stocks) {
        // Four rows in a hundred open with zero quantity; the rest hold 0.001 to 500.000.
        Decimal qty = rng.Percent(4) ? Dec(0, 0) : Dec(rng.Between(1, 500000), 3);
        // Valued at the plan price to cents: 12.345 at 3.21 gives 39.62745, rounded to 39.63.
        Decimal bal_amount = (qty * item.plan).Round(2);
        // The difference is minus 3 to plus 3 percent of the amount, to cents.
        Decimal diff = (bal_amount * Dec(rng.Between(-30, 30), 3)).Round(2);
        // The closing quantity is 50 to 150 percent of the opening one, kept to three decimals.
        Decimal end_qty = (qty * Dec(rng.Between(50, 150), 2)).Round(3);
        Decimal end_bal = (end_qty * item.plan).Round(2);
        Decimal end_diff = (end_bal * Dec(rng.Between(-30, 30), 3)).Round(2);
        bal.Row(V(current_.year), V(current_.period), V(item.id), V(stock), V(qty), V(bal_amount),
                V(diff), V(end_qty), V(end_bal), V(end_diff));
      }
    }
    bal.Finish();
  }

  // --- Production orders with opening work in process, and the operation-cost
  // module's opening balances of the same keys. ---
  void WorkInProcess() {
    Rng rng = Stream("wip");
    // One order for every 25 items, at least two.
    int order_count = std::max(2, options_.item_count / 25);
    for (int k = 0; k < order_count; ++k) {
      // With no made items (a single-item account set) every order falls back to item 0.
      int32_t product = made_.empty() ? 0 : rng.Pick(made_);
      int32_t centre =
          production_centres_.empty() ? kFirstCostCentre : rng.Pick(production_centres_);
      // Order ids run from kFirstOrder; the outsourced flag follows the product's erpcls.
      orders_.push_back({kFirstOrder + k, product, centre, items_[product].erpcls == kOutsourced});
    }
    TableWriter detail(connection_, "StdCost_ObjDetail",
                       {{"FYear", kInt},
                        {"FPeriod", kInt},
                        {"FICMOInterID", kInt},
                        {"FCostObjID", kInt},
                        {"FCostCenterID", kInt},
                        {"FCostItemID", kInt},
                        {"FMaterielID", kInt},
                        {"FBegUnInQty", kDecimal},
                        {"FBegUnOutQty", kDecimal},
                        {"FPrice", kDecimal},
                        {"FUsedAmount", kDecimal}},
                       summary_);
    TableWriter init(connection_, "OPCostInitBalance",
                     {{"FICMOInterID", kInt},
                      {"FCostObjID", kInt},
                      {"FCostCenterID", kInt},
                      {"FCostItemID", kInt},
                      {"FBegBal", kDecimal}},
                     summary_);
    // Purchased items when there are any, otherwise made items.
    const std::vector<int32_t>& pool = purchased_.empty() ? made_ : purchased_;
    for (const Order& order : orders_) {
      const Item& product = items_[order.product];
      Decimal used_total = Dec(0, 0);
      int materials = static_cast<int>(rng.Between(2, 5));
      for (int m = 0; m < materials; ++m) {
        // Mostly purchased materials, sometimes a made part going into the product.
        int32_t index = (rng.Percent(85) || made_.empty()) ? rng.Pick(pool) : rng.Pick(made_);
        const Item& material = items_[index];
        // One material in twenty has neither quantity, giving a zero-value row.
        bool idle = rng.Percent(5);
        Decimal in_qty = idle ? Dec(0, 0) : Dec(rng.Between(0, 200000), 2);
        Decimal out_qty = idle ? Dec(0, 0) : Dec(rng.Between(0, 100000), 2);
        // Valued at the material's plan price to cents over both quantities.
        Decimal used = (material.plan * (in_qty + out_qty)).Round(2);
        detail.Row(V(current_.year), V(current_.period), V(order.id), V(product.id),
                   V(order.centre), V(kCostItemMaterial), V(material.id), V(in_qty), V(out_qty),
                   V(material.plan), V(used));
        // Only the current-period rows count toward used_total; the previous-period copies below
        // do not.
        used_total = used_total + used;
        // Some detail rows of the previous period remain too.
        if (rng.Percent(10)) {
          // The previous-period row repeats the material and in-quantity with a zero out-quantity
          // and a value of the in-quantity alone.
          detail.Row(V(previous_.year), V(previous_.period), V(order.id), V(product.id),
                     V(order.centre), V(kCostItemMaterial), V(material.id), V(in_qty), V(Dec(0, 0)),
                     V(material.plan), V((material.plan * in_qty).Round(2)));
        }
      }
      // The module's own opening balance: sometimes below the work in process, sometimes
      // above, sometimes equal; labour has a balance without detail rows.
      int64_t r = rng.Between(0, 9);
      // Draws 0 to 4 give 90 percent of the work in process, 5 to 7 give 110 percent, 8 and 9 the
      // same amount; a total of 1,000.00 gives 900.00, 1,100.00 or 1,000.00.
      Decimal balance = r < 5   ? (used_total * Dec(9, 1)).Round(2)
                        : r < 8 ? (used_total * Dec(11, 1)).Round(2)
                                : used_total;
      init.Row(V(order.id), V(product.id), V(order.centre), V(kCostItemMaterial), V(balance));
      // Labour balance of 0.00 to 5,000.00 with no matching detail rows.
      init.Row(V(order.id), V(product.id), V(order.centre), V(kCostItemLabour),
               V(Dec(rng.Between(0, 500000), 2)));
    }
    detail.Finish();
    init.Finish();
  }

  // --- Stock bills: six for every ten items, one to five entries each, four in five
  // dated in the current period and the rest in the previous one, where most have
  // their voucher. ---
  void StockBills() {
    Rng rng = Stream("stock-bills");
    // Six bills for every ten items, at least ten; 25 items give 15.
    int bill_count = std::max(10, options_.item_count * 6 / 10);
    int64_t voucher_base = 0;
    {
      // Reads the highest existing voucher id so the references written below continue past it.
      auto rs = connection_.Execute("SELECT ISNULL(MAX(FVoucherID), 0) FROM t_Voucher");
      if (rs && !rs->IsEOF()) voucher_base = rs->FieldValue(Variant(int32_t{0})).ToInt64();
    }
    TableWriter vouchers(connection_, "t_Voucher",
                         {{"FDate", kDate},
                          {"FYear", kInt},
                          {"FPeriod", kInt},
                          {"FNumber", kInt},
                          {"FTranType", kInt}},
                         summary_);
    TableWriter bills(connection_, "ICStockBill",
                      {{"FInterID", kInt},
                       {"FBillNo", kText},
                       {"FTranType", kInt},
                       {"FDate", kDate},
                       {"FStatus", kInt},
                       {"FVchInterID", kInt}},
                      summary_);
    TableWriter entries(connection_, "ICStockBillEntry",
                        {{"FInterID", kInt},
                         {"FItemID", kInt},
                         {"FUnitID", kInt},
                         {"FQty", kDecimal},
                         {"FPrice", kDecimal},
                         {"FAmount", kDecimal},
                         {"FAuxPrice", kDecimal},
                         {"FPlanPrice", kDecimal},
                         {"FPlanAmount", kDecimal},
                         {"FAuxPlanPrice", kDecimal},
                         {"FSourceInterId", kInt}},
                        summary_);
    int64_t voucher_count = 0;
    for (int32_t b = 1; b <= bill_count; ++b) {
      // Walks the weights, subtracting each: a draw of 400 passes 250 and 120 and lands in the
      // third weight of 50, type 10.
      int64_t w = rng.Between(0, 999);
      const TranType* tran = &kTranTypes.back();
      for (const TranType& t : kTranTypes) {
        if (w < t.weight) {
          tran = &t;
          break;
        }
        w -= t.weight;
      }
      // Two bills in ten fall in the previous period.
      bool earlier = rng.Percent(20);
      const Period& period = earlier ? previous_ : current_;
      int day = static_cast<int>(rng.Between(1, period.Days()));
      // Bills without a voucher get NULL or 0 in equal shares.
      Variant voucher = rng.Percent(50) ? Null() : V(0);
      // About 60 percent of previous-period bills get a voucher row dated like the bill, numbered
      // 1, 2, 3 in order.
      if (earlier && rng.Percent(60)) {
        ++voucher_count;
        vouchers.Row(period.Day(day), V(period.year), V(period.period),
                     V(static_cast<int32_t>(voucher_count)), V(tran->type));
        // The bill refers to the highest voucher id read above plus this voucher's number.
        voucher = V(voucher_base + voucher_count);
      }
      // Bill number is the type's prefix with its six-digit id; all bills get status 1.
      bills.Row(V(b), V(Numbered(tran->prefix, b)), V(tran->type), period.Day(day), V(1), voucher);

      int lines = static_cast<int>(rng.Between(1, 5));
      for (int l = 0; l < lines; ++l) {
        const std::vector<int32_t>* pool = nullptr;
        // Types 1 and 28 draw purchased items and type 2 made items; any other type, or an empty
        // pool, draws from all items.
        if (tran->type == 1 || tran->type == 28) pool = &purchased_;
        if (tran->type == 2) pool = &made_;
        int32_t index = (pool && !pool->empty())
                            ? rng.Pick(*pool)
                            : static_cast<int32_t>(rng.Between(0, options_.item_count - 1));
        const Item& item = items_[index];
        // One entry in ten is in the box or pack unit rather than the item's own.
        int32_t unit = rng.Percent(10) ? (rng.Percent(50) ? 2 : 9) : item.unit;
        Decimal qty = Dec(rng.Between(1, 100000), 2);
        // Three entries in a hundred are negative, and their amounts follow the sign.
        if (rng.Percent(3)) qty = -qty;  // red bills
        Decimal amount = (qty * item.plan).Round(2);
        // Plan price times the unit's factor, rounded to the item's decimals: 3.22 in PACK gives
        // 33.81, in BOX 38.64.
        Decimal aux = (item.plan * UnitById(unit).Factor()).Round(item.decimals);
        Variant source = Null();
        // Type 1 entries point at a source bill four times in ten, get 0 three times and NULL
        // three times; type 21 entries point at one half the time.
        if (tran->type == 1) {
          int64_t r = rng.Between(0, 9);
          source = r < 4   ? V(kFirstSourceBill + static_cast<int32_t>(rng.Between(0, 99999)))
                   : r < 7 ? V(0)
                           : Null();
        } else if (tran->type == 21 && rng.Percent(50)) {
          source = V(kFirstSourceBill + static_cast<int32_t>(rng.Between(0, 99999)));
        }
        entries.Row(V(b), V(item.id), V(unit), V(qty), V(item.plan), V(amount), V(aux),
                    V(item.plan), V(amount), V(aux), source);
      }
    }
    vouchers.Finish();
    bills.Finish();
    entries.Finish();
    // Bill ids run 1 to bill_count, so the count is also the highest id.
    max_ids_.emplace_back("ICStockBill", bill_count);
  }

  // --- Planned-price adjustment bills waiting for audit. ---
  void PlanPriceAdjustments() {
    Rng rng = Stream("plan-adjustments");
    // One bill for every hundred items, at least two.
    int count = std::max(2, options_.item_count / 100);
    TableWriter bills(connection_, "ICPlanAdjPrice",
                      {{"FInterID", kInt},
                       {"FBillNo", kText},
                       {"FDate", kDate},
                       {"FBillerID", kInt},
                       {"FStatus", kInt},
                       {"FCheckerID", kInt},
                       {"FCheckDate", kDate}},
                      summary_);
    for (int32_t i = 1; i <= count; ++i) {
      // Status 0 with no checker and no check date, dated on a random day of the current period.
      bills.Row(V(i), V(Numbered("JHTJ", i)),
                current_.Day(static_cast<int>(rng.Between(1, current_.Days()))), V(kUserId), V(0),
                Null(), Null());
    }
    bills.Finish();
    max_ids_.emplace_back("ICPlanAdjPrice", count);
  }

  // --- Operation-hours bills: one for every forty items, most in the current period. ---
  void OperationHours() {
    Rng rng = Stream("hours");
    // One bill for every forty items, at least three.
    int count = std::max(3, options_.item_count / 40);
    TableWriter bills(connection_, "OPCostHours",
                      {{"FID", kInt},
                       {"FClassTypeID", kInt},
                       {"FBillNo", kText},
                       {"FYear", kInt},
                       {"FPeriod", kInt}},
                      summary_);
    TableWriter entries(connection_, "OPCostHoursEntry",
                        {{"FEntryID", kInt},
                         {"FID", kInt},
                         {"FCostCenterID", kInt},
                         {"FHoursType", kInt},
                         {"FWorkHours", kDecimal},
                         {"FExtraRate", kDecimal},
                         {"FExtraCostItemID", kInt}},
                        summary_);
    TableWriter lines(connection_, "OPCostHoursEntryCostItem",
                      {{"FEntryID", kInt},
                       {"FCostItemID", kInt},
                       {"FStdHourRate", kDecimal},
                       {"FStdManuCost", kDecimal}},
                      summary_);
    // Entry ids run across all bills, so they never repeat within the table.
    int32_t entry_id = 0;
    for (int32_t b = 1; b <= count; ++b) {
      // Every fifth bill belongs to the previous period.
      const Period& period = (b % 5 == 0) ? previous_ : current_;
      bills.Row(V(b), V(1010204), V(Numbered("GXGS", b)), V(period.year), V(period.period));
      int n = static_cast<int>(rng.Between(1, 6));
      for (int e = 0; e < n; ++e) {
        ++entry_id;
        // Hours types 0 to 3 select a rate; one entry in twenty (the third, the
        // twenty-third, ...) has a type outside them.
        int32_t hours_type = static_cast<int32_t>(rng.Between(0, 3));
        if (entry_id % 20 == 3) hours_type = 4;
        entries.Row(V(entry_id), V(b), V(rng.Pick(centres_).id), V(hours_type),
                    V(Dec(rng.Between(50, 20000), 2)), Null(), Null());
        // Labour always, overhead seven times in ten and power three times in ten, all with NULL
        // rate and cost.
        lines.Row(V(entry_id), V(kCostItemLabour), Null(), Null());
        if (rng.Percent(70)) lines.Row(V(entry_id), V(kCostItemOverhead), Null(), Null());
        if (rng.Percent(30)) lines.Row(V(entry_id), V(kCostItemPower), Null(), Null());
      }
    }
    bills.Finish();
    entries.Finish();
    lines.Finish();
    max_ids_.emplace_back("OPCostHours", count);
    // Bill ids 1 to count are also the bill numbers used, so count becomes the current number of
    // bill type 1010204.
    bill_numbers_.emplace_back(1010204, count);
  }

  // --- Standard rate sets of both cost types for most cost centres. ---
  void RateSets() {
    Rng rng = Stream("rates");
    TableWriter sets(connection_, "StdCost_StdRateSet",
                     {{"FID", kInt},
                      {"FBillNo", kText},
                      {"FCostTypeID", kInt},
                      {"FCostCenterID", kInt},
                      {"FExtraRate", kDecimal},
                      {"FExtraCostItemID", kInt}},
                     summary_);
    TableWriter rates(connection_, "StdCost_StdRateSetEntry",
                      {{"FID", kInt},
                       {"FCostItemID", kInt},
                       {"FActualRateOfMachine", kDecimal},
                       {"FActualRateOfLabor", kDecimal},
                       {"FMachineSetupRate", kDecimal},
                       {"FLaborSetupRate", kDecimal}},
                      summary_);
    int32_t id = 0;
    for (int32_t cost_type : {1, 2}) {
      for (const CostCentre& centre : centres_) {
        // About 85 percent of centres per cost type get a set; ids run on across both cost types.
        if (!rng.Percent(85)) continue;
        ++id;
        // Extra rate 0.0000 to 0.0500, booked to overhead.
        sets.Row(V(id), V(Numbered("FLSZ", id)), V(cost_type), V(centre.id),
                 V(Dec(rng.Between(0, 500), 4)), V(kCostItemOverhead));
        for (int32_t cost_item : {kCostItemLabour, kCostItemOverhead, kCostItemPower}) {
          // Labour and overhead always get rates; power only six times in ten.
          if (cost_item == kCostItemPower && !rng.Percent(60)) continue;
          // Run rates of 1.000 to 200.000 and setup rates of 0.100 to 50.000.
          rates.Row(V(id), V(cost_item), V(Dec(rng.Between(1000, 200000), 3)),
                    V(Dec(rng.Between(1000, 200000), 3)), V(Dec(rng.Between(100, 50000), 3)),
                    V(Dec(rng.Between(100, 50000), 3)));
        }
      }
    }
    sets.Finish();
    rates.Finish();
    max_ids_.emplace_back("StdCost_StdRateSet", id);
  }

  // --- Standard-data and custom-expense standard-data bills: one of each for every
  // hundred items in the current period, a third as many left from the previous one. ---
  void StandardData() {
    Rng rng = Stream("standard-data");
    struct Standard {
      int32_t id;
      const char* number;
      const char* name;
      int32_t type;
    };
    const std::vector<Standard> standards = {{1, "001", "标准工时", 1}, {2, "002", "标准机时", 1},
                                             {3, "003", "标准产量", 1}, {4, "004", "标准能耗", 1},
                                             {5, "101", "模具摊销", 2}, {6, "102", "检验费用", 2}};
    TableWriter base(connection_, "CB_BmStandard",
                     {{"FID", kInt}, {"FNumber", kText}, {"FName", kText}, {"FTypeID", kInt}},
                     summary_);
    // The first four standards have type 1 and feed the standard-data bills, the last two have
    // type 2 and feed the custom-expense bills.
    for (const Standard& s : standards) base.Row(V(s.id), V(s.number), V(s.name), V(s.type));
    base.Finish();

    // 1,000 items give 10 current-period bills and 3 previous-period ones; 50 items give 2 and 1.
    int current_count = std::max(2, options_.item_count / 100);
    int previous_count = std::max(1, current_count / 3);
    const std::vector<const char*> notes = {"月度标准", "按定额", "试生产", "批量生产", ""};

    TableWriter data(connection_, "StdCost_StandardData",
                     {{"FID", kInt},
                      {"FClassTypeID", kInt},
                      {"FBillNo", kText},
                      {"FStandardID", kInt},
                      {"FStandardNum", kText},
                      {"FStandardName", kText},
                      {"FYearPeriod", kText},
                      {"FUser", kInt},
                      {"FISImport", kSmall}},
                     summary_);
    TableWriter data_entries(connection_, "StdCost_StandardDataEntry",
                             {{"FID", kInt},
                              {"FIndex", kInt},
                              {"FCostCenterID", kInt},
                              {"FQty", kDecimal},
                              {"FNote", kText}},
                             summary_);
    int32_t id = 0;
    // Previous-period bills are written first, so they take the lower ids.
    for (const Period* period : {&previous_, &current_}) {
      int count = period == &current_ ? current_count : previous_count;
      for (int b = 0; b < count; ++b) {
        ++id;
        // Only the four type-1 standards are drawn here.
        const Standard& s = standards[rng.Between(0, 3)];
        data.Row(V(id), V(1010200), V(Numbered("BZSJ", id)), V(s.id), V(s.number), V(s.name),
                 V(period->Text()), V(kUserId), Small(0));
        int n = static_cast<int>(rng.Between(1, 4));
        for (int e = 1; e <= n; ++e) {
          // One to four entries, each with a random centre, a quantity of 1.00 to 10,000.00 and a
          // note from the list.
          data_entries.Row(V(id), V(e), V(rng.Pick(centres_).id),
                           V(Dec(rng.Between(100, 1000000), 2)), V(rng.Pick(notes)));
        }
      }
    }
    data.Finish();
    data_entries.Finish();
    // The last id, which counts both periods' bills, becomes the current number of bill type
    // 1010200.
    bill_numbers_.emplace_back(1010200, id);

    TableWriter custom(connection_, "StdCost_CustomExpStdData",
                       {{"FID", kInt},
                        {"FClassTypeID", kInt},
                        {"FBillNO", kText},
                        {"FStandardID", kInt},
                        {"FStandardCode", kText},
                        {"FStandardName", kText},
                        {"FYear", kInt},
                        {"FPeriod", kInt},
                        {"FYearPeriod", kText},
                        {"FUserID", kInt},
                        {"FIsImport", kSmall}},
                       summary_);
    TableWriter custom_entries(connection_, "StdCost_CustomExpStdDataEntry",
                               {{"FID", kInt},
                                {"FIndex", kInt},
                                {"FCostObjectID", kInt},
                                {"FCostCenterID", kInt},
                                {"FOperationID", kInt},
                                {"FQty", kDecimal},
                                {"FNote", kText},
                                {"FModel", kText}},
                               summary_);
    // Restarts so the custom-expense bills number from 1 on their own.
    id = 0;
    for (const Period* period : {&previous_, &current_}) {
      int count = period == &current_ ? current_count : previous_count;
      for (int b = 0; b < count; ++b) {
        ++id;
        // Only the two type-2 standards are drawn here.
        const Standard& s = standards[rng.Between(4, 5)];
        custom.Row(V(id), V(1010205), V(Numbered("ZDYF", id)), V(s.id), V(s.number), V(s.name),
                   V(period->year), V(period->period), V(period->Text()), V(kUserId), Small(0));
        int n = static_cast<int>(rng.Between(1, 3));
        for (int e = 1; e <= n; ++e) {
          // Cost objects come from made items, or item 0 when there are none.
          const Item& object = items_[made_.empty() ? 0 : rng.Pick(made_)];
          std::string model = "M" + std::to_string(rng.Between(100, 999));
          custom_entries.Row(V(id), V(e), V(object.id), V(rng.Pick(centres_).id),
                             V(static_cast<int32_t>(rng.Between(1, 12))),
                             V(Dec(rng.Between(100, 100000), 2)), V(rng.Pick(notes)), V(model));
        }
      }
    }
    custom.Finish();
    custom_entries.Finish();
    // Same rule as the standard-data bills: the last id becomes the current number of bill type
    // 1010205.
    bill_numbers_.emplace_back(1010205, id);
  }

  // --- Standard-cost balances of the production orders: the previous period's closing
  // rows (types 3 and 4), the current period's opening rows carried from them (types 1
  // and 2) and its closing rows. Orders of outsourced products are kept as types 2/4. ---
  void CostBalances() {
    Rng rng = Stream("cost-balances");
    TableWriter bal(connection_, "StdCostBalance",
                    {{"FYearPeriod", kText},
                     {"FYear", kInt},
                     {"FPeriod", kInt},
                     {"FTypeID", kInt},
                     {"FICMOInterID", kInt},
                     {"FCostObjID", kInt},
                     {"FCostCenterID", kInt},
                     {"FCostItemID", kInt},
                     {"FIsOut", kSmall},
                     {"FQty", kDecimal},
                     {"FBegNotStockQty", kDecimal},
                     {"FBegBal", kDecimal},
                     {"FOnlnQty", kDecimal},
                     {"FNotStockQty", kDecimal},
                     {"FEndBal", kDecimal}},
                    summary_);
    const Decimal zero = Dec(0, 0);
    for (const Order& order : orders_) {
      const Item& product = items_[order.product];
      // Outsourced orders use 2 and 4 in place of 1 and 3, and 1 in FIsOut.
      int32_t opening = order.outsourced ? 2 : 1;
      int32_t closing = order.outsourced ? 4 : 3;
      int out = order.outsourced ? 1 : 0;
      for (int32_t cost_item : {kCostItemMaterial, kCostItemLabour, kCostItemOverhead}) {
        // Three draws shared by the previous closing row and the current opening row.
        Decimal qty = Dec(rng.Between(0, 50000), 2);
        Decimal not_stock = Dec(rng.Between(0, 5000), 2);
        Decimal balance = Dec(rng.Between(0, 50000000), 2);
        // Previous-period closing row: opening columns zero, closing quantity, unstocked quantity
        // and balance from the draws above.
        bal.Row(V(previous_.Text()), V(previous_.year), V(previous_.period), V(closing),
                V(order.id), V(product.id), V(order.centre), V(cost_item), Small(out), V(zero),
                V(zero), V(zero), V(qty), V(not_stock), V(balance));
        // Current opening row carrying the same three values into the opening columns, with
        // closing columns zero.
        bal.Row(V(current_.Text()), V(current_.year), V(current_.period), V(opening), V(order.id),
                V(product.id), V(order.centre), V(cost_item), Small(out), V(qty), V(not_stock),
                V(balance), V(zero), V(zero), V(zero));
        // Eight cost items in ten also get a current closing row with new draws; the rest have
        // none yet.
        if (rng.Percent(80)) {
          bal.Row(V(current_.Text()), V(current_.year), V(current_.period), V(closing), V(order.id),
                  V(product.id), V(order.centre), V(cost_item), Small(out), V(zero), V(zero),
                  V(zero), V(Dec(rng.Between(0, 50000), 2)), V(Dec(rng.Between(0, 5000), 2)),
                  V(Dec(rng.Between(0, 50000000), 2)));
        }
      }
    }
    bal.Finish();
  }

  // --- Counters: identifiers and bill numbers handed out here are taken. ---
  void Counters() {
    // One counter per recorded table, in the order the steps recorded them.
    for (const auto& [table, max_id] : max_ids_) {
      Execute("UPDATE ICMaxNum SET FMaxNum = ? WHERE FTableName = ?", {V(max_id), V(table)});
    }
    // One current number per bill type recorded by OperationHours and StandardData.
    for (const auto& [bill_type, number] : bill_numbers_) {
      Execute("UPDATE t_BillCodeRule SET FCurNo = ? WHERE FBillType = ?",
              {V(number), V(bill_type)});
    }
  }

  // Held by reference, so the connection must outlive the Generator; TableWriters take their own
  // shared owner from it.
  Connection& connection_;
  SampleOptions options_;
  Period current_;
  Period previous_;
  SampleSummary summary_;
  // Non-null only from BaseData to the end of Items.
  std::unique_ptr<TableWriter> base_items_;  // t_Item, open from BaseData to Items
  std::vector<Item> items_;
  // Every purchased item, in item order; holds at least item 0.
  std::vector<int32_t> purchased_;  // indexes into items_
  // Self-made and outsourced items, in item order; empty only when a single item is generated.
  std::vector<int32_t> made_;       // self-made and outsourced
  std::vector<CostCentre> centres_;
  // Ids of non-auxiliary centres; the first centre is always one.
  std::vector<int32_t> production_centres_;
  std::vector<Order> orders_;
  // Table name and highest id used, written to ICMaxNum by Counters.
  std::vector<std::pair<std::string, int32_t>> max_ids_;
  // Bill type and current number, written to t_BillCodeRule by Counters.
  std::vector<std::pair<int32_t, int32_t>> bill_numbers_;
};

void CheckOptions(const SampleOptions& options) {
  // Item count must be 1 to 1,000,000, so items_ and purchased_ are never empty.
  if (options.item_count < 1 || options.item_count > 1000000) {
    throw ComError(
        rt::kErrInvalidProcCall, kSampleSource,
        "The number of items must be 1 to 1000000, not " + std::to_string(options.item_count));
  }
  // Years 2010 to 2030 and periods 1 to 12, except 2010.01, so the previous period is never before
  // 2010.01.
  bool in_calendar = options.year >= 2010 && options.year <= 2030 && options.period >= 1 &&
                     options.period <= 12 && !(options.year == 2010 && options.period == 1);
  if (!in_calendar) {
    throw ComError(rt::kErrInvalidProcCall, kSampleSource,
                   "The current period must lie within 2010.02 and 2030.12, not " +
                       std::to_string(options.year) + "." + std::to_string(options.period));
  }
}

}  // namespace

SampleSummary GenerateSampleData(Connection& connection, const SampleOptions& options) {
  CheckOptions(options);
  // The schema check comes before any query on t_ICItem.
  if (!HasSuiteSchema(connection)) {
    throw ComError(kErrNoSchema, kSampleSource,
                   "The database has no suite schema (t_SystemProfile is missing); install it "
                   "first");
  }
  auto rs = connection.Execute("SELECT COUNT(*) FROM t_ICItem");
  // Any existing item rejects the account set before anything is written.
  if (rs && !rs->IsEOF() && rs->FieldValue(Variant(int32_t{0})).ToInt64() > 0) {
    throw ComError(kErrNotNewAccountSet, kSampleSource,
                   "The account set already holds items; sample data goes only into a new "
                   "account set");
  }
  // Everything is written through the caller's connection; this function opens no transaction of
  // its own.
  Generator generator(connection, options);
  return generator.Run();
}

SampleSummary CreateSampleAccountSet(const std::string& connection_string,
                                     const SampleOptions& options) {
  // Bad options fail here before any connection is opened; GenerateSampleData checks them again.
  CheckOptions(options);
  // Opening, installing and generating all happen inside the lambda, and its summary is what
  // RunTransactional returns here.
  return rt::host::RunTransactional([&] {
    auto connection = Connection::Create();
    connection->Open(connection_string);
    InstallSuiteDatabase(*connection);
    return GenerateSampleData(*connection, options);
  });
}

}  // namespace suite::setup
