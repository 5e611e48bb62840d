#include "src/period/c_periodic.h"

#include <functional>

#include "src/context/dispatch_args.h"

namespace r7m {
namespace {

using Args = std::span<rt::Variant>;
using Handler = std::function<rt::Variant(CPeriodic&, Args)>;

constexpr CPeriodic::Member kMembers[] = {
    {"CheckIsEoPCostVarClosing", 7, 0x60030002},
    {"ClosePeriod", 8, 0x60030003},
    {"SetCurrentPeriod", 9, 0x60030006},
};

const std::string& Source() {
  static const std::string source = kCPeriodicSource;
  return source;
}

// Handlers in slot order, beside kMembers.
const Handler kHandlers[] = {
    [](CPeriodic& self, Args a) {
      CheckArguments(a, 1, 1, Source());
      return rt::Variant(self.CheckIsEoPCostVarClosing(TextArg(a, 0, Source())));
    },
    [](CPeriodic& self, Args a) {
      CheckArguments(a, 1, 1, Source());
      return rt::Variant(self.ClosePeriod(TextArg(a, 0, Source())));
    },
    [](CPeriodic& self, Args a) {
      CheckArguments(a, 3, 4, Source());
      return rt::Variant(self.SetCurrentPeriod(TextArg(a, 0, Source()), LongArg(a, 1, Source()),
                                               LongArg(a, 2, Source()),
                                               OptionalBoolArg(a, 3, false, Source())));
    },
};
static_assert(std::size(kMembers) == std::size(kHandlers));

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

int32_t CPeriodic::GetIdOfName(std::string_view name) const {
  for (const Member& m : kMembers) {
    if (rt::SameText(m.name, name)) return m.dispid;
  }
  return -1;
}

rt::Variant CPeriodic::Invoke(std::string_view name, rt::CallKind kind, Args args) {
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    if (rt::SameText(kMembers[i].name, name)) {
      if (kind == rt::CallKind::kPut) NoSuchMember(name);
      return kHandlers[i](*this, args);
    }
  }
  NoSuchMember(name);
}

rt::Variant CPeriodic::InvokeById(int32_t dispid, rt::CallKind kind, Args args) {
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    if (kMembers[i].dispid == dispid) {
      if (kind == rt::CallKind::kPut) NoSuchMember(kMembers[i].name);
      return kHandlers[i](*this, args);
    }
  }
  NoSuchMember("dispatch id " + std::to_string(dispid));
}

void CPeriodic::BindContext(const std::string& sDsn) {
  mParse = std::make_shared<CParse>();
  mParse->ParseString(sDsn);
  // Replacing the data source lets go of the previous binding's parser.
  mDataSource = std::make_shared<cDataSource>();
  mDataSource->SetParseObject(mParse);
}

}  // namespace r7m
