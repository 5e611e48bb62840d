// RecordToDictionary: one row of a recordset as a Dictionary. The data-type
// catalogue keeps each t_DataTypeInfo row this way, and the general routines that
// hand records to callers in Lumo containers use the same form.
#pragma once

#include <memory>

#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"

namespace r7m {

// A new Dictionary holding, for each field of the recordset's current row in the
// order of its field collection, the field's name as key and its value (Null
// included). The recordset is not moved. Raises 3021 when the recordset is at its
// end, as reading a field there does.
std::shared_ptr<rt::lumo::Dictionary> RecordToDictionary(rt::data::Recordset& recordset);

}  // namespace r7m
