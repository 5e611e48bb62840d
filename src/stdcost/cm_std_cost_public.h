// CMStdCostPublic: the standard-cost service, the public class through which the
// suite's client tiers enable standard costing, read profile values, and make and
// apply standard-cost effect requisitions.
//
// The class is registered with the host as requiring a transaction: each public
// call runs in the caller's transaction or begins one, and the votes of the call
// decide whether its work commits. An instance keeps only what its last binding
// made (mParse, mDataSource); every data operation binds afresh from its own sDsn,
// so nothing of an earlier caller's context is used by a later call.
//
// Each data operation lives in a source file of its own beside this one.
//
// Thread safety: an apartment object; the host gives an instance one call at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/com/object.h"
#include "runtime/lumo/lumo.h"
#include "src/context/cparse.h"
#include "src/context/data_source.h"
#include "src/context/error_path.h"

namespace r7m {

class CMStdCostPublic : public rt::Object {
 public:
  static constexpr char kProgId[] = "R7MStdCostPublic.CMStdCostPublic";
  static constexpr char kClassId[] = "{9F4C408D-114F-479F-9EE4-14722EE10D89}";
  // The default dual interface _CMStdCostPublic.
  static constexpr char kInterfaceId[] = "{D376D994-2CDF-43A4-ABA1-B5B778DB0B96}";
  // Earlier identifiers of the same interface, which old clients still ask for.
  static constexpr std::array<const char*, 4> kEarlierInterfaceIds = {
      "{4BD77D96-51D1-4C37-8EC2-9EC92443DF5F}", "{EF0DFECC-BCEC-4863-8D55-78C9DC4E86AF}",
      "{AD20C139-CCB9-4EA6-BCBA-CE5C5C6EB38A}", "{57B1102E-EC7E-4F8C-A713-88238DA2AE78}"};
  // True for the interface id or one of the earlier ones (letter case ignored).
  static bool SupportsInterface(std::string_view iid);

  // A member of the interface: slots 0 to 6 are those of a dual interface.
  struct Member {
    const char* name;
    int slot;
    int32_t dispid;
  };
  // The interface's members in slot order.
  static std::span<const Member> Members();

  CMStdCostPublic() = default;
  // Releases mDataSource, then mParse, so the parser ends at once and unloads the
  // thread's resource loader.
  ~CMStdCostPublic() override;

  std::string ClassName() const override { return "CMStdCostPublic"; }
  // Late-bound calls by name or dispatch id. Arguments are converted to the members'
  // parameter types first (449 when a required one is missing, 13 when one does not
  // convert, 450 for a wrong count).
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override;
  int32_t GetIdOfName(std::string_view name) const override;
  rt::Variant InvokeById(int32_t dispid, rt::CallKind kind, std::span<rt::Variant> args) override;

  // Slot 7. Writes the inventory-accounting parameters of standard costing. True.
  bool UpdateICSystemProfile(const std::string& sDsn);
  // Slot 8. The value of the profile entry, as the suite's profile component
  // ("ZephBase.SystemProfile", created inside the caller's transaction) gives it;
  // the three texts are passed on unchanged. Does not bind and casts no vote.
  // Raises the component's error with "R7MStdCostPublic.CMStdCostPublic.
  // GetSystemProfile" after the caught source.
  rt::Variant GetSystemProfile(const std::string& sDsn, const std::string& sCategory,
                               const std::string& sKey);
  // Slot 9. Enables standard costing: "" when done, the localised refusal message
  // when the inventory data do not allow it.
  std::string StartStdCost(const std::string& sDsn);
  // Slot 10. Does nothing: binds nothing, opens nothing, votes nothing, raises
  // nothing, whatever the arguments.
  void UpdateOPHoursCostItem(const rt::Variant& sDsn, const rt::Variant& vctData);
  // Slot 11. Writes an effect requisition; False without raising when dctPara is
  // not set.
  bool MakeStdCostEffectRequest(const std::string& sDsn,
                                const std::shared_ptr<rt::lumo::Dictionary>& dctPara);
  // Slot 12. Applies an effect requisition made earlier. True.
  bool UpdateEffectRequestData(const std::string& sDsn,
                               const std::shared_ptr<rt::lumo::Dictionary>& dctPara);

  // What the last binding made (nullptr before the first); for diagnostics and tests.
  const std::shared_ptr<CParse>& BoundParse() const { return mParse; }
  const std::shared_ptr<cDataSource>& BoundDataSource() const { return mDataSource; }

 private:
  // Slot 13, not in the type library: a fresh parser over sDsn, then a fresh data
  // source over it. The parser's error (457 for a key given twice) passes unchanged.
  void BindContext(const std::string& sDsn);

  std::shared_ptr<CParse> mParse;
  std::shared_ptr<cDataSource> mDataSource;
};

// How each operation of the class raises a caught error again.
inline constexpr char kCMStdCostPublicSource[] = "R7MStdCostPublic.CMStdCostPublic";
inline constexpr ErrorPath kGetSystemProfilePath = {
    "R7MStdCostPublic.CMStdCostPublic.GetSystemProfile", SourceRule::kTagLast,
    /*keep_help=*/false, /*abort_on_error=*/false, kCMStdCostPublicSource};
inline constexpr ErrorPath kStartStdCostPath = {
    "R7MStdCostPublic.CMStdCostPublic.StartStdCost", SourceRule::kTagFirst,
    /*keep_help=*/false, /*abort_on_error=*/true, kCMStdCostPublicSource};
// The tag names the class that first carried the operation; callers match it as is.
inline constexpr ErrorPath kUpdateICSystemProfilePath = {
    "R7MStdCostPublic.CMStdCostStart.UpdateICSystemProfile", SourceRule::kTagFirst,
    /*keep_help=*/true, /*abort_on_error=*/true, kCMStdCostPublicSource};
inline constexpr ErrorPath kMakeStdCostEffectRequestPath = {
    "R7MStdCostPublic.CMStdCostPublic.MakeStdCostEffectRequest", SourceRule::kTagFirst,
    /*keep_help=*/true, /*abort_on_error=*/true, kCMStdCostPublicSource};
inline constexpr ErrorPath kUpdateEffectRequestDataPath = {
    "R7MStdCostPublic.CMStdCostPublic.UpdateEffectRequestData", SourceRule::kTagFirst,
    /*keep_help=*/false, /*abort_on_error=*/true, kCMStdCostPublicSource};

}  // namespace r7m
