// A thin, checked wrapper of the ODBC API (unixODBC): RAII handles, one helper through
// which every call passes and that turns a failure into a ComError carrying the
// driver's diagnostics, and the few operations the provider needs (connect, run a
// statement with bound parameters, fetch every row as text, SQLGetInfo, transactions).
// ODBC's own types never leave this file pair: callers see strings and cells.
//
// Texts cross the API as UTF-16 (the W functions), so the driver manager never
// converts them through the process locale; the rest of the product is UTF-8.
// Thread safety: the environment is process-wide and thread-safe; a
// PhysicalConnection belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rt::data::odbc {

// The broad kind of a result column, from its SQL type.
enum class CellKind { kInteger, kFloat, kExactNumeric, kDateTime, kText, kBinary, kBit };

struct OdbcColumn {
  std::string name;
  int sql_type = 0;  // SQL_INTEGER, SQL_NUMERIC, ...
  CellKind kind = CellKind::kText;
  uint64_t size = 0;  // column size (precision for numbers, length for texts)
  int digits = 0;     // decimal digits (scale)
};

// One fetched value: null, or its text (numbers, dates and texts in UTF-8), or its
// bytes (binary columns).
struct Cell {
  bool null = true;
  std::string text;
  std::vector<uint8_t> bytes;
};

struct OdbcResult {
  std::vector<OdbcColumn> columns;  // empty when the statement returned no rows
  std::vector<std::vector<Cell>> rows;
  int64_t row_count = -1;  // rows changed (SQLRowCount), -1 when unknown
  // Rows changed by each statement of the text that returned no rows, in order
  // (-1 where the driver did not say).
  std::vector<int64_t> counts;
};

// A parameter to bind. Texts are bound as Unicode; decimals travel as text so that
// no digit is lost.
struct BoundValue {
  enum class Kind { kNull, kInteger, kFloat, kDecimalText, kText, kDateTime, kBinary };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // kDecimalText, kText, kDateTime ("YYYY-MM-DD HH:MM:SS[.fff]")
  std::vector<uint8_t> bytes;
  bool null = false;    // a null of a typed kind: bound as that type, its indicator null
  bool output = false;  // input/output: the value received is written back
  bool return_value = false;
  int out_size = 0;  // room for an output text, in characters
};

// Raised errors of the driver carry this source, as ADO's ODBC provider names itself.
inline constexpr char kOdbcSource[] = "Microsoft OLE DB Provider for ODBC Drivers";

// One diagnostic record of a failed call.
struct DiagRecord {
  std::string state;  // SQLSTATE, five characters
  int32_t native = 0;
  std::string message;
};

// Reads how a failure looks to the caller: the error number and description of the
// diagnostics (first record decides). `secrets` are blanked from every message.
using ErrorTranslator = int32_t (*)(const std::vector<DiagRecord>& records,
                                    std::string* description);

class PgStatements;

class PhysicalConnection {
 public:
  // Connects with an ODBC connection string (SQLDriverConnect, no prompt). Raises
  // ComError with the driver's message, the password never in it.
  static std::unique_ptr<PhysicalConnection> Connect(const std::string& odbc_text,
                                                     std::vector<std::string> secrets);
  ~PhysicalConnection();
  PhysicalConnection(const PhysicalConnection&) = delete;
  PhysicalConnection& operator=(const PhysicalConnection&) = delete;

  // A text value of SQLGetInfo (SQL_DBMS_NAME ...); empty when the driver has none.
  std::string InfoText(unsigned short info);
  // A 32-bit mask or number of SQLGetInfo; nullopt when the driver has none.
  std::optional<uint32_t> InfoMask(unsigned short info);

  void SetAutocommit(bool on);
  bool Autocommit() const { return autocommit_; }
  // Commits or rolls back the open transaction (autocommit off). Raises ComError.
  void EndTransaction(bool commit);
  // True when the driver reports the connection lost (or a call failed with a
  // connection-class SQLSTATE).
  bool IsDead();

  // Runs one statement (SQLExecDirect) with `params` bound to its "?" markers in
  // order; output parameters receive their values. Fetches every row of the first
  // result set when `want_rows`; later result sets are drained and their changed
  // rows added up. Raises ComError.
  OdbcResult Execute(const std::string& sql, std::span<BoundValue> params, bool want_rows);

  // A statement that returns nothing and must run first in the open transaction, sent
  // together with the transaction's first statement (one round trip less); its
  // failure is that statement's. When that text fails, the statement goes with the
  // next one again (what it did was undone with the failed text). Forgotten when the
  // transaction ends before.
  void RunFirstInTransaction(std::string sql) { first_in_transaction_ = std::move(sql); }

  // The statements prepared on this connection when it speaks to PostgreSQL (made on
  // first use; they live as long as the connection).
  PgStatements& PostgresStatements();

  // The translator of diagnostics into errors (the provider knows the engine).
  void SetErrorTranslator(ErrorTranslator translator) { translator_ = translator; }
  // Texts that no error message may show (the password).
  const std::vector<std::string>& Secrets() const { return secrets_; }

  // Marks the connection lost or in doubt: every later call fails and it is never
  // pooled again (also how tests simulate a dropped connection).
  void MarkBroken() { broken_ = true; }

 private:
  PhysicalConnection() = default;
  void* dbc_ = nullptr;         // SQLHDBC
  void* spare_stmt_ = nullptr;  // SQLHSTMT kept for the next statement
  bool autocommit_ = true;
  bool broken_ = false;
  std::string first_in_transaction_;
  std::unique_ptr<PgStatements> pg_statements_;
  std::vector<std::string> secrets_;
  ErrorTranslator translator_ = nullptr;
  friend struct Checker;
};

// UTF-8 <-> UTF-16 as the W functions of unixODBC take them (16-bit units).
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// `text` with each of `secrets` and every "PWD=..." / "Password=..." value blanked.
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets);

// The ODBC drivers registered with the driver manager (odbcinst.ini), by name.
std::vector<std::string> InstalledDrivers();

}  // namespace rt::data::odbc
