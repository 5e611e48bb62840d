#include "src/period/c_periodic.h"

#include <functional>
#include <string>

#include "src/context/dispatch_args.h"

namespace r7m {
namespace {

using Args = std::span<rt::Variant>;

constexpr CPeriodic::Member kMembers[] = {
    {"CheckIsEoPCostVarClosing", 7, 0x60030002},
    {"ClosePeriod", 8, 0x60030003},
    {"SetCurrentPeriod", 9, 0x60030006},
};

const std::string& Source() {
  static const std::string source = kCPeriodicSource;
  return source;
}

// The late-bound members: each of kMembers (in slot order) with its handler.
const rt::DispatchTable<CPeriodic>& Table() {
  static const rt::DispatchTable<CPeriodic> table = {
      {kMembers[0].name, kMembers[0].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         CheckArguments(a, 1, 1, Source());
         return rt::Variant(self.CheckIsEoPCostVarClosing(TextArg(a, 0, Source())));
       }},
      {kMembers[1].name, kMembers[1].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         CheckArguments(a, 1, 1, Source());
         return rt::Variant(self.ClosePeriod(TextArg(a, 0, Source())));
       }},
      {kMembers[2].name, kMembers[2].dispid,
       [](CPeriodic& self, rt::CallKind, Args a) {
         CheckArguments(a, 3, 4, Source());
         return rt::Variant(self.SetCurrentPeriod(TextArg(a, 0, Source()), LongArg(a, 1, Source()),
                                                  LongArg(a, 2, Source()),
                                                  OptionalBoolArg(a, 3, false, Source())));
       }},
  };
  return table;
}

[[noreturn]] void NoSuchMember(std::string_view what) {
  throw rt::ComError(rt::kErrNotSupported, Source(),
                     "Object doesn't support this property or method: " + std::string(what));
}

}  // namespace

bool CPeriodic::SupportsInterface(std::string_view iid) { return rt::SameText(iid, kInterfaceId); }

std::span<const CPeriodic::Member> CPeriodic::Members() { return kMembers; }

CPeriodic::~CPeriodic() {
  mDataSource.reset();
  mParse.reset();
}

int32_t CPeriodic::GetIdOfName(std::string_view name) const { return Table().IdOf(name); }

rt::Variant CPeriodic::Invoke(std::string_view name, rt::CallKind kind, Args args) {
  const auto* member = Table().Find(name);
  if (member == nullptr || kind == rt::CallKind::kPut) NoSuchMember(name);
  return member->fn(*this, kind, args);
}

rt::Variant CPeriodic::InvokeById(int32_t dispid, rt::CallKind kind, Args args) {
  const auto* member = Table().FindId(dispid);
  if (member == nullptr) NoSuchMember("dispatch id " + std::to_string(dispid));
  if (kind == rt::CallKind::kPut) NoSuchMember(member->name);
  return member->fn(*this, kind, args);
}

void CPeriodic::BindContext(const std::string& sDsn) {
  mParse = std::make_shared<CParse>();
  mParse->ParseString(sDsn);
  // Replacing the data source lets go of the previous binding's parser.
  mDataSource = std::make_shared<cDataSource>();
  mDataSource->SetParseObject(mParse);
}

}  // namespace r7m
