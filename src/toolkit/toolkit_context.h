// The context behind a data source, as the toolkit reads it.
#pragma once

#include "runtime/com/error.h"
#include "src/context/data_source.h"

namespace r7m::toolkit {

// The parser of `data_source`; raises 91 when the data source has none, as reading
// through an unset object reference does.
inline const CParse& ContextOf(const cDataSource& data_source) {
  const auto& parse = data_source.ParseObject();
  if (!parse) {
    throw rt::ComError(rt::kErrObjectNotSet, "R7MStdCostPublic.cDataSource",
                       "Object variable or With block variable not set");
  }
  return *parse;
}

// The name of the shared property group that holds `kind` ("DataSource",
// "DataTypeInfo") for the DBMS and version of `data_source`'s context.
inline std::string GroupName(const cDataSource& data_source, const char* kind) {
  const CParse& parse = ContextOf(data_source);
  return parse.ConDBMSName() + parse.ConDBMSVersion() + kind;
}

// True for a Boolean True only (an unset property is Empty).
inline bool IsTrue(const rt::Variant& value) {
  return value.Type() == rt::VarType::kBoolean && value.ToBool();
}

}  // namespace r7m::toolkit
