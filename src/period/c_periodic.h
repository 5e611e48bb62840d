// CPeriodic: the period-processing service of standard costing. It tells whether
// the end-of-period cost-variance settlement exists, closes the current period
// (copying its standard data into the next one and carrying balances forward) and
// sets the current period back or forward.
//
// Registered with the host as requiring a transaction: all database work of a call,
// on whichever connection and in whichever private step, belongs to one transaction,
// and the call's last vote decides. Each public operation and each private step
// binds afresh from the sDsn passed to it. Each operation lives in a source file of
// its own beside this one.
//
// Thread safety: an apartment object; the host gives an instance one call at a time.
#pragma once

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

class CPeriodic : public rt::Object {
 public:
  static constexpr char kProgId[] = "R7MStdCostPublic.CPeriodic";
  static constexpr char kClassId[] = "{1636D78E-225C-4F19-8896-7A5979E0D261}";
  // The default dual interface _CPeriodic.
  static constexpr char kInterfaceId[] = "{BAB76B7F-1D0E-47F7-999F-2D2DEBECEDFF}";
  // True for the interface id (letter case ignored).
  static bool SupportsInterface(std::string_view iid);

  // A member of the interface: slots 0 to 6 are those of a dual interface.
  struct Member {
    const char* name;
    int slot;
    int32_t dispid;
  };
  // The interface's members in slot order.
  static std::span<const Member> Members();

  CPeriodic() = default;
  // Releases mDataSource, then mParse.
  ~CPeriodic() override;

  std::string ClassName() const override { return "CPeriodic"; }
  // Late-bound calls by name or dispatch id, arguments converted to the members'
  // parameter types first (449, 13, 6 or 450 when they do not fit).
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override;
  int32_t GetIdOfName(std::string_view name) const override;
  rt::Variant InvokeById(int32_t dispid, rt::CallKind kind, std::span<rt::Variant> args) override;

  // Slot 7. True when the variance settlement of the current standard-cost period
  // exists. Writes nothing and casts no vote.
  bool CheckIsEoPCostVarClosing(const std::string& sDsn);
  // Slot 8. Closes the current period and opens the next one, all in one
  // transaction. True.
  bool ClosePeriod(const std::string& sDsn);
  // Slot 9. Makes lNextYear/lNextPeriod the current standard-cost period; with
  // bUnClosed also deletes the data of later periods. bUnClosed is a by-reference
  // parameter that the operation leaves unchanged. True.
  bool SetCurrentPeriod(const std::string& sDsn, int32_t lNextYear, int32_t lNextPeriod,
                        bool bUnClosed = false);

  // What the last binding made (nullptr before the first); for diagnostics and tests.
  const std::shared_ptr<CParse>& BoundParse() const { return mParse; }
  const std::shared_ptr<cDataSource>& BoundDataSource() const { return mDataSource; }

 private:
  // Not in the type library: a fresh parser over sDsn, then a fresh data source
  // over it. The parser's error passes unchanged.
  void BindContext(const std::string& sDsn);
  // Private steps of ClosePeriod; each binds again and opens its own connection.
  // `period` is the period dictionary that ClosePeriod builds.
  void CopyStandardData(const std::string& sDsn,
                        const std::shared_ptr<rt::lumo::Dictionary>& period);
  void CarryBalancesForward(const std::string& sDsn,
                            const std::shared_ptr<rt::lumo::Dictionary>& period);

  std::shared_ptr<CParse> mParse;
  std::shared_ptr<cDataSource> mDataSource;
};

// How each operation of the class raises a caught error again.
inline constexpr char kCPeriodicSource[] = "R7MStdCostPublic.CPeriodic";
// The check's tag names the other class, as callers have always received it.
inline constexpr ErrorPath kCheckIsEoPCostVarClosingPath = {
    "R7MStdCostPublic.CMStdCostPublic.CheckIsEoPCostVarClosing", SourceRule::kTagFirst,
    /*keep_help=*/false, /*abort_on_error=*/false, kCPeriodicSource};
inline constexpr ErrorPath kClosePeriodPath = {
    "R7MStdCostPublic.CPeriodic.ClosePeriod", SourceRule::kTagFirst,
    /*keep_help=*/false, /*abort_on_error=*/true, kCPeriodicSource};
inline constexpr ErrorPath kSetCurrentPeriodPath = {
    "CPeriodic.SetCurrentPeriod", SourceRule::kTagOnly,
    /*keep_help=*/true, /*abort_on_error=*/true, kCPeriodicSource};

}  // namespace r7m
