/*
 * Opens a connection per call from the "ConnectString" in a context string, runs text commands
 * with positional parameters, closes connections without raising, and turns arguments into whole
 * numbers or texts with error 13. ConnectStringOf keeps the last context string and its connection
 * string in a per-thread memo, so repeated calls with the same context skip parsing it again.
 * RunStatement picks each parameter's type from its Variant's type. The closer and CloseQuietly
 * are meant for the way out of a call, after OpenDsnConnection.
 */
#include "suite/components/suite_db.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/com/error.h"
#include "runtime/com/thread_memo.h"
#include "runtime/lumo/lumo.h"
#include "suite/components/dsn.h"

namespace suite {

namespace {

// The "ConnectString" of `dsn`. Components are called with the same context string
// call after call, so each thread keeps the last one it read.
std::string ConnectStringOf(const std::string& dsn, const std::string& source) {
  struct Last {
    std::string dsn;
    std::string connect_string;
  };
  // The memo may be null, and then every call parses the context string.
  Last* last = rt::ThreadMemo<Last>();
  // An empty dsn never matches the memo, so it always goes through Require and gets its error.
  if (last != nullptr && !last->dsn.empty() && dsn == last->dsn) return last->connect_string;
  std::string connect_string = Dsn(dsn).Require("ConnectString", source);
  // The memo is written only after Require has returned, so a context string without a connection
  // string is never remembered.
  if (last != nullptr) {
    last->dsn = dsn;
    last->connect_string = connect_string;
  }
  return connect_string;
}

}  // namespace

std::shared_ptr<rt::data::Connection> OpenDsnConnection(const std::string& dsn,
                                                        const std::string& source) {
  std::string connect_string = ConnectStringOf(dsn, source);
  auto connection = rt::data::Connection::Create();
  connection->Open(connect_string);
  connection->SetCursorLocation(rt::data::kUseClient);
  // A timeout of 0 lets statements run without a time limit, as in ADO.
  connection->SetCommandTimeout(0);
  return connection;
}

std::shared_ptr<rt::data::Recordset> RunStatement(
    const std::shared_ptr<rt::data::Connection>& connection, const std::string& sql,
    const std::vector<rt::Variant>& params, int32_t* records_affected) {
  auto command = rt::data::Command::Create();
  command->SetActiveConnection(rt::Variant(rt::ObjectPtr(connection)));
  command->command_type = rt::data::kCmdText;
  command->command_text = sql;
  command->command_timeout = 0;
  for (const rt::Variant& value : params) {
    // Anything not matched below is bound as wide text.
    int32_t type = rt::data::kAdVarWChar;
    int32_t size = 0;
    switch (value.Type()) {
      case rt::VarType::kInteger:
      case rt::VarType::kLong:
      // Booleans go as 32-bit integers too.
      case rt::VarType::kBoolean:
        type = rt::data::kAdInteger;
        break;
      case rt::VarType::kDate:
        type = rt::data::kAdDBTimeStamp;
        break;
      default:
        // The size is the text's character length and never below 1, so Null or "" still bind with
        // size 1; "abc" gets 3.
        size = std::max(1, rt::lumo::CharLength(value.IsNull() ? "" : value.ToString()));
        break;
    }
    command->GetParameters().Append(
        command->CreateParameter("", type, rt::data::kParamInput, size, value));
  }
  return command->Execute(records_affected);
}

void CloseQuietly(const std::shared_ptr<rt::data::Connection>& connection) noexcept {
  if (!connection) return;
  try {
    if (connection->State() == rt::data::kStateOpen) connection->Close();
  } catch (...) {
    // Closing happens on the way out; the error that matters is the one already raised.
  }
}

int32_t WholeNumber(const rt::Variant& value, const std::string& what, const std::string& source) {
  auto mismatch = [&]() -> rt::ComError {
    return rt::ComError(rt::kErrTypeMismatch, source,
                        what + " must be a whole number, not \"" +
                            (value.IsNull() ? std::string("Null") : value.ToString()) + "\"");
  };
  // These kinds are refused before any conversion, with their own message.
  if (value.IsNull() || value.IsEmpty() || value.IsMissing() || value.IsObject() ||
      value.IsArray() || value.IsBytes()) {
    throw rt::ComError(rt::kErrTypeMismatch, source, what + " is missing or not a whole number");
  }
  double number = 0;
  try {
    number = value.ToDouble();
  } catch (const rt::ComError&) {
    throw mismatch();
  }
  // The value must be finite, whole and inside the 32-bit range: 42.0 passes as 42, while 2.5 or
  // 3e9 raise 13 through mismatch.
  if (!std::isfinite(number) || number != std::floor(number) || number < INT32_MIN ||
      number > INT32_MAX) {
    throw mismatch();
  }
  return static_cast<int32_t>(number);
}

std::string TextArgument(const rt::Variant& value, const std::string& what,
                         const std::string& source) {
  if (value.IsObject() || value.IsArray() || value.IsBytes() || value.IsNull() ||
      value.IsMissing()) {
    throw rt::ComError(rt::kErrTypeMismatch, source, what + " must be a text");
  }
  return value.ToString();
}

}  // namespace suite
