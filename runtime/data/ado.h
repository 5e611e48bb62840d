// The data access layer: ADO-like Connection, Recordset, Command, Parameter, Field
// and Properties with the operations and argument values the library relies on.
//  - Connection strings are ADO style: "Provider=SQLite;Data Source=FILE" (keys
//    without regard to case, quoted and braced values); a provider registry picks
//    the provider (SQLite, or ODBC for SQL Server and PostgreSQL).
//  - Command texts are SQL Server T-SQL; the dialect engine below translates them
//    for the engine the connection reaches. A text may hold a whole batch.
//  - Recordsets are client-side and fully fetched: RecordCount is exact, EOF is true
//    when empty, and a detached recordset keeps its rows.
//  - A connection opened while a host transaction is active enlists in it: logical
//    connections to one database within one transaction share one physical session.
//    Outside a transaction each logical connection is its own autocommit session.
//  - "#" temporary tables belong to the logical connection that made them and are
//    dropped when it closes.
//  - Every failure raises a ComError with a number and the engine's description;
//    never the connection string's password.
// Thread safety: apartment objects, one thread at a time per object.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com/object.h"

namespace rt::data {

// ADO constants the library passes.
inline constexpr int32_t kStateClosed = 0;
inline constexpr int32_t kStateOpen = 1;
inline constexpr int32_t kUseServer = 2;
inline constexpr int32_t kUseClient = 3;
inline constexpr int32_t kCmdText = 1;
inline constexpr int32_t kCmdStoredProc = 4;
inline constexpr int32_t kParamInput = 1;
inline constexpr int32_t kParamOutput = 2;
inline constexpr int32_t kParamInputOutput = 3;
inline constexpr int32_t kParamReturnValue = 4;

// ADO data type numbers (DataTypeEnum) used by fields and parameters.
enum AdoType : int32_t {
  kAdEmpty = 0,
  kAdSmallInt = 2,
  kAdInteger = 3,
  kAdSingle = 4,
  kAdDouble = 5,
  kAdCurrency = 6,
  kAdDate = 7,
  kAdBoolean = 11,
  kAdVariant = 12,
  kAdDecimal = 14,
  kAdTinyInt = 16,
  kAdUnsignedTinyInt = 17,
  kAdBigInt = 20,
  kAdGUID = 72,
  kAdBinary = 128,
  kAdChar = 129,
  kAdWChar = 130,
  kAdNumeric = 131,
  kAdDBDate = 133,
  kAdDBTime = 134,
  kAdDBTimeStamp = 135,
  kAdVarChar = 200,
  kAdLongVarChar = 201,
  kAdVarWChar = 202,
  kAdLongVarWChar = 203,
  kAdVarBinary = 204,
  kAdLongVarBinary = 205,
};

class Connection;
class Recordset;

struct ColumnInfo {
  std::string name;
  int32_t type = kAdVarWChar;  // AdoType
  int32_t defined_size = 0;
  int32_t precision = 0;
  int32_t numeric_scale = 0;
};

class Field : public Object {
 public:
  Field(std::shared_ptr<Recordset> owner, int32_t index)
      : owner_(std::move(owner)), index_(index) {}
  std::string ClassName() const override { return "Field"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  std::string Name() const;
  Variant Value() const;  // raises 3021 when the recordset is at EOF
  int32_t Type() const;
  int32_t DefinedSize() const;

 private:
  std::shared_ptr<Recordset> owner_;
  int32_t index_;
};

class Recordset : public Object {
 public:
  static std::shared_ptr<Recordset> Create();
  std::string ClassName() const override { return "Recordset"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;

  void SetCursorLocation(int32_t location) { cursor_location_ = location; }
  // Runs `source` (T-SQL) on `connection` (a Connection object, or a connection text
  // for a connection of its own) and fetches every row.
  void Open(const std::string& source, const Variant& connection, int32_t cursor_type = -1,
            int32_t lock_type = -1, int32_t options = -1);
  bool IsEOF() const;
  bool IsBOF() const;
  int32_t RecordCount() const;
  int32_t FieldCount() const;
  // The field by name (letter case ignored) or position from 0; raises 3265 when absent.
  std::shared_ptr<Field> Fields(const Variant& name_or_index);
  Variant FieldValue(const Variant& name_or_index) const;
  int32_t FieldIndex(std::string_view name) const;  // -1 when absent
  void MoveFirst();
  void MoveNext();
  void Close();
  int32_t State() const { return open_ ? kStateOpen : kStateClosed; }
  // Nothing detaches (the rows stay); a connection text re-attaches.
  void SetActiveConnection(const Variant& connection);

  // Filled by the provider.
  void Load(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows);
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  const std::vector<std::vector<Variant>>& Rows() const { return rows_; }
  size_t Position() const { return position_; }

 private:
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<Variant>> rows_;
  size_t position_ = 0;
  bool open_ = false;
  int32_t cursor_location_ = kUseServer;
  std::shared_ptr<Connection> connection_;
};

class Property : public Object {
 public:
  Property(std::string name, Variant value) : name_(std::move(name)), value_(std::move(value)) {}
  std::string ClassName() const override { return "Property"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  const std::string& Name() const { return name_; }
  const Variant& Value() const { return value_; }

 private:
  std::string name_;
  Variant value_;
};

// A connection's provider properties. Handed out shared, so a caller may keep it longer
// than its connection: the connection detaches it when it is destroyed, and from then on
// it keeps the values it read last.
class Properties : public Object {
 public:
  explicit Properties(Connection* owner) : owner_(owner) {}
  std::string ClassName() const override { return "Properties"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  // Re-reads the provider's properties ("DBMS Name", "DBMS Version", ...): none while
  // the connection is closed; nothing changes once the connection is gone.
  void Refresh();
  // Raises 3265 for an unknown name.
  std::shared_ptr<Property> Item(const Variant& name_or_index);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  friend class Connection;
  // Set to null by the owner's destructor; never read after that.
  Connection* owner_;
  std::vector<std::shared_ptr<Property>> items_;
};

class Session;        // a provider's logical connection (provider.h)
struct ChangeReport;  // provider.h

class Connection : public Object {
 public:
  static std::shared_ptr<Connection> Create();
  ~Connection() override;
  std::string ClassName() const override { return "Connection"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;

  // Opens the connection. Raises for an unknown provider or an unreachable database.
  void Open(const std::string& connection_string, const std::string& user = "",
            const std::string& password = "", int32_t options = -1);
  void SetCursorLocation(int32_t location) { cursor_location_ = location; }
  int32_t CursorLocation() const { return cursor_location_; }
  void SetCommandTimeout(int32_t seconds) { command_timeout_ = seconds; }
  int32_t CommandTimeout() const { return command_timeout_; }
  // Runs a T-SQL text (one statement or a batch) and returns the first result set
  // (an empty closed recordset when the batch returns none).
  std::shared_ptr<Recordset> Execute(const std::string& text, int32_t* records_affected = nullptr,
                                     int32_t options = -1);
  int32_t State() const;
  void Close();
  std::string ConnectionString() const { return connection_string_; }
  void SetConnectionString(const std::string& text) { connection_string_ = text; }
  std::shared_ptr<Properties> GetProperties();

  // Change tracking of the connection's transaction (Session::RecordChanges in
  // provider.h): true when the engine records the rows the transaction changes from
  // now on. Raises 3704 when the connection is closed.
  bool RecordChanges();
  // What the transaction changed since RecordChanges; nullopt when not recorded.
  std::optional<ChangeReport> RecordedChanges();

  // The provider's logical session; nullptr when closed (used by Command).
  Session* GetSession() const { return session_.get(); }

 private:
  std::string connection_string_;
  int32_t cursor_location_ = kUseServer;
  int32_t command_timeout_ = 30;
  std::unique_ptr<Session> session_;
  std::shared_ptr<Properties> properties_;
};

class Parameter : public Object {
 public:
  std::string ClassName() const override { return "Parameter"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  std::string name;
  int32_t type = kAdVarWChar;
  int32_t direction = kParamInput;
  int32_t size = 0;
  Variant value;
};

class Parameters : public Object {
 public:
  std::string ClassName() const override { return "Parameters"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  void Append(std::shared_ptr<Parameter> parameter) { items_.push_back(std::move(parameter)); }
  void Delete(const Variant& name_or_index);
  std::shared_ptr<Parameter> Item(const Variant& name_or_index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<std::shared_ptr<Parameter>>& Items() const { return items_; }

 private:
  std::vector<std::shared_ptr<Parameter>> items_;
};

class Command : public Object {
 public:
  static std::shared_ptr<Command> Create();
  std::string ClassName() const override { return "Command"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;

  // A Connection object, or a connection text (the command opens its own connection,
  // closed when the command is let go).
  void SetActiveConnection(const Variant& connection);
  std::shared_ptr<Connection> ActiveConnection() const { return connection_; }
  int32_t command_type = kCmdText;
  std::string command_text;
  int32_t command_timeout = 30;
  std::shared_ptr<Parameter> CreateParameter(const std::string& name = "", int32_t type = kAdEmpty,
                                             int32_t direction = kParamInput, int32_t size = 0,
                                             const Variant& value = Variant::Missing());
  Parameters& GetParameters() { return *parameters_; }
  // Runs the text (binding "?" markers to the parameters in order) or the stored
  // procedure (input, output and return-value parameters). Output values are
  // written back into the parameters.
  std::shared_ptr<Recordset> Execute(int32_t* records_affected = nullptr, int32_t options = -1);

 private:
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<Parameters> parameters_ = std::make_shared<Parameters>();
};

// Statement trace: when a sink is set, every batch is reported as the library sent
// it and as the engine ran it, with its time. Process-wide; set it before work starts.
struct TraceEvent {
  std::string sent;              // the T-SQL text as sent
  std::vector<std::string> ran;  // the statements the engine ran
  std::chrono::microseconds elapsed{0};
  std::string error;  // empty on success
};
void SetTraceSink(std::function<void(const TraceEvent&)> sink);

}  // namespace rt::data
