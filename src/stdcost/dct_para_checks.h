// Checks of the dctPara values that the effect-requisition operations splice into
// their SQL.
//
// The operations assemble their batches as text, so a value is written into SQL as
// it stands. A caller's slip (a bill number with a quote, a year typed as "2011a",
// a date in a regional format the server reads the other way round) would otherwise
// reach the database as broken or, worse, as different SQL. Every value is
// therefore checked and given one canonical text form before the first statement
// of the operation's work runs; a bad value stops the call with an error that
// names the key, and nothing has been written.
//
// Thread safety: plain functions and a value type; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"
#include "runtime/lumo/lumo.h"

namespace r7m::stdcost {

// Number of the error raised for a dctPara value that cannot be spliced (the
// automation runtime's "invalid procedure call or argument").
inline constexpr int32_t kErrBadParaValue = rt::kErrInvalidProcCall;

// How a key's value must look and how it is written into SQL.
enum class ParaKind {
  kWholeNumber,  // optional "-" and decimal digits; written in decimal ("007" -> "7")
  kNameNumber,   // as kWholeNumber, but 0 or more: it ends a table name
  kDate,         // a Date or a date text; written as SqlDateText gives it
  kYearPeriod,   // digits, "." and two digits ("2011.03"); written as given
  kIdList,       // whole numbers separated by commas, or empty; written "1,2,3"
  kQuotedText,   // any text; written with each single quote doubled
};

struct ParaSpec {
  const char* key;
  ParaKind kind;
};

// The SQL text of `value` under `kind`. Raises ComError kErrBadParaValue, source
// `source`, with a description that names `key` and shows the value, when the value
// does not have the required form (Null, Empty where a value is needed, an object,
// a fraction, a text that is not a date, ...).
std::string ParaSqlText(const rt::Variant& value, ParaKind kind, std::string_view key,
                        const std::string& source);

// dctPara checked once: each key of the specs that `para` holds, converted by
// ParaSqlText. Keys that `para` does not hold are left out; asking for one raises
// the Dictionary's own error for an absent key (5), at the point where the
// operation needs it, as reading the Dictionary there would.
class CheckedPara {
 public:
  // Raises as ParaSqlText for the first bad value, in the order of `specs`.
  CheckedPara(const rt::lumo::Dictionary& para, std::span<const ParaSpec> specs,
              const std::string& source);

  // Checks further keys, for values that only some calls splice. Raises as the
  // constructor.
  void Check(std::span<const ParaSpec> specs);

  // The SQL text of `key`. Raises 5 when `para` does not hold the key.
  const std::string& Sql(std::string_view key) const;
  bool Has(std::string_view key) const;

 private:
  const rt::lumo::Dictionary& para_;
  std::string source_;
  std::map<std::string, std::string> texts_;  // lower-case key -> SQL text
};

// A date as it is spliced between single quotes: "YYYY-MM-DDThh:mm:ss", the form
// that SQL Server reads as the same moment under every DATEFORMAT and language of
// the session (a British login reads '2011-09-01' as 9 January), and that the
// dialect engine reads as a date on every engine.
std::string SqlDateText(double serial);

// `value` = `number` as the library's comparisons of a dctPara or profile value
// with a number literal have it: Empty counts as 0, Boolean True as -1, a text is
// converted to a number (raising 13 when it is not one), Null equals nothing.
// Objects raise 13.
bool EqualsNumber(const rt::Variant& value, double number);

}  // namespace r7m::stdcost
