/*
 * Implements the late-bound interface of CMStdCostPublic: a table maps each member name and
 * dispatch id to a handler that checks the argument count, converts the arguments and calls the
 * typed method. Invoke and InvokeById find a member by name or id, refuse property puts and
 * unknown members through RaiseNoSuchMember, and pass the call on. BindContext builds a parser
 * from a connection text and a data source around it, and the object holds both until it is
 * destroyed. GetSystemProfile reads an entry through the platform profile object inside
 * RunReadingCall.
 */
#include "src/stdcost/cm_std_cost_public.h"

#include <functional>
#include <string>

#include "src/context/dispatch_args.h"
#include "src/context/platform/system_profile.h"

namespace r7m {
namespace {

using Args = std::span<rt::Variant>;

// The handlers below take names and ids from this array by index, kMembers[0] to kMembers[5], so
// reordering it would move handlers onto other members.
constexpr CMStdCostPublic::Member kMembers[] = {
    {"UpdateICSystemProfile", 7, 0x60030002},
    {"GetSystemProfile", 8, 0x60030005},
    {"StartStdCost", 9, 0x60030006},
    {"UpdateOPHoursCostItem", 10, 0x60030009},
    {"MakeStdCostEffectRequest", 11, 0x6003000C},
    {"UpdateEffectRequestData", 12, 0x6003000F},
};

const std::string& StdCostSource() {
  // A function-local static, built on first use, so the source text exists before any handler
  // raises with it.
  static const std::string source = kCMStdCostPublicSource;
  return source;
}

// The late-bound members: each of kMembers (in slot order) with its handler.
const rt::DispatchTable<CMStdCostPublic>& Table() {
  static const rt::DispatchTable<CMStdCostPublic> table = {
      {kMembers[0].name, kMembers[0].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         // Exactly one argument is accepted (minimum and maximum 1); it is converted to text, and
         // the method's result is wrapped in a Variant.
         CheckArguments(a, 1, 1, StdCostSource());
         return rt::Variant(self.UpdateICSystemProfile(TextArg(a, 0, StdCostSource())));
       }},
      {kMembers[1].name, kMembers[1].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         CheckArguments(a, 3, 3, StdCostSource());
         // GetSystemProfile already returns a Variant, so its result goes back as it is.
         return self.GetSystemProfile(TextArg(a, 0, StdCostSource()),
                                      TextArg(a, 1, StdCostSource()),
                                      TextArg(a, 2, StdCostSource()));
       }},
      {kMembers[2].name, kMembers[2].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         CheckArguments(a, 1, 1, StdCostSource());
         return rt::Variant(self.StartStdCost(TextArg(a, 0, StdCostSource())));
       }},
      {kMembers[3].name, kMembers[3].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         // Neither argument is looked at, so neither is converted.
         CheckArguments(a, 2, 2, StdCostSource());
         self.UpdateOPHoursCostItem(RequiredArg(a, 0, StdCostSource()),
                                    RequiredArg(a, 1, StdCostSource()));
         // The member has no result, so callers receive an empty Variant.
         return rt::Variant();
       }},
      {kMembers[4].name, kMembers[4].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         CheckArguments(a, 2, 2, StdCostSource());
         // The second argument is converted to a Dictionary object and the first to text before
         // the call.
         return rt::Variant(
             self.MakeStdCostEffectRequest(TextArg(a, 0, StdCostSource()),
                                           ObjectArg<rt::lumo::Dictionary>(a, 1, StdCostSource())));
       }},
      {kMembers[5].name, kMembers[5].dispid,
       [](CMStdCostPublic& self, rt::CallKind, Args a) {
         CheckArguments(a, 2, 2, StdCostSource());
         return rt::Variant(
             self.UpdateEffectRequestData(TextArg(a, 0, StdCostSource()),
                                          ObjectArg<rt::lumo::Dictionary>(a, 1, StdCostSource())));
       }},
  };
  return table;
}

}  // namespace

bool CMStdCostPublic::SupportsInterface(std::string_view iid) {
  // Interface ids are compared without regard to case, first against the current id and then
  // against each earlier one the object still answers to.
  if (rt::SameText(iid, kInterfaceId)) return true;
  for (const char* earlier : kEarlierInterfaceIds) {
    if (rt::SameText(iid, earlier)) return true;
  }
  return false;
}

std::span<const CMStdCostPublic::Member> CMStdCostPublic::Members() { return kMembers; }

CMStdCostPublic::~CMStdCostPublic() {
  // The data source is released before the parser it was given.
  mDataSource.reset();
  mParse.reset();
}

int32_t CMStdCostPublic::GetIdOfName(std::string_view name) const { return Table().IdOf(name); }

rt::Variant CMStdCostPublic::Invoke(std::string_view name, rt::CallKind kind, Args args) {
  const auto* member = Table().Find(name);
  // A property put is refused in the same way as an unknown name, so no member can be assigned.
  if (member == nullptr || kind == rt::CallKind::kPut) RaiseNoSuchMember(name, StdCostSource());
  return member->fn(*this, kind, args);
}

rt::Variant CMStdCostPublic::InvokeById(int32_t dispid, rt::CallKind kind, Args args) {
  const auto* member = Table().FindId(dispid);
  // An unknown id has no name, so it is reported by its number.
  if (member == nullptr)
    RaiseNoSuchMember("dispatch id " + std::to_string(dispid), StdCostSource());
  // A put on a known id is reported by the member's name.
  if (kind == rt::CallKind::kPut) RaiseNoSuchMember(member->name, StdCostSource());
  return member->fn(*this, kind, args);
}

void CMStdCostPublic::BindContext(const std::string& sDsn) {
  mParse = std::make_shared<CParse>();
  // The parser is filled before the data source receives it.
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
    // The profile object is released inside the wrapped call, before the value is returned.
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
