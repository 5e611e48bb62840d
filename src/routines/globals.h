// The module Globals: general helper routines of the standard-cost library —
// account and item-detail lookups, stored-procedure calls and record containers,
// security calls, a process-wide profile cache, formatted local texts, and small
// text, number and date routines. None of the library's public operations calls
// them; they are offered to the module's own operations and to callers in the
// process.
//
// Errors: unless a routine says otherwise, failures (of the data access layer, of
// outside components, of conversions) pass to the caller unchanged as rt::ComError.
// Thread safety: the routines keep no state of their own, except the profile cache,
// which lives in the host's shared property cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/data_source.h"

namespace r7m::globals {

// ---- Account and item-detail lookups -------------------------------------------------

// One item of an item-detail combination: the item class and the item of that class.
// An entry whose ItemID is 0 takes no part.
struct ItemDetailEntry {
  int32_t ItemClassID = 0;
  int32_t ItemID = 0;
};

// True when the account group exists in t_AcctGroup.
bool AccountGroupExists(const cDataSource& data_source, int32_t group_id);
// FDetail of the account (whether it carries item details). Raises 3021 when the
// account does not exist.
bool IsDetailAccount(const cDataSource& data_source, int32_t account_id);
// The FDetailID of t_ItemDetail that holds exactly the first `count` entries (their
// nonzero items); 0 when there is none and `create` is False. With `create`, a
// missing combination is inserted (t_ItemDetail, and t_ItemDetailV rows for every
// entry of the array with a nonzero item) and its new number returned. All
// statements run on `connection`; when it is empty, a new connection of
// `data_source` is put into it, which the caller then owns and closes. The routine
// keeps no transaction of its own: callers that create combinations run it inside
// theirs, so that the largest FDetailID read back is their own insert. Raises 9
// when `count` exceeds the entries given.
int32_t GetItemDetailID(const cDataSource& data_source, const std::vector<ItemDetailEntry>& entries,
                        int32_t count, bool create,
                        std::shared_ptr<rt::data::Connection>& connection);
// GetItemDetailID for a Dictionary of item class number to item number (both
// converted to whole numbers; pairs with item 0 skipped). 0 for a dictionary that
// is not set or empty.
int32_t DetailIDFromDictionary(const cDataSource& data_source,
                               const std::shared_ptr<rt::lumo::Dictionary>& classes_to_items,
                               bool create, std::shared_ptr<rt::data::Connection>& connection);

// ---- Stored-procedure calls and record containers ------------------------------------

// The period of the ledger's calendar that holds `date`, from the procedure
// sp_PeriodFromDate; `year` receives its year (also when the period is not wanted).
// Outside the calendar both are 0. Raises 13 when `date` is not a date.
int32_t PeriodFromDate(const cDataSource& data_source, const rt::Variant& date, int32_t* year);
// Whether the base item (class, item) is used by any record, from the procedure
// sp_ObjectInUsed. Raises 7 ("sp_ObjectInUsed Not Found", no source) when the
// database does not offer the procedure.
bool ObjectInUse(const cDataSource& data_source, int32_t item_class_id, int32_t item_id);
// Empties the command's parameter list.
void ClearParameters(rt::data::Command& command);
// Every row of the recordset from its first, each as a Dictionary of field name to
// value; the recordset is left at its end.
std::shared_ptr<rt::lumo::Vector> RecordsetToVector(rt::data::Recordset& recordset);
// Inserts `item` at `position` (from 1; Count + 1 appends), moving later items up.
// Raises 9, leaving the vector as it was, for an empty vector or a position outside
// 1 .. Count + 1.
void InsertIntoVector(rt::lumo::Vector& vector, int32_t position, const rt::Variant& item);

// ---- User and access calls, profile cache, formatted local texts ---------------------

// The current user's number, from the security component ("ZephBase.SecurityInfo",
// created in the caller's transaction) given the whole context property string.
// Raises 91 outside a transactional call, and what the component raises.
int32_t GetUserID(const cDataSource& data_source);
// AccessCheck of the security component with the context, the three numbers, True
// and the text; the result is not used (the component raises to refuse).
void CheckAccess(const cDataSource& data_source, int32_t first, int32_t second, int32_t third,
                 const std::string& text);
// As CheckAccess, returning the component's result unchanged.
rt::Variant QueryAccess(const cDataSource& data_source, int32_t first, int32_t second,
                        int32_t third, const std::string& text);
// Puts `value` into the process-wide profile cache (shared property group
// "CachedProfiles"): the property named by `first_name` holds a Dictionary whose
// pair `second_name` gets the value. Both names are lower-cased, so names that
// differ only in letter case meet. Safe to call from several threads: writers are
// serialised and each write stores a new Dictionary in the property, so a reader
// never sees one being changed.
void CacheProfileValue(const std::string& first_name, const std::string& second_name,
                       const rt::Variant& value);
// `template_text` in `language` (GetLocalText) with "%n" replaced by the n-th of
// `values` (a Variant holding an array). Raises 13 when `values` holds no array.
std::string FormatLocalText(const std::string& language, const std::string& template_text,
                            const rt::Variant& values);

// ---- Text, number and date routines ----------------------------------------------

// Splits "YYYY.PP" into `year` and `period`. An empty text changes nothing. Raises 9
// when the text holds no "." (the period part is missing) and 13 when a part is not
// a number; the year is written before the period is read.
void SplitYearPeriod(std::string_view text, int32_t* year, int32_t* period);
// The part after the last "."; `head` receives the part before it. Without a "."
// the whole text comes back and `head` is empty.
std::string SplitAtLastDot(std::string_view text, std::string* head);
// Splits `text` at `delimiter` (converted to text), each item trimmed of spaces.
// Scanning resumes after the first character of the delimiter, so a delimiter of
// several characters leaves the rest of it at the start of the next item; empty
// items between two delimiters are kept, an empty rest at the end is not.
std::vector<std::string> SplitToCollection(std::string_view text, const rt::Variant& delimiter);
// The text with every "'" doubled, for use inside quoted SQL literals.
std::string DoubleQuotes(std::string_view text);
// The value of `key` in a ";"-separated list of key=value pairs: the first place
// where the key followed by "=" occurs (letter case ignored, also inside a longer
// key), up to the next ";". Empty text when not found. Never raises.
std::string GetConnectPart(std::string_view text, std::string_view key);
// True when `code` is made only of A-Z, 0-9 and, when `underscore_ok`, "_"; False
// for "0", and for a code longer than `max_length` when that is above 0. The empty
// text is valid.
bool IsValidCode(std::string_view code, int32_t max_length, bool underscore_ok);
// The currency value rounded to `digits` places, halves to the even neighbour.
// Raises 5 for negative digits.
rt::CurrencyValue RoundCurrency(rt::CurrencyValue value, int32_t digits);
// True when the value written as text (at most 15 significant digits) and read
// back is not the same value.
bool LosesPrecisionAsText(double value);
// Grows `capacity` to hold `needed` items: by at least needed/8, clamped to 4..1024.
void GrowCapacity(int32_t needed, int32_t* capacity);
// The date of a period from a period table of "MMDD" groups, one per period of a
// year; period numbers beyond `periods_per_year` run into the following years.
// Returns a date serial. Raises 5, 13 or 11 when the table is too short, not
// digits, or `periods_per_year` is 0.
double PeriodTableDate(int32_t year, std::string_view period_table, int32_t periods_per_year,
                       int32_t period_number);
// Whole years from `from` to `to` (date serials) counted on the anniversaries of
// `from`; going back, every started year counts (one day back gives -1).
int32_t YearsBetween(double from, double to);

}  // namespace r7m::globals
