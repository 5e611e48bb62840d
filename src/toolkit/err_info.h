// ErrInfo: the texts of the record command toolkit's error reports, and the one
// way the toolkit raises them.
//
// Every refusal of a value or a record is a raised error whose parts a client shows
// to the user: the number is the error code; the source is the code's text in the
// caller's language (table CB_BmErrCode); the description is the error item number
// of the field concerned, in decimal; the help file is the item's text (table
// CB_BmErrItem), followed for errors about a value by a separator and the value
// between single quotes. The value checks write " = '" before the value, the
// builder's own record checks " ='".
//
// Nothing is cached: every lookup opens its own connection from the data source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/com/variant.h"
#include "src/context/data_source.h"

namespace r7m {

// Error codes of the toolkit (rows of CB_BmErrCode).
inline constexpr int32_t kErrFieldRequired = 10000;
inline constexpr int32_t kErrValueType = 10004;
inline constexpr int32_t kErrValueTooLong = 10005;
inline constexpr int32_t kErrValueNotUnique = 10006;
inline constexpr int32_t kErrRecordExists = 10007;
inline constexpr int32_t kErrRecordMissing = 10008;
inline constexpr int32_t kErrValueNotAllowed = 10009;
inline constexpr int32_t kErrNotReferenced = 10010;

// Separators between an item's text and the refused value.
inline constexpr std::string_view kValueCheckSeparator = " = '";
inline constexpr std::string_view kRecordCheckSeparator = " ='";

// The text of error `code` in the context's language ("chs", "cht" or "en", letter
// case counting). A language without a column of its own ("CHS", "jp", "") is
// answered in simplified Chinese rather than with a statement the database must
// refuse. A code without a row gives the localised "未知错误类型". Raises the data
// access layer's error when the database cannot be read, and 94 when the stored
// text is null.
std::string GetErrCodeText(cDataSource& data_source, int32_t code);

// The text of error item `item` (the same in every language). An item without a row
// gives the localised "未知错误项目". Raises as GetErrCodeText does.
std::string GetErrItemText(cDataSource& data_source, int32_t item);

// A value as an error report writes it between quotes: its text, "" for Null and
// Empty, the bytes as they are for a byte array, and "" for anything that has no
// text (objects, arrays).
std::string ReportValueText(const rt::Variant& value);

// Raises error `code` about one field: source the code's text, description
// `err_item` (the item number as decimal text), help file the item's text and, when
// `separator` is not empty, the separator, the value and "'". The lookups run in
// that order; an error of theirs replaces the report.
[[noreturn]] void RaiseFieldError(cDataSource& data_source, int32_t code,
                                  const std::string& err_item, std::string_view separator,
                                  const rt::Variant& value);

// Raises error `code` about a record: source the code's text and nothing else.
[[noreturn]] void RaiseRecordError(cDataSource& data_source, int32_t code);

}  // namespace r7m
