// Stored-procedure calls and record containers (Globals).
#include "runtime/com/error.h"
#include "src/context/connection_guard.h"
#include "src/routines/globals.h"
#include "src/toolkit/record_to_dictionary.h"

namespace r7m::globals {
namespace {

// A stored-procedure command on a new connection of the data source.
std::shared_ptr<rt::data::Command> ProcedureCommand(const ConnectionGuard& connection,
                                                    const char* procedure) {
  // The command is bound to the guard's connection object, so the guard has to stay alive while
  // the command runs; each caller below resets the command before it closes the guard.
  auto command = rt::data::Command::Create();
  command->SetActiveConnection(rt::Variant(rt::ObjectPtr(connection.get())));
  command->command_type = rt::data::kCmdStoredProc;
  command->command_text = procedure;
  return command;
}

rt::Variant ParameterValue(rt::data::Command& command, int32_t index) {
  return command.GetParameters().Item(rt::Variant(index))->value;
}

}  // namespace

int32_t PeriodFromDate(const cDataSource& data_source, const rt::Variant& date, int32_t* year) {
  // The argument goes through its date serial and back, so any Variant that ToDateSerial accepts,
  // such as a date text or a number, reaches the procedure as a Date.
  const rt::Variant day = rt::Variant::Date(date.ToDateSerial());
  ConnectionGuard connection(data_source.Connection());
  auto command = ProcedureCommand(connection, "sp_PeriodFromDate");
  auto& parameters = command->GetParameters();
  parameters.Append(
      command->CreateParameter("", rt::data::kAdDBTimeStamp, rt::data::kParamInput, 0, day));
  parameters.Append(command->CreateParameter("", rt::data::kAdInteger, rt::data::kParamOutput, 0));
  parameters.Append(command->CreateParameter("", rt::data::kAdInteger, rt::data::kParamOutput, 0));
  // Parameters are read by position in the order they were appended: index 0 is the date input,
  // index 1 the first output (written to *year) and index 2 the second output (the returned
  // period).
  command->Execute();
  *year = ParameterValue(*command, 1).ToLong();
  const int32_t period = ParameterValue(*command, 2).ToLong();
  // The command is released before the connection is closed, so it no longer refers to the
  // connection when the guard closes it.
  command.reset();
  connection.Close();
  return period;
}

bool ObjectInUse(const cDataSource& data_source, int32_t item_class_id, int32_t item_id) {
  // Checked before any connection is taken: a data source without the procedure raises error 7 and
  // opens nothing.
  if (!data_source.ProcSupported("sp_ObjectInUsed")) {
    throw rt::ComError(7, "", "sp_ObjectInUsed Not Found");
  }
  ConnectionGuard connection(data_source.Connection());
  auto command = ProcedureCommand(connection, "sp_ObjectInUsed");
  auto& parameters = command->GetParameters();
  // The return-value parameter is appended first, so it sits at index 0, where the result is read;
  // the two inputs follow in the procedure's argument order.
  parameters.Append(
      command->CreateParameter("", rt::data::kAdInteger, rt::data::kParamReturnValue, 0));
  parameters.Append(command->CreateParameter("", rt::data::kAdInteger, rt::data::kParamInput, 0,
                                             rt::Variant(item_class_id)));
  parameters.Append(command->CreateParameter("", rt::data::kAdInteger, rt::data::kParamInput, 0,
                                             rt::Variant(item_id)));
  command->Execute();
  // Any nonzero return value of the procedure counts as in use.
  const bool in_use = ParameterValue(*command, 0).ToBool();
  command.reset();
  connection.Close();
  return in_use;
}

void ClearParameters(rt::data::Command& command) {
  // Index 0 is deleted each time because every Delete shifts the rest down; an empty collection
  // leaves the loop at once.
  auto& parameters = command.GetParameters();
  while (parameters.Count() > 0) parameters.Delete(rt::Variant(int32_t{0}));
}

std::shared_ptr<rt::lumo::Vector> RecordsetToVector(rt::data::Recordset& recordset) {
  auto rows = std::make_shared<rt::lumo::Vector>();
  // Any nonzero count, a negative one included, moves to the first row; a recordset with no rows
  // is already at EOF and skips the loop.
  if (recordset.RecordCount() != 0) recordset.MoveFirst();
  while (!recordset.IsEOF()) {
    // Each row becomes its own dictionary, and the recordset is left at EOF afterwards.
    rows->Add(rt::Variant(rt::ObjectPtr(RecordToDictionary(recordset))));
    recordset.MoveNext();
  }
  return rows;
}

void InsertIntoVector(rt::lumo::Vector& vector, int32_t position, const rt::Variant& item) {
  const int32_t count = vector.Count();
  // Checked before anything moves, so a refused insert leaves the vector whole.
  if (count == 0 || position < 1 || position > count + 1) {
    throw rt::ComError(rt::kErrSubscript, "Vector", "Subscript out of range");
  }
  // Positions count from 1. The last item is appended again to grow the vector by one, then items
  // shift up from the back so none is overwritten before it is copied: with count 3 and position
  // 2, item 3 is appended as item 4, item 2 moves to 3, and the new item goes to 2.
  vector.Add(vector.Item(count));
  for (int32_t i = count; i >= position + 1; --i) vector.SetItem(i, vector.Item(i - 1));
  vector.SetItem(position, item);
}

}  // namespace r7m::globals
