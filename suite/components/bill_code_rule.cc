#include "suite/components/bill_code_rule.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// The connection of the component's calls within one host transaction. A caller
// that copies thousands of bills asks for a number per bill; the calls share the
// transaction's database session anyway, so one connection serves them all and is
// closed when the transaction ends, whichever way it ends.
class TransactionConnection : public rt::host::TransactionResource {
 public:
  explicit TransactionConnection(std::shared_ptr<rt::data::Connection> connection)
      : connection_(std::move(connection)) {}
  void Commit() override { CloseQuietly(connection_); }
  void Rollback() noexcept override { CloseQuietly(connection_); }
  const std::shared_ptr<rt::data::Connection>& Connection() const { return connection_; }

 private:
  std::shared_ptr<rt::data::Connection> connection_;
};

// Moves the counter (when taking) and gives the numbers. Runs on the caller's
// transaction; every refusal is raised before anything is written.
std::vector<std::string> NextNumbers(const std::string& connect, const Request& r) {
  rt::host::Transaction* transaction = rt::host::CurrentTransaction();
  const std::string key = std::string("R7MBillCodeRule:") + connect;
  std::shared_ptr<rt::data::Connection> connection;
  if (auto kept = std::dynamic_pointer_cast<TransactionConnection>(transaction->Find(key))) {
    connection = kept->Connection();
  } else {
    connection = OpenDsnConnection(connect, kBillCodeRuleSource);
    transaction->Enlist(key, std::make_shared<TransactionConnection>(connection));
  }
  int32_t updated = 0;
  if (r.take) {
    RunStatement(connection,
                 "UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * ? WHERE FBillType = ? AND "
                 "FStep > 0 AND FCurNo <= 2147483647 - FStep * ?",
                 {rt::Variant(r.count), rt::Variant(r.bill_type), rt::Variant(r.count)}, &updated);
  }
  auto rs = RunStatement(
      connection,
      "SELECT FPrefix, FSerialLength, FStep, FCurNo FROM t_BillCodeRule WHERE FBillType = ?",
      {rt::Variant(r.bill_type)});
  std::string type_text = std::to_string(r.bill_type);
  if (rs->IsEOF()) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "There is no numbering rule for bill type " + type_text);
  }
  rt::Variant prefix_value = rs->FieldValue(rt::Variant(0));
  std::string prefix = prefix_value.IsNull() ? "" : prefix_value.ToString();
  int32_t width = WholeNumber(rs->FieldValue(rt::Variant(1)), "FSerialLength", kBillCodeRuleSource);
  int64_t step = WholeNumber(rs->FieldValue(rt::Variant(2)), "FStep", kBillCodeRuleSource);
  int64_t current = WholeNumber(rs->FieldValue(rt::Variant(3)), "FCurNo", kBillCodeRuleSource);
  if (step <= 0) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "The numbering rule of bill type " + type_text + " has a step of " +
                           std::to_string(step) + "; it must be positive");
  }
  // When taking, `current` already holds the last of our serials.
  int64_t first = r.take ? current - step * (r.count - 1) : current + step;
  if (r.take ? updated == 0 : first + step * (r.count - 1) > kMaxSerial) {
    throw rt::ComError(kErrNoBillCodeRule, kBillCodeRuleSource,
                       "The numbering of bill type " + type_text + " has run out of serials");
  }
  std::vector<std::string> numbers;
  numbers.reserve(r.count);
  for (int32_t i = 0; i < r.count; ++i)
    numbers.push_back(FormatNumber(prefix, first + step * i, width));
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
