/*
 * Late-bound dispatch for CPeriodic: a static table maps each member's name and dispatch id to a
 * handler that checks the argument count, converts the arguments and calls the typed method.
 * Invoke and InvokeById share that table and refuse property puts and unknown members with
 * RaiseNoSuchMember. BindContext builds the parser and the data source that the operations use.
 */
#include "src/period/c_periodic.h"

#include <functional>
#include <string>

#include "src/context/dispatch_args.h"

namespace r7m {
namespace {

using Args = std::span<rt::Variant>;

// Name, interface slot and dispatch id; the entries are in slot order and PeriodicTable addresses
// them by index.
constexpr CPeriodic::Member kPeriodicMembers[] = {
    {"CheckIsEoPCostVarClosing", 7, 0x60030002},
    {"ClosePeriod", 8, 0x60030003},
    {"SetCurrentPeriod", 9, 0x60030006},
};

// Function-local static built on first use, shared by every handler's error reports.
const std::string& PeriodicSource() {
  static const std::string source = kCPeriodicSource;
  return source;
}

// The late-bound members: each of kPeriodicMembers (in slot order) with its handler.
const rt::DispatchTable<CPeriodic>& PeriodicTable() {
  static const rt::DispatchTable<CPeriodic> table = {
      {kPeriodicMembers[0].name, kPeriodicMembers[0].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         CheckArguments(a, 1, 1, PeriodicSource());
         return rt::Variant(self.CheckIsEoPCostVarClosing(TextArg(a, 0, PeriodicSource())));
       }},
      {kPeriodicMembers[1].name, kPeriodicMembers[1].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         CheckArguments(a, 1, 1, PeriodicSource());
         return rt::Variant(self.ClosePeriod(TextArg(a, 0, PeriodicSource())));
       }},
      {kPeriodicMembers[2].name, kPeriodicMembers[2].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         // SetCurrentPeriod takes three or four arguments; an absent fourth reads as false.
         CheckArguments(a, 3, 4, PeriodicSource());
         return rt::Variant(self.SetCurrentPeriod(
             TextArg(a, 0, PeriodicSource()), LongArg(a, 1, PeriodicSource()),
             LongArg(a, 2, PeriodicSource()), OptionalBoolArg(a, 3, false, PeriodicSource())));
       }},
  };
  return table;
}

}  // namespace

bool CPeriodic::SupportsInterface(std::string_view iid) { return rt::SameText(iid, kInterfaceId); }

std::span<const CPeriodic::Member> CPeriodic::Members() { return kPeriodicMembers; }

CPeriodic::~CPeriodic() {
  mDataSource.reset();
  mParse.reset();
}

int32_t CPeriodic::GetIdOfName(std::string_view name) const { return PeriodicTable().IdOf(name); }

rt::Variant CPeriodic::Invoke(std::string_view name, rt::CallKind kind, Args args) {
  const auto* member = PeriodicTable().Find(name);
  // A put is refused with the same error as an unknown name, since every member is a method.
  if (member == nullptr || kind == rt::CallKind::kPut) RaiseNoSuchMember(name, PeriodicSource());
  return member->fn(*this, kind, args);
}

rt::Variant CPeriodic::InvokeById(int32_t dispid, rt::CallKind kind, Args args) {
  const auto* member = PeriodicTable().FindId(dispid);
  // An unknown id is reported with its number, as no name is known for it.
  if (member == nullptr)
    RaiseNoSuchMember("dispatch id " + std::to_string(dispid), PeriodicSource());
  if (kind == rt::CallKind::kPut) RaiseNoSuchMember(member->name, PeriodicSource());
  return member->fn(*this, kind, args);
}

void CPeriodic::BindContext(const std::string& sDsn) {
  // mParse is replaced before parsing, so when ParseString raises, mParse holds the new parser
  // while mDataSource still holds the previous binding's.
  mParse = std::make_shared<CParse>();
  mParse->ParseString(sDsn);
  // Replacing the data source lets go of the previous binding's parser.
  mDataSource = std::make_shared<cDataSource>();
  mDataSource->SetParseObject(mParse);
}

}  // namespace r7m
