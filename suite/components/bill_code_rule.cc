#include "suite/components/bill_code_rule.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "runtime/host/transaction.h"
#include "runtime/lumo/lumo.h"
#include "suite/components/suite_db.h"
#include "suite/components/suite_errors.h"

namespace suite {
namespace {

constexpr const char* kBillCodeRuleSource = "R7MBillCodeRule.clsBillCodeRule.GetNewBillID";
constexpr int32_t kMaxCount = 10000;
constexpr int64_t kMaxSerial = INT32_MAX;

struct Request {
  int32_t bill_type = 0;
  int32_t count = 1;
  bool take = true;
};

std::shared_ptr<rt::lumo::Dictionary> DictionaryArgument(const rt::Variant& value,
                                                         const std::string& what) {
  std::shared_ptr<rt::lumo::Dictionary> dictionary;
  if (value.IsObject())
    dictionary = std::dynamic_pointer_cast<rt::lumo::Dictionary>(value.ToObject());
  if (!dictionary)
    throw rt::ComError(rt::kErrTypeMismatch, kBillCodeRuleSource, what + " must be a Dictionary");
  return dictionary;
}

Request ReadRequest(const rt::lumo::Dictionary& request) {
  Request r;
  rt::Variant bill_type;
  if (!request.Lookup("FBillType", &bill_type)) {
    throw rt::ComError(rt::kErrTypeMismatch, kBillCodeRuleSource, "The request gives no FBillType");
  }
  r.bill_type = WholeNumber(bill_type, "The request's FBillType", kBillCodeRuleSource);
  rt::Variant flag;
  if (request.Lookup("MoreBillID", &flag) && !flag.IsNull() && flag.ToBool()) {
    rt::Variant count;
    if (request.Lookup("BillNumber", &count)) {
      r.count = WholeNumber(count, "The request's BillNumber", kBillCodeRuleSource);
    }
    if (r.count < 1 || r.count > kMaxCount) {
      throw rt::ComError(rt::kErrInvalidProcCall, kBillCodeRuleSource,
                         "The request's BillNumber must lie between 1 and " +
                             std::to_string(kMaxCount) + ", not " + std::to_string(r.count));
    }
  }
  rt::Variant auto_update;
  bool update = !request.Lookup("AutoUpdateCurNo", &auto_update) || auto_update.IsNull() ||
                auto_update.ToBool();
  r.take = update;
  return r;
}

std::string FormatNumber(const std::string& prefix, int64_t serial, int32_t width) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", std::clamp(width, 1, 20),
                static_cast<long long>(serial));
  return prefix + digits;
}

// The numbering rule of a bill type as read from t_BillCodeRule.
struct Rule {
  std::string prefix;
  int32_t width = 1;
  int64_t step = 1;
  int64_t current = 0;  // FCurNo
};

// Reads the rule of `bill_type`; raises when there is none or its step is not positive.
Rule ReadRule(const std::shared_ptr<rt::data::Connection>& connection, int32_t bill_type) {
  auto rs = RunStatement(
      connection,
      "SELECT FPrefix, FSerialLength, FStep, FCurNo FROM t_BillCodeRule WHERE FBillType = ?",
      {rt::Variant(bill_type)});
  std::string type_text = std::to_string(bill_type);
  if (rs->IsEOF()) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "There is no numbering rule for bill type " + type_text);
  }
  Rule rule;
  rt::Variant prefix_value = rs->FieldValue(rt::Variant(0));
  rule.prefix = prefix_value.IsNull() ? "" : prefix_value.ToString();
  rule.width = WholeNumber(rs->FieldValue(rt::Variant(1)), "FSerialLength", kBillCodeRuleSource);
  rule.step = WholeNumber(rs->FieldValue(rt::Variant(2)), "FStep", kBillCodeRuleSource);
  rule.current = WholeNumber(rs->FieldValue(rt::Variant(3)), "FCurNo", kBillCodeRuleSource);
  if (rule.step <= 0) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "The numbering rule of bill type " + type_text + " has a step of " +
                           std::to_string(rule.step) + "; it must be positive");
  }
  return rule;
}

// Moves the counter of `bill_type` by `count` steps; false when the rule is missing, its
// step is not positive or the counter would pass the largest serial.
bool MoveCounter(const std::shared_ptr<rt::data::Connection>& connection, int32_t bill_type,
                 int64_t count) {
  int32_t updated = 0;
  RunStatement(connection,
               "UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * ? WHERE FBillType = ? AND "
               "FStep > 0 AND FCurNo <= 2147483647 - FStep * ?",
               {rt::Variant(static_cast<int32_t>(count)), rt::Variant(bill_type),
                rt::Variant(static_cast<int32_t>(count))},
               &updated);
  return updated != 0;
}

// The component's state within one host transaction: the connection its calls share
// and, per bill type, the serials taken ahead and not yet given out.
//
// A caller that copies thousands of bills asks for a number per bill. Moving the counter
// row once per number writes a new version of that row each time, and on engines that
// keep every version a transaction writes (PostgreSQL) each further write walks all of
// them: the work grows with the square of the bills. So within a transaction the
// counter is moved for a block of serials at a time (what the call asks for plus as many
// as were given so far, at most kMaxBlock more: 1, 2, 4, 8, ...) and the numbers are
// given out of the block. The row stays locked by the transaction from the first move on, so
// nobody else can take serials meanwhile; before the transaction commits, the serials of
// the block that were not given out are handed back by moving the counter back, so the
// committed counter is the last number given, exactly as with one move per number. The
// hand-back is guarded by the counter's value: if anything else moved the counter in the
// same transaction, it is left where it is (a gap in the numbering, never a number given
// twice). A rollback undoes the moves with everything else.
class TransactionState : public rt::host::TransactionResource {
 public:
  static constexpr int64_t kMaxBlock = 512;

  explicit TransactionState(std::shared_ptr<rt::data::Connection> connection)
      : connection_(std::move(connection)) {}

  void Prepare() override {
    for (auto& [bill_type, block] : blocks_) {
      const int64_t unused = (block.last - block.next) / block.rule.step + 1;
      if (block.next > block.last || unused <= 0) continue;
      GiveBack(bill_type, unused, block.last);
    }
    blocks_.clear();
  }
  void Commit() override { CloseQuietly(connection_); }
  void Rollback() noexcept override {
    blocks_.clear();
    CloseQuietly(connection_);
  }
  const std::shared_ptr<rt::data::Connection>& Connection() const { return connection_; }

  // The serials for `r` (the first, then one per step), taking them when asked to.
  std::vector<int64_t> Serials(const Request& r, Rule* rule_out) {
    auto found = blocks_.find(r.bill_type);
    Block* block = found == blocks_.end() ? nullptr : &found->second;
    if (!r.take) {
      // Only looking: the next serials after those given out, the block's included.
      Rule rule = block ? block->rule : ReadRule(connection_, r.bill_type);
      const int64_t first = block ? block->next : rule.current + rule.step;
      if (first + rule.step * (r.count - 1) > kMaxSerial) RunOut(r.bill_type);
      *rule_out = rule;
      return Sequence(first, rule.step, r.count);
    }
    const int64_t available = block ? (block->last - block->next) / block->rule.step + 1 : 0;
    if (block && available >= r.count) {
      std::vector<int64_t> serials = Sequence(block->next, block->rule.step, r.count);
      block->next += block->rule.step * r.count;
      block->given += r.count;
      *rule_out = block->rule;
      return serials;
    }
    // Take a new block: what is asked for, plus as many again as were given out of
    // this bill type so far in the transaction (within kMaxBlock), so the moves grow
    // fewer as the calls go on. A block that would pass the largest serial shrinks
    // to what is asked for.
    if (block && available > 0) {
      // The rest of the old block is too small: give it back first so serials stay
      // consecutive (the row is ours; the guard only protects against outside moves).
      GiveBack(r.bill_type, available, block->last);
    }
    const int64_t given = block ? block->given : 0;
    int64_t size = r.count + std::min<int64_t>(given, kMaxBlock);
    bool moved = MoveCounter(connection_, r.bill_type, size);
    if (!moved && size > r.count) {
      size = r.count;
      moved = MoveCounter(connection_, r.bill_type, size);
    }
    if (!moved) {
      ReadRule(connection_, r.bill_type);  // raises when there is no usable rule
      RunOut(r.bill_type);
    }
    Rule rule = ReadRule(connection_, r.bill_type);
    Block fresh;
    fresh.rule = rule;
    fresh.last = rule.current;
    fresh.next = rule.current - rule.step * (size - 1);
    fresh.given = given;
    std::vector<int64_t> serials = Sequence(fresh.next, rule.step, r.count);
    fresh.next += rule.step * r.count;
    fresh.given += r.count;
    blocks_[r.bill_type] = fresh;
    *rule_out = rule;
    return serials;
  }

 private:
  struct Block {
    Rule rule;
    int64_t next = 0;   // the next serial to give
    int64_t last = 0;   // the last serial taken (the counter's value)
    int64_t given = 0;  // serials of this bill type given in the transaction
  };

  // Moves the counter of `bill_type` back by `count` serials, if it still stands at
  // `last` (the end of our block).
  void GiveBack(int32_t bill_type, int64_t count, int64_t last) {
    RunStatement(connection_,
                 "UPDATE t_BillCodeRule SET FCurNo = FCurNo - FStep * ? WHERE FBillType = ? AND "
                 "FCurNo = ?",
                 {rt::Variant(static_cast<int32_t>(count)), rt::Variant(bill_type),
                  rt::Variant(static_cast<int32_t>(last))});
  }

  static std::vector<int64_t> Sequence(int64_t first, int64_t step, int32_t count) {
    std::vector<int64_t> out;
    out.reserve(count);
    for (int32_t i = 0; i < count; ++i) out.push_back(first + step * i);
    return out;
  }
  [[noreturn]] static void RunOut(int32_t bill_type) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "The numbering of bill type " + std::to_string(bill_type) +
                           " has run out of serials");
  }

  std::shared_ptr<rt::data::Connection> connection_;
  std::map<int32_t, Block> blocks_;
};

// Moves the counter (when taking) and gives the numbers. Runs on the caller's
// transaction; every refusal is raised before anything is written.
std::vector<std::string> NextNumbers(const std::string& connect, const Request& r) {
  rt::host::Transaction* transaction = rt::host::CurrentTransaction();
  const std::string key = std::string("R7MBillCodeRule:") + connect;
  auto state = std::dynamic_pointer_cast<TransactionState>(transaction->Find(key));
  if (!state) {
    state = std::make_shared<TransactionState>(OpenDsnConnection(connect, kBillCodeRuleSource));
    transaction->Enlist(key, state);
  }
  Rule rule;
  std::vector<int64_t> serials = state->Serials(r, &rule);
  std::vector<std::string> numbers;
  numbers.reserve(serials.size());
  for (int64_t serial : serials) numbers.push_back(FormatNumber(rule.prefix, serial, rule.width));
  return numbers;
}

class BillCodeRule : public rt::Object {
 public:
  std::string ClassName() const override { return "clsBillCodeRule"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<BillCodeRule>& Table() {
    static const rt::DispatchTable<BillCodeRule> table = {
        {"GetNewBillID", 1,
         [](BillCodeRule& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 2, 4, kBillCodeRuleSource);
           return self.GetNewBillID(a);
         }},
    };
    return table;
  }

  rt::Variant GetNewBillID(std::span<rt::Variant> a) {
    std::string connect = TextArgument(a[0], "The connect text", kBillCodeRuleSource);
    auto request = DictionaryArgument(a[1], "The request");
    std::shared_ptr<rt::lumo::Dictionary> more;
    if (rt::HasArg(a, 3) && !(a[3].IsObject() && !a[3].ToObject())) {
      more = DictionaryArgument(a[3], "The dictionary of further numbers");
    }
    Request r = ReadRequest(*request);

    std::vector<std::string> numbers;
    if (rt::host::CurrentTransaction() != nullptr) {
      numbers = NextNumbers(connect, r);
    } else {
      // The counter update and the read that follows it must be one unit of work, or
      // a concurrent caller could slip between them.
      numbers = rt::host::RunTransactional([&] { return NextNumbers(connect, r); });
    }
    if (a.size() > 2) a[2] = rt::Variant(r.take);
    if (more) {
      for (size_t i = 0; i < numbers.size(); ++i) {
        more->SetValue(std::to_string(i + 1), rt::Variant(numbers[i]));
      }
    }
    return rt::Variant(numbers.front());
  }
};

}  // namespace

rt::ObjectPtr CreateBillCodeRule() { return std::make_shared<BillCodeRule>(); }

}  // namespace suite
