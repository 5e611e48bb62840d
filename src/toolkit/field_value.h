// Field value conversion and checks of the record command toolkit: a value is
// brought to the kind its field's data type calls for and checked against the
// field's size and required flag before the builder binds it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/com/variant.h"
#include "src/context/data_source.h"

namespace r7m {

// Value kinds (automation type numbers) that AdoTypeToVarType gives.
inline constexpr int32_t kKindEmpty = 0;
inline constexpr int32_t kKindSingle = 4;
inline constexpr int32_t kKindByteArray = 8209;  // array flag 8192 plus byte 17

// The value kind for a data type number of the data access layer: 2, 3, 4, 5, 6,
// 11 keep their number; the date types (7, 133, 134, 135) give 7; decimal, numeric,
// big integer and the character types other than long Unicode give text (8), so
// that no digit is lost on the way; tiny integer gives byte (17); the byte types
// (128, 204, 205) give a byte array (8209); everything else (203 and 72 among them)
// gives 0.
int32_t AdoTypeToVarType(int32_t data_type);

// Converts `value` in place to `kind` and checks it:
//  - a value that is not Null or Empty and not of the kind is converted as the
//    system's VariantChangeType does; a value that does not convert raises 10004;
//  - a text longer than `size` (as MeasureText counts it) and a byte array with
//    more than `size` elements raise 10005; a size of 0 or less means no limit;
//  - Null, Empty and a byte array without elements raise 10000 when `required`,
//    and otherwise become Null.
// `err_item` is the field's error item number as decimal text. Refusals are error
// reports (err_info.h) with the separator " = '"; the value stays as it stood when
// the error was raised. Kind 0 converts nothing: the value stays as given and a
// text is still checked against the size. A kind of 4 (single) has no Variant of its own here: the
// value is held as a Double rounded to single precision, and a value beyond the
// single range is refused with 10004.
void CheckFieldValue(cDataSource& data_source, const std::string& err_item, rt::Variant& value,
                     int32_t kind, int32_t size, bool required);

}  // namespace r7m
