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

}  // namespace r7m::toolkit
