#include "src/stdcost/cm_std_cost_public.h"

#include <functional>

#include "src/context/dispatch_args.h"
#include "src/context/platform/system_profile.h"

namespace r7m {
namespace {

using Args = std::span<rt::Variant>;
using Handler = std::function<rt::Variant(CMStdCostPublic&, Args)>;

constexpr CMStdCostPublic::Member kMembers[] = {
    {"UpdateICSystemProfile", 7, 0x60030002},
    {"GetSystemProfile", 8, 0x60030005},
    {"StartStdCost", 9, 0x60030006},
    {"UpdateOPHoursCostItem", 10, 0x60030009},
    {"MakeStdCostEffectRequest", 11, 0x6003000C},
    {"UpdateEffectRequestData", 12, 0x6003000F},
};

const std::string& Source() {
  static const std::string source = kCMStdCostPublicSource;
  return source;
}

// Handlers in slot order, beside kMembers.
const Handler kHandlers[] = {
    [](CMStdCostPublic& self, Args a) {
      CheckArguments(a, 1, 1, Source());
      return rt::Variant(self.UpdateICSystemProfile(TextArg(a, 0, Source())));
    },
    [](CMStdCostPublic& self, Args a) {
      CheckArguments(a, 3, 3, Source());
      return self.GetSystemProfile(TextArg(a, 0, Source()), TextArg(a, 1, Source()),
                                   TextArg(a, 2, Source()));
    },
    [](CMStdCostPublic& self, Args a) {
      CheckArguments(a, 1, 1, Source());
      return rt::Variant(self.StartStdCost(TextArg(a, 0, Source())));
    },
    [](CMStdCostPublic& self, Args a) {
      // Neither argument is looked at, so neither is converted.
      CheckArguments(a, 2, 2, Source());
      self.UpdateOPHoursCostItem(RequiredArg(a, 0, Source()), RequiredArg(a, 1, Source()));
      return rt::Variant();
    },
    [](CMStdCostPublic& self, Args a) {
      CheckArguments(a, 2, 2, Source());
      return rt::Variant(self.MakeStdCostEffectRequest(
          TextArg(a, 0, Source()), ObjectArg<rt::lumo::Dictionary>(a, 1, Source())));
    },
    [](CMStdCostPublic& self, Args a) {
      CheckArguments(a, 2, 2, Source());
      return rt::Variant(self.UpdateEffectRequestData(
          TextArg(a, 0, Source()), ObjectArg<rt::lumo::Dictionary>(a, 1, Source())));
    },
};
static_assert(std::size(kMembers) == std::size(kHandlers));

[[noreturn]] void NoSuchMember(std::string_view what) {
  throw rt::ComError(rt::kErrNotSupported, Source(),
                     "Object doesn't support this property or method: " + std::string(what));
}

}  // namespace

bool CMStdCostPublic::SupportsInterface(std::string_view iid) {
  if (rt::SameText(iid, kInterfaceId)) return true;
  for (const char* earlier : kEarlierInterfaceIds) {
    if (rt::SameText(iid, earlier)) return true;
  }
  return false;
}

std::span<const CMStdCostPublic::Member> CMStdCostPublic::Members() { return kMembers; }

CMStdCostPublic::~CMStdCostPublic() {
  mDataSource.reset();
  mParse.reset();
}

int32_t CMStdCostPublic::GetIdOfName(std::string_view name) const {
  for (const Member& m : kMembers) {
    if (rt::SameText(m.name, name)) return m.dispid;
  }
  return -1;
}

rt::Variant CMStdCostPublic::Invoke(std::string_view name, rt::CallKind kind, Args args) {
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    if (rt::SameText(kMembers[i].name, name)) {
      if (kind == rt::CallKind::kPut) NoSuchMember(name);
      return kHandlers[i](*this, args);
    }
  }
  NoSuchMember(name);
}

rt::Variant CMStdCostPublic::InvokeById(int32_t dispid, rt::CallKind kind, Args args) {
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    if (kMembers[i].dispid == dispid) {
      if (kind == rt::CallKind::kPut) NoSuchMember(kMembers[i].name);
      return kHandlers[i](*this, args);
    }
  }
  NoSuchMember("dispatch id " + std::to_string(dispid));
}

void CMStdCostPublic::BindContext(const std::string& sDsn) {
  mParse = std::make_shared<CParse>();
  mParse->ParseString(sDsn);
  // Replacing the data source lets go of the previous binding's parser, whose end
  // unloads the resource loader.
  mDataSource = std::make_shared<cDataSource>();
  mDataSource->SetParseObject(mParse);
}

rt::Variant CMStdCostPublic::GetSystemProfile(const std::string& sDsn, const std::string& sCategory,
                                              const std::string& sKey) {
  return RunReadingCall(kGetSystemProfilePath, [&] {
    rt::ObjectPtr profile = platform::CreateSystemProfile();
    rt::Variant value = platform::GetProfile(profile, sDsn, sCategory, sKey);
    profile.reset();
    return value;
  });
}

void CMStdCostPublic::UpdateOPHoursCostItem(const rt::Variant& /*sDsn*/,
                                            const rt::Variant& /*vctData*/) {
  // Standard hour rates are set while an effect requisition is applied; this entry
  // stays in the interface for the clients that still call it.
}

}  // namespace r7m
