#include "src/context/profile_value.h"

#include "runtime/com/error.h"
#include "runtime/lumo/lumo.h"
#include "src/context/connection_guard.h"

namespace r7m {
namespace {

// Category and key travel as Unicode text parameters of 30 characters. A longer value
// is refused as the provider refuses a parameter that does not fit (DB_E_DATAOVERFLOW)
// rather than cut: cut to 30 it would match another entry that shares its first 30.
constexpr int32_t kParameterSize = 30;
constexpr int32_t kErrDataOverflow = static_cast<int32_t>(0x80040E57);

void CheckParameterLength(const std::string& value, const char* what) {
  if (rt::lumo::CharLength(value) <= kParameterSize) return;
  throw rt::ComError(kErrDataOverflow, "ADODB.Command",
                     std::string("String data, right truncation: the profile ") + what + " \"" +
                         value + "\" is longer than " + std::to_string(kParameterSize) +
                         " characters");
}

}  // namespace

rt::Variant GetProfileValue(const cDataSource& data_source, const std::string& key,
                            const std::string& category, const rt::Variant& default_value) {
  CheckParameterLength(category, "category");
  CheckParameterLength(key, "key");
  ConnectionGuard connection(data_source.Connection());
  std::shared_ptr<rt::data::Command> command = rt::data::Command::Create();
  command->SetActiveConnection(rt::Variant(rt::ObjectPtr(connection.get())));
  command->command_type = rt::data::kCmdText;
  command->command_text = "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?";
  command->GetParameters().Append(command->CreateParameter(
      "", rt::data::kAdVarWChar, rt::data::kParamInput, kParameterSize, rt::Variant(category)));
  command->GetParameters().Append(command->CreateParameter(
      "", rt::data::kAdVarWChar, rt::data::kParamInput, kParameterSize, rt::Variant(key)));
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
