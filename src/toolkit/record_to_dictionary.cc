/*
 * Copies the recordset's current row into a new Dictionary, one entry per field read by position,
 * with the name as key, without moving the recordset.
 */
#include "src/toolkit/record_to_dictionary.h"

namespace r7m {

std::shared_ptr<rt::lumo::Dictionary> RecordToDictionary(rt::data::Recordset& recordset) {
  auto row = std::make_shared<rt::lumo::Dictionary>();
  const int32_t count = recordset.FieldCount();
  for (int32_t i = 0; i < count; ++i) {
    auto field = recordset.Fields(rt::Variant(i));
    row->SetValue(field->Name(), field->Value());
  }
  return row;
}

}  // namespace r7m
