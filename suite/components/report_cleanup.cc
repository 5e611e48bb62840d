/*
 * Provides the cached-report cleanup as a dispatchable object. Its table routes the single method
 * to DeleteIcInvBelBelDiff, which opens a connection from the context string, reads the current
 * standard-cost year and period through ProfileNumber, steps back one period and deletes the
 * cached rows from that period onward.
 */
#include "suite/components/report_cleanup.h"

#include "suite/components/suite_db.h"
#include "suite/components/suite_errors.h"
#include "suite/components/system_profile.h"

namespace suite {
namespace {

constexpr const char* kCleanupSource = "R7MSTDCostRpt.CUpdateData.DeleteIcInvBelBelDiff";

// A positive whole number from the profile (a year or a period number).
int32_t ProfileNumber(const std::shared_ptr<rt::data::Connection>& connection,
                      const std::string& category, const std::string& key) {
  std::optional<rt::Variant> value = ReadProfileValue(connection, category, key);
  std::string name = "The system profile entry " + category + "/" + key;
  if (!value) throw rt::ComError(kErrProfileEntry, kCleanupSource, name + " is missing");
  int32_t number = 0;
  try {
    // Any conversion error is raised again as kErrProfileEntry with its description kept, so
    // callers see one error number for every bad profile entry.
    number = WholeNumber(*value, name, kCleanupSource);
  } catch (const rt::ComError& e) {
    throw rt::ComError(kErrProfileEntry, kCleanupSource, e.Description());
  }
  if (number < 1) {
    throw rt::ComError(kErrProfileEntry, kCleanupSource,
                       name + " must be 1 or more, not " + std::to_string(number));
  }
  return number;
}

class ReportUpdateData : public rt::Object {
 public:
  std::string ClassName() const override { return "CUpdateData"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<ReportUpdateData>& Table() {
    static const rt::DispatchTable<ReportUpdateData> table = {
        {"DeleteIcInvBelBelDiff", 1,
         [](ReportUpdateData&, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 1, 1, kCleanupSource);
           DeleteIcInvBelBelDiff(TextArgument(a[0], "The context property string", kCleanupSource));
           return rt::Variant();
         }},
    };
    return table;
  }

  static void DeleteIcInvBelBelDiff(const std::string& dsn) {
    auto connection = OpenDsnConnection(dsn, kCleanupSource);
    // The closer is tied to the connection before the first query, so it is in place on every
    // later exit, including the throws from ProfileNumber and RunStatement.
    ConnectionCloser closer(connection);
    int32_t year = ProfileNumber(connection, "StdCost", "CurrentYear");
    int32_t period = ProfileNumber(connection, "StdCost", "CurrentPeriod");
    // With year Y and period 5 the target is Y/4. With period 1 the target is year Y-1 and its
    // last period, for example 12 when PeriodCount is 12.
    if (period > 1) {
      --period;
    } else {
      --year;
      period = ProfileNumber(connection, "GL", "PeriodCount");
    }
    // Deletes every row after the target year, plus the rows of the target year from the target
    // period on; for Y-1/12 that is period 12 of Y-1 and all of year Y and later.
    RunStatement(
        connection,
        "DELETE FROM StdCost_RptInvBalDiff WHERE FYear > ? OR (FYear = ? AND FPeriod >= ?)",
        {rt::Variant(year), rt::Variant(year), rt::Variant(period)});
  }
};

}  // namespace

rt::ObjectPtr CreateReportUpdateData() { return std::make_shared<ReportUpdateData>(); }

}  // namespace suite
