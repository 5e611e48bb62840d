/*
 * Answers the ledger calendar lookup through dispatch by name or id over one static table whose
 * only entry is GetPeriodStartEnd. That method takes the context text, period and year from its
 * first three arguments and opens a connection held by a ConnectionCloser for the call. It reads
 * FPeriodStart and FPeriodEnd of the matching t_PeriodDate row, with year and period as
 * parameters, and writes both days, with their time part dropped, into the fourth and fifth
 * arguments.
 */
#include "suite/components/almanac.h"

#include <cmath>

#include "suite/components/suite_db.h"
#include "suite/components/suite_errors.h"

namespace suite {
namespace {

constexpr const char* kSource = "Almanac.clsAlmanac.GetPeriodStartEnd";

// The calendar stores days; a time part written by hand must not shift the range.
rt::Variant DayOf(const rt::Variant& stored, const char* column) {
  if (stored.IsNull()) {
    throw rt::ComError(kErrPeriodNotInCalendar, kSource,
                       std::string("The calendar row has no ") + column);
  }
  // Flooring the date serial drops the time: 45000.75, six in the evening, becomes 45000,
  // midnight.
  return rt::Variant::Date(std::floor(stored.ToDateSerial()));
}

class Almanac : public rt::Object {
 public:
  std::string ClassName() const override { return "clsAlmanac"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    return Table().Invoke(*this, name, kind, args);
  }
  int32_t GetIdOfName(std::string_view name) const override { return Table().IdOf(name); }
  rt::Variant InvokeById(int32_t id, rt::CallKind kind, std::span<rt::Variant> args) override {
    return Table().InvokeId(*this, id, kind, args);
  }

 private:
  static const rt::DispatchTable<Almanac>& Table() {
    static const rt::DispatchTable<Almanac> table = {
        {"GetPeriodStartEnd", 1,
         [](Almanac& self, rt::CallKind, std::span<rt::Variant> a) {
           rt::CheckArgCount(a, 5, 5, kSource);
           return self.GetPeriodStartEnd(a);
         }},
    };
    return table;
  }

  rt::Variant GetPeriodStartEnd(std::span<rt::Variant> a) {
    std::string dsn = TextArgument(a[0], "The context property string", kSource);
    int32_t period = WholeNumber(a[1], "The period", kSource);
    int32_t year = WholeNumber(a[2], "The year", kSource);
    auto connection = OpenDsnConnection(dsn, kSource);
    ConnectionCloser closer(connection);
    // Parameters follow the markers: year first, then period, though the arguments give period
    // first.
    auto rs = RunStatement(
        connection,
        "SELECT FPeriodStart, FPeriodEnd FROM t_PeriodDate WHERE FYear = ? AND FPeriod = ?",
        {rt::Variant(year), rt::Variant(period)});
    if (rs->IsEOF()) {
      throw rt::ComError(kErrPeriodNotInCalendar, kSource,
                         "The ledger calendar has no period " + std::to_string(period) +
                             " of year " + std::to_string(year));
    }
    rt::Variant first = DayOf(rs->FieldValue(rt::Variant(0)), "FPeriodStart");
    rt::Variant last = DayOf(rs->FieldValue(rt::Variant(1)), "FPeriodEnd");
    // Outputs are written only after both days were read, so any error leaves them as they were.
    a[3] = first;
    a[4] = last;
    return rt::Variant(true);
  }
};

}  // namespace

rt::ObjectPtr CreateAlmanac() { return std::make_shared<Almanac>(); }

}  // namespace suite
