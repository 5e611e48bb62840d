#include "src/context/profile_value.h"

#include "src/context/connection_guard.h"

namespace r7m {

rt::Variant GetProfileValue(const cDataSource& data_source, const std::string& key,
                            const std::string& category, const rt::Variant& default_value) {
  ConnectionGuard connection(data_source.Connection());
  std::shared_ptr<rt::data::Command> command = rt::data::Command::Create();
  command->SetActiveConnection(rt::Variant(rt::ObjectPtr(connection.get())));
  command->command_type = rt::data::kCmdText;
  command->command_text = "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?";
  command->GetParameters().Append(command->CreateParameter(
      "", rt::data::kAdVarWChar, rt::data::kParamInput, 30, rt::Variant(category)));
  command->GetParameters().Append(command->CreateParameter(
      "", rt::data::kAdVarWChar, rt::data::kParamInput, 30, rt::Variant(key)));
  std::shared_ptr<rt::data::Recordset> rows = command->Execute(nullptr, -1);

  rt::Variant value;
  if (rows && rows->State() == rt::data::kStateOpen && !rows->IsEOF()) {
    value = rows->FieldValue(rt::Variant("FValue"));
  } else if (!default_value.IsMissing()) {
    value = default_value;
  } else {
    value = rt::Variant("");
  }
  rows.reset();
  command.reset();
  connection.Close();
  return value;
}

}  // namespace r7m
