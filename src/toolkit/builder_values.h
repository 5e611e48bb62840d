// Small value rules shared by the files of CommandBuilder.
#pragma once

#include <memory>
#include <string>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"

namespace r7m::toolkit {

// True when `given` names the same value as `stored` in the way the database
// compares them: Null (or Empty) only equals Null, texts ignore letter case and
// trailing blanks, and a given value of another kind is first converted to the
// stored one's kind ("12" is the stored 12). A value that does not convert differs.
bool SameStoredValue(const rt::Variant& stored, const rt::Variant& given);

// True when `recordset` is an open recordset that holds a row.
bool HasRow(const std::shared_ptr<rt::data::Recordset>& recordset);

// Upper case for every script (the C library's Unicode mapping), as the builder
// compares allowed values and stored texts; bytes that are not UTF-8 stay as they are.
std::string UpperText(const std::string& text);

// The source of errors raised by the builder's own code.
inline constexpr char kBuilderSource[] = "R7MStdCostPublic.CommandBuilder";

}  // namespace r7m::toolkit
