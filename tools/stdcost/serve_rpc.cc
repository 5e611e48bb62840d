/*
 * Turns a JSON-RPC body into checked calls, and then runs them against the two public components.
 * PrepareRequest parses the body without touching any database and checks each item against a
 * fixed method table for name, role and parameter forms. Each item becomes a Call that holds
 * either a ready error member or parameters that may run. RunRequest then runs the runnable calls
 * in order, each in its own host transaction with the server's context put in place of "@dsn". It
 * fills each call's record with outcome and time, and joins the answers into one object or a batch
 * array.
 */
#include "tools/stdcost/serve_rpc.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/registry.h"
#include "runtime/host/transaction.h"
#include "runtime/lumo/lumo.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/para_defaults.h"

namespace stdcost::serve {

// The kinds of parameter the members take, checked before anything runs.
enum class Param { kDsn, kText, kWhole, kBoolean, kDictionary, kDictionaryOrNothing, kAny };

// What the server adds before the call, in the call's transaction.
enum class Defaults { kNone, kMakeRequest, kApplyRequest };

// A row of the fixed table; `writes` decides whether a read-role user may call the member, and
// whether its transaction is forced to abort.
struct MethodEntry {
  const char* name;    // as called: "CPeriodic.ClosePeriod"
  const char* progid;  // the component created for the call
  const char* member;
  bool writes;  // false: the member writes nothing (a read user may call it)
  std::vector<Param> required;
  std::vector<Param> optional;
  Defaults defaults = Defaults::kNone;
};

namespace {

// Ordered, so that dctPara keeps its keys in the order the caller wrote them.
using OrderedJson = nlohmann::ordered_json;

constexpr char kStdCost[] = "R7MStdCostPublic.CMStdCostPublic";
constexpr char kPeriodic[] = "R7MStdCostPublic.CPeriodic";

// The members that write nothing: the profile read, the entry that does nothing and
// the variance-settlement check. Everything else writes.
const std::vector<MethodEntry>& Methods() {
  // Every entry's first required parameter is kDsn, so each call carries the context first and a
  // call without params is always refused.
  static const std::vector<MethodEntry> methods = {
      {"CMStdCostPublic.UpdateICSystemProfile",
       kStdCost,
       "UpdateICSystemProfile",
       true,
       {Param::kDsn},
       {}},
      {"CMStdCostPublic.GetSystemProfile",
       kStdCost,
       "GetSystemProfile",
       false,
       {Param::kDsn, Param::kText, Param::kText},
       {}},
      {"CMStdCostPublic.StartStdCost", kStdCost, "StartStdCost", true, {Param::kDsn}, {}},
      {"CMStdCostPublic.UpdateOPHoursCostItem",
       kStdCost,
       "UpdateOPHoursCostItem",
       false,
       {Param::kDsn, Param::kAny},
       {}},
      {"CMStdCostPublic.MakeStdCostEffectRequest",
       kStdCost,
       "MakeStdCostEffectRequest",
       true,
       {Param::kDsn, Param::kDictionaryOrNothing},
       {},
       Defaults::kMakeRequest},
      {"CMStdCostPublic.UpdateEffectRequestData",
       kStdCost,
       "UpdateEffectRequestData",
       true,
       {Param::kDsn, Param::kDictionary},
       {},
       Defaults::kApplyRequest},
      {"CPeriodic.CheckIsEoPCostVarClosing",
       kPeriodic,
       "CheckIsEoPCostVarClosing",
       false,
       {Param::kDsn},
       {}},
      {"CPeriodic.ClosePeriod", kPeriodic, "ClosePeriod", true, {Param::kDsn}, {}},
      {"CPeriodic.SetCurrentPeriod",
       kPeriodic,
       "SetCurrentPeriod",
       true,
       {Param::kDsn, Param::kWhole, Param::kWhole},
       {Param::kBoolean}},
  };
  return methods;
}

// Linear search with exact, case-sensitive matching on the full "Class.Member" name.
const MethodEntry* FindMethod(const std::string& name) {
  for (const MethodEntry& m : Methods()) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Keys of connection and context strings, blanks removed and lower-cased. A text
// holding one of them followed by "=" is taken for a connection string.
constexpr const char* kConnectionKeys[] = {
    "connectstring=",  "provider=", "datasource=", "driver=",   "server=", "dsn=",
    "filedsn=",        "uid=",      "pwd=",        "password=", "userid=", "database=",
    "initialcatalog=", "dbmsname=", "language="};

// "@dsn" itself counts as connection text, so it is refused in every position but the first.
// Blanks are dropped before matching, so "Data Source =" folds to "datasource=" and is caught.
bool LooksLikeConnectionText(const std::string& text) {
  if (text == "@dsn") return true;
  std::string folded;
  for (char c : rt::Lower(text)) {
    if (c == ' ' || c == '\t') continue;
    folded += c;
  }
  for (const char* key : kConnectionKeys) {
    if (folded.find(key) != std::string::npos) return true;
  }
  return false;
}

// Walks strings, array items and object values; object keys are not looked at.
bool CarriesConnectionText(const OrderedJson& value, int depth = 0) {
  if (depth > 64) return false;  // the conversion refuses such nesting anyway
  if (value.is_string()) return LooksLikeConnectionText(value.get<std::string>());
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (CarriesConnectionText(item, depth + 1)) return true;
    }
  }
  return false;
}

// The deepest nesting of arrays and objects in JSON text, strings skipped. Looked at
// before the text is parsed: copying or freeing a value nested a million deep would
// exhaust the stack, and no call takes more than a few levels.
int NestingDepth(const std::string& text) {
  // Depth can go below zero on unbalanced text; the parser rejects such a body afterwards.
  // Brackets inside strings are skipped: in [{"a":"[[["}] the deepest level is 2.
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Deeper than json_values converts (64) and deeper than any dctPara.
constexpr int kMaxNesting = 66;

// A marker is an object with exactly one key of "$" plus at least one more character, such as
// {"$nothing": true}. Such an object is a value form, not a dictionary.
bool IsMarkerObject(const OrderedJson& value) {
  return value.is_object() && value.size() == 1 && value.begin().key().size() > 1 &&
         value.begin().key()[0] == '$';
}

bool IsNothing(const OrderedJson& value) {
  // This only asks whether the key is there, so {"$nothing": false} also counts as nothing.
  return value.is_null() || (IsMarkerObject(value) && value.contains("$nothing"));
}

// Why `value` does not fit `kind`, or "" when it does.
std::string Misfit(const OrderedJson& value, Param kind) {
  switch (kind) {
    case Param::kDsn:
      // Only the exact string "@dsn" fits; any other value, including a real context, is refused.
      return value == OrderedJson("@dsn")
                 ? ""
                 : "the context is written \"@dsn\" and filled by the server; a "
                   "request never carries a connection string";
    case Param::kText:
      return value.is_string() ? "" : "a text is expected";
    case Param::kWhole:
      // 2147483647 fits; 2147483648 and 1.0 do not.
      return value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                     value.get<int64_t>() <= INT32_MAX
                 ? ""
                 : "a whole number of 32 bits is expected";
    case Param::kBoolean:
      return value.is_boolean() ? "" : "true or false is expected";
    case Param::kDictionary:
      return value.is_object() && !IsMarkerObject(value) ? "" : "an object (dctPara) is expected";
    case Param::kDictionaryOrNothing:
      return (value.is_object() && !IsMarkerObject(value)) || IsNothing(value)
                 ? ""
                 : "an object (dctPara), null or {\"$nothing\": true} is expected";
    case Param::kAny:
      return "";
  }
  return "";
}

std::string CheckParams(const MethodEntry& method, const OrderedJson& params) {
  // For SetCurrentPeriod, low is 3 and high is 4. Two params give "CPeriodic.SetCurrentPeriod
  // takes 3 to 4 parameters, not 2".
  const size_t low = method.required.size(), high = low + method.optional.size();
  if (params.size() < low || params.size() > high) {
    return method.name + std::string(" takes ") +
           (low == high ? std::to_string(low)
                        : std::to_string(low) + " to " + std::to_string(high)) +
           " parameters, not " + std::to_string(params.size());
  }
  for (size_t i = 0; i < params.size(); ++i) {
    // Positions past the required ones take their kinds from the optional list, in order.
    Param kind = i < low ? method.required[i] : method.optional[i - low];
    std::string why = Misfit(params[i], kind);
    if (!why.empty()) return "parameter " + std::to_string(i + 1) + ": " + why;
    // Position 0 is skipped because it has just been checked to be "@dsn", which would itself read
    // as connection text.
    if (i > 0 && CarriesConnectionText(params[i])) {
      return "parameter " + std::to_string(i + 1) +
             " reads like a connection string; the server fills the context itself";
    }
  }
  return "";
}

std::string Response(const OrderedJson& id, const std::string& member_name,
                     const std::string& member) {
  // `member` is pasted in raw and must already be JSON text; the id is serialised, so a missing id
  // shows as null.
  return "{\"jsonrpc\": \"2.0\", \"" + member_name + "\": " + member + ", \"id\": " + id.dump() +
         "}";
}

std::string RaisedError(const rt::ComError& error) {
  // Description and source go through WithoutPasswords; the description is used for both the
  // message and data.description.
  const std::string description = WithoutPasswords(error.Description());
  return "{\"code\": -32000, \"message\": " + JsonString(description) +
         ", \"data\": {\"number\": " + std::to_string(error.Number()) +
         ", \"source\": " + JsonString(WithoutPasswords(error.Source())) +
         ", \"description\": " + JsonString(description) +
         ", \"helpFile\": " + JsonString(error.HelpFile()) +
         ", \"helpContext\": " + std::to_string(error.HelpContext()) + "}}";
}

// Keys of dctPara that the caller left out, filled as make-request and
// apply-request fill them, inside the call's transaction: a new requisition takes
// its number from the account set's counter, so concurrent callers never collide.
void FillDefaults(const MethodEntry& method, const std::string& context,
                  std::vector<rt::Variant>& args) {
  // args[1] is the dctPara in both members that take defaults.
  if (method.defaults == Defaults::kNone || args.size() < 2) return;
  // The cast fails for anything other than a dictionary, such as Nothing; then nothing is filled.
  auto para = std::dynamic_pointer_cast<rt::lumo::Dictionary>(args[1].ToObject());
  if (!para) return;  // an unset dctPara: the member answers False by itself
  std::vector<std::string> defaulted;
  if (method.defaults == Defaults::kMakeRequest) {
    FillMakeRequestDefaults(context, *para, &defaulted);
  } else {
    // "The latest requisition" is no default between callers who do not see each
    // other's work.
    if (!para->Lookup("InterID"))
      throw UsageError("dctPara needs InterID, the requisition to apply");
    FillApplyRequestDefaults(context, *para, &defaulted);
  }
}

void RunCall(PreparedRequest::Call& call, const std::string& context) {
  const MethodEntry& method = *call.method;
  std::vector<rt::Variant> args;
  try {
    // The JSON at position 0 is only "@dsn"; the real context string takes its place.
    for (size_t i = 0; i < call.params.size(); ++i) {
      args.push_back(i == 0 ? rt::Variant(context) : VariantFromJson(call.params[i]));
    }
  } catch (const UsageError& e) {
    // A conversion error is answered before any transaction or component is created.
    call.record.outcome = "invalid";
    call.error = ErrorMember(-32602, e.what());
    return;
  }
  try {
    // Defaults, creation and the call all run inside one transaction, so a default requisition
    // number is taken in the same transaction as the write that uses it.
    rt::Variant result = rt::host::RunTransactional([&] {
      FillDefaults(method, context, args);
      rt::ObjectPtr component = rt::CreateObject(method.progid);
      rt::Variant value = component->Invoke(method.member, rt::CallKind::kMethod, args);
      // Whatever a site's components do, a member that writes nothing commits nothing.
      if (!method.writes) rt::host::SetAbort();
      return value;
    });
    // The context goes in by reference and would come back whole: it stays "@dsn".
    args[0] = rt::Variant(std::string("@dsn"));
    call.record.outcome = "ok";
    call.result = CallResultToJson(result, args);
  } catch (const UsageError& e) {
    call.record.outcome = "invalid";
    call.error = ErrorMember(-32602, e.what());
  } catch (const rt::ComError& e) {
    call.record.outcome = "error";
    call.error = RaisedError(e);
  } catch (const std::exception&) {
    call.record.outcome = "fault";
    call.error = ErrorMember(-32603, "Internal error");
  }
}

}  // namespace

// PrepareRequest never sets a result, so a call with no error is one still to run.
bool PreparedRequest::NeedsWorker() const {
  for (const Call& call : calls) {
    if (call.error.empty()) return true;
  }
  return false;
}

std::string ErrorMember(int code, const std::string& message) {
  return "{\"code\": " + std::to_string(code) + ", \"message\": " + JsonString(message) + "}";
}

std::string ErrorResponse(int code, const std::string& message) {
  // A default-constructed ordered_json is null, so the response carries "id": null.
  return Response(OrderedJson(), "error", ErrorMember(code, message));
}

// Pairs in table order.
std::vector<std::pair<std::string, bool>> MethodNames() {
  std::vector<std::pair<std::string, bool>> names;
  for (const MethodEntry& m : Methods()) names.emplace_back(m.name, m.writes);
  return names;
}

PreparedRequest PrepareRequest(const std::string& body, const User& user, const Limits& limits) {
  PreparedRequest request;
  // Every refusal writes both the error member and the outcome, so a refused call has a record for
  // the log and the metrics.
  auto refuse = [](PreparedRequest::Call& call, int code, const std::string& message,
                   const char* outcome) {
    call.error = ErrorMember(code, message);
    call.record.outcome = outcome;
  };
  // The depth check comes before parsing, so an overly nested body is never built into a value.
  if (NestingDepth(body) > kMaxNesting) {
    PreparedRequest::Call call;
    // A refused whole body becomes a single call with a null id and respond left true, so it is
    // answered with one error object.
    call.record.method = "other";
    refuse(call, -32600,
           "Invalid Request: nested deeper than " + std::to_string(kMaxNesting) + " levels",
           "invalid");
    request.calls.push_back(std::move(call));
    return request;
  }
  OrderedJson json = OrderedJson::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    PreparedRequest::Call call;
    call.record.method = "other";
    refuse(call, -32700, "Parse error: the body is not JSON", "invalid");
    request.calls.push_back(std::move(call));
    return request;
  }
  std::vector<OrderedJson> items;
  if (json.is_array()) {
    request.batch = true;
    if (json.empty() || json.size() > static_cast<size_t>(limits.max_batch)) {
      // An empty or oversized batch is answered as a single error object, not as an array.
      request.batch = false;
      PreparedRequest::Call call;
      call.record.method = "other";
      refuse(call, -32600,
             json.empty() ? "Invalid Request: an empty batch"
                          : "Invalid Request: a batch of more than " +
                                std::to_string(limits.max_batch) + " calls",
             "invalid");
      request.calls.push_back(std::move(call));
      return request;
    }
    items.assign(json.begin(), json.end());
  } else {
    items.push_back(std::move(json));
  }
  for (OrderedJson& item : items) {
    PreparedRequest::Call call;
    // The label stays "other" until the method is found in the table, so an unknown name never
    // becomes a metric label.
    call.record.method = "other";
    if (!item.is_object()) {
      refuse(call, -32600, "Invalid Request: a call is a JSON object", "invalid");
      request.calls.push_back(std::move(call));
      continue;
    }
    auto id = item.find("id");
    if (id == item.end()) {
      // Without an id, the call is a notification. It still runs, but later refusals of it
      // (unknown method, forbidden, bad params) get no answer.
      call.respond = false;
    } else if (id->is_string() || id->is_number() || id->is_null()) {
      call.id = *id;
    } else {
      refuse(call, -32600, "Invalid Request: id must be a text, a number or null", "invalid");
      request.calls.push_back(std::move(call));
      continue;
    }
    auto version = item.find("jsonrpc");
    auto method = item.find("method");
    if (version == item.end() || *version != OrderedJson("2.0") || method == item.end() ||
        !method->is_string()) {
      call.respond = true;  // an invalid request is answered even without an id
      refuse(call, -32600, "Invalid Request: jsonrpc must be \"2.0\" and method a text", "invalid");
      request.calls.push_back(std::move(call));
      continue;
    }
    call.method = FindMethod(method->get<std::string>());
    if (call.method == nullptr) {
      refuse(call, -32601, "Method not found: only the members of CMStdCostPublic and CPeriodic",
             "unknown-method");
      request.calls.push_back(std::move(call));
      continue;
    }
    call.record.method = call.method->name;
    auto params = item.find("params");
    if (params == item.end()) {
      // Missing params become an empty list, which CheckParams then refuses because the context is
      // required.
      call.params = OrderedJson::array();
    } else if (params->is_array()) {
      call.params = *params;
    } else {
      refuse(call, -32602, "Invalid params: params are positional, a JSON array", "invalid");
      request.calls.push_back(std::move(call));
      continue;
    }
    // The role is checked before the parameters, so a read user calling a writing member gets
    // -32003 even with bad parameters.
    if (call.method->writes && user.role != Role::kWrite) {
      refuse(
          call, -32003,
          std::string("Forbidden: ") + call.method->name + " writes, and this user's role is read",
          "forbidden");
      request.calls.push_back(std::move(call));
      continue;
    }
    std::string why = CheckParams(*call.method, call.params);
    // A call is pushed even when it is refused, so batch answers keep the order of the request.
    if (!why.empty()) refuse(call, -32602, "Invalid params: " + why, "invalid");
    request.calls.push_back(std::move(call));
  }
  return request;
}

std::string RunRequest(PreparedRequest& request, const std::string& context) {
  std::vector<std::string> answers;
  for (PreparedRequest::Call& call : request.calls) {
    // Only calls with neither error nor result run, so calling RunRequest twice does not run a
    // call again.
    if (call.error.empty() && call.result.empty()) {
      // The time covers conversion, the transaction and the component call together.
      auto start = std::chrono::steady_clock::now();
      RunCall(call, context);
      call.record.ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    }
    if (!call.respond) continue;
    if (!call.result.empty()) {
      answers.push_back(Response(call.id, "result", call.result));
    } else {
      answers.push_back(Response(call.id, "error", call.error));
    }
  }
  // A request made only of notifications gets an empty body.
  if (answers.empty()) return "";
  if (!request.batch) return answers.front();
  std::string body = "[";
  // Answers are joined with ", " in the order of the calls that are answered.
  for (size_t i = 0; i < answers.size(); ++i) body += (i ? ", " : "") + answers[i];
  return body + "]";
}

}  // namespace stdcost::serve
