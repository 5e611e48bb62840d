/*
 * Wraps the ODBC driver manager behind PhysicalConnection: one process-wide environment,
 * connection handles opened with SQLDriverConnectW, and statements run with SQLExecDirectW on a
 * statement handle that is parked as a spare and reused. Execute binds each BoundValue into its
 * own ParamBuffer, may send the statement waiting in first_in_transaction_ in front of the
 * caller's, reads the first row set cell by cell, sums the row counts of the other results, and
 * then writes output parameters back. Every failing call goes through Checker, which builds a
 * ComError from the diagnostics, marks the connection broken on a lost-connection state and masks
 * its secrets. Text crosses the API as UTF-16, converted by ToUtf16 and ToUtf8.
 */
#include "runtime/data/odbc/odbc_api.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/odbc/pg_statements.h"
#include "runtime/tsql/values.h"

namespace rt::data::odbc {
namespace {

// Hands a UTF-16 string's own buffer to the wide ODBC calls, which read or write it in place, so
// the string must already have the size the call is told.
SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// The process-wide environment: made once, never freed (drivers may be called from
// static destructors of other libraries).
SQLHENV Environment() {
  // A function-local static: the lambda runs once even with concurrent first callers; if it
  // throws, the static stays uninitialised and the next call tries again.
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) {
      throw ComError(static_cast<int32_t>(0x80004005), kOdbcSource,
                     "The ODBC driver manager could not be initialised.");
    }
    // The ODBC 3 behaviour is declared on the environment before any connection handle is
    // allocated from it; the result of this call is not checked.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

// Collects at most eight diagnostic records, from record 1 on, stopping at the first SQL_NO_DATA
// or failure; a null handle yields an empty list.
std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<DiagRecord> out;
  if (handle == SQL_NULL_HANDLE) return out;
  for (SQLSMALLINT i = 1; i <= 8; ++i) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::u16string message(1024, u'\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, W(message),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
    // length is the message's full length in characters, so a longer one is read again with one
    // more unit for the terminator: a 1500-character message gives length 1500 >= 1024 and a
    // second read into 1501 units.
    if (length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, u'\0');
      SQLGetDiagRecW(type, handle, i, state, &native, W(message),
                     static_cast<SQLSMALLINT>(message.size()), &length);
    }
    message.resize(static_cast<size_t>(length));
    DiagRecord r;
    // The SQLSTATE is always five characters; the sixth slot only holds the terminator.
    r.state = ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
    r.native = native;
    r.message = ToUtf8(message);
    out.push_back(std::move(r));
  }
  return out;
}

// "[unixODBC][Driver]message" -> "message": the bracketed component names are the
// driver manager's and driver's, of no use to the caller.
std::string StripComponents(std::string message) {
  // Drops leading bracketed groups one at a time: "[unixODBC][Driver]Login failed\n" becomes
  // "Login failed". A leading '[' with no ']' anywhere stops the loop and stays.
  while (!message.empty() && message[0] == '[') {
    size_t close = message.find(']');
    if (close == std::string::npos) break;
    message.erase(0, close + 1);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Only the first record counts: its stripped message is the description and its native error, when
// not zero, is the ComError number.
int32_t DefaultTranslator(const std::vector<DiagRecord>& records, std::string* description) {
  if (records.empty()) {
    *description = "The ODBC driver reported an error without a message.";
    return static_cast<int32_t>(0x80004005);
  }
  *description = StripComponents(records[0].message);
  return records[0].native != 0 ? records[0].native : static_cast<int32_t>(0x80004005);
}

bool IsConnectionState(const std::string& state) {
  // SQLSTATE class 08 is the standard connection-exception class and HYT01 the ODBC connection
  // time-out; 57P01 is PostgreSQL's administrator shutdown.
  return state.rfind("08", 0) == 0 || state == "HYT01" || state == "57P01";
}

}  // namespace

// Every ODBC call of this file goes through Check: a failure becomes a ComError with
// the handle's diagnostics, the connection is marked broken when the failure says it
// was lost, and no secret reaches the message.
struct Checker {
  static void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, PhysicalConnection* conn,
                    const char* what) {
    // SQL_SUCCESS_WITH_INFO and SQL_NO_DATA both pass; the callers that care about SQL_NO_DATA
    // test for it before or after calling Check.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    std::vector<DiagRecord> records;
    // An invalid handle has no diagnostics to read, so the translator then gets an empty list.
    if (rc != SQL_INVALID_HANDLE) records = ReadDiagnostics(type, handle);
    std::string description;
    // A translator set on the connection takes precedence; calls without a connection, such as on
    // the environment, use the default.
    ErrorTranslator translate = conn && conn->translator_ ? conn->translator_ : DefaultTranslator;
    int32_t number = translate(records, &description);
    if (description.empty()) description = std::string("ODBC call failed: ") + what;
    if (conn) {
      // Any record with a lost-connection state marks the connection, not only the first; from
      // then on Execute refuses to run and IsDead returns true, so the link is not pooled again.
      for (const auto& r : records)
        if (IsConnectionState(r.state)) conn->broken_ = true;
    }
    // An empty secret list for failures without a connection, held in a static so the reference
    // outlives the call.
    static const std::vector<std::string> kNone;
    throw ComError(number, kOdbcSource, WithoutSecrets(description, conn ? conn->secrets_ : kNone));
  }
};

namespace {

// A statement handle for one statement. The connection keeps one spare: allocating a
// handle is a good part of the driver's work for a small statement, so a handle whose
// cursor and parameters were let go goes back for the next statement.
class StatementHandle {
 public:
  // Takes the parked spare when there is one and empties the slot, so a second StatementHandle
  // alive at the same time allocates its own.
  StatementHandle(PhysicalConnection* conn, void* dbc, void** spare) : conn_(conn), spare_(spare) {
    if (*spare_ != nullptr) {
      stmt_ = static_cast<SQLHSTMT>(*spare_);
      *spare_ = nullptr;
      return;
    }
    Checker::Check(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc), &stmt_),
                   SQL_HANDLE_DBC, dbc, conn, "SQLAllocHandle");
  }
  ~StatementHandle() {
    if (stmt_ == SQL_NULL_HSTMT) return;
    // The slot is tested first: when it is already taken, the two SQLFreeStmt calls are skipped by
    // short-circuit and the handle is freed; otherwise it is parked only if closing the cursor and
    // unbinding the parameters both succeed.
    bool reusable = *spare_ == nullptr && SQL_SUCCEEDED(SQLFreeStmt(stmt_, SQL_CLOSE)) &&
                    SQL_SUCCEEDED(SQLFreeStmt(stmt_, SQL_RESET_PARAMS));
    if (reusable) {
      *spare_ = stmt_;
    } else {
      SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
  }
  // Copying is deleted because two owners would both park or free the same handle.
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  SQLHSTMT Get() const { return stmt_; }
  void Check(SQLRETURN rc, const char* what) {
    Checker::Check(rc, SQL_HANDLE_STMT, stmt_, conn_, what);
  }

 private:
  PhysicalConnection* conn_;
  void** spare_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// ReadCell only tells binary kinds from the rest: every other kind, unknown types included, is
// read as UTF-16 text, and the kind tells later code how to read that text.
CellKind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      return CellKind::kInteger;
    case SQL_BIT:
      return CellKind::kBit;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return CellKind::kFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return CellKind::kExactNumeric;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_DATE:
      return CellKind::kDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return CellKind::kBinary;
    default:
      return CellKind::kText;
  }
}

// Reads one cell with SQLGetData, in pieces when it is long.
Cell ReadCell(StatementHandle& stmt, SQLUSMALLINT column, CellKind kind) {
  Cell cell;
  if (kind == CellKind::kBinary) {
    // Binary values come in 8192-byte pieces; SQL_SUCCESS_WITH_INFO means more remains. A
    // 20000-byte value reads 8192 (indicator 20000), 8192 (indicator 11808), then 3616 with
    // SQL_SUCCESS.
    std::vector<uint8_t> chunk(8192);
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(stmt.Get(), column, SQL_C_BINARY, chunk.data(),
                                static_cast<SQLLEN>(chunk.size()), &indicator);
      if (rc == SQL_NO_DATA) break;
      stmt.Check(rc, "SQLGetData");
      if (indicator == SQL_NULL_DATA) return cell;
      cell.null = false;
      // SQL_NO_TOTAL or a length beyond the buffer means the piece filled the buffer completely.
      size_t got = (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(chunk.size()))
                       ? chunk.size()
                       : static_cast<size_t>(indicator);
      cell.bytes.insert(cell.bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
      if (rc == SQL_SUCCESS) break;
    }
    return cell;
  }
  std::u16string text;
  // Capacity is in bytes (4096) and the driver ends each text piece with a terminator, so a full
  // piece holds 2047 units. A 5000-unit value reads 2047, 2047, then 906 (indicator 1812 bytes)
  // with SQL_SUCCESS.
  std::u16string chunk(2048, u'\0');
  const SQLLEN capacity = static_cast<SQLLEN>(chunk.size() * sizeof(char16_t));
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt.Get(), column, SQL_C_WCHAR, W(chunk), capacity, &indicator);
    if (rc == SQL_NO_DATA) break;
    stmt.Check(rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return cell;
    cell.null = false;
    size_t units;
    if (indicator == SQL_NO_TOTAL || indicator >= capacity) {
      units = chunk.size() - 1;  // the buffer less its terminator
    } else {
      units = static_cast<size_t>(indicator) / sizeof(char16_t);
    }
    text.append(chunk.data(), units);
    if (rc == SQL_SUCCESS) break;
  }
  // Converted once at the end, so a surrogate pair split between two pieces is joined again.
  cell.text = ToUtf8(text);
  return cell;
}

// Buffers of the bound parameters, alive until the statement's results are read.
struct ParamBuffer {
  std::u16string wide;
  std::string narrow;
  SQL_TIMESTAMP_STRUCT timestamp{};
  SQLBIGINT integer = 0;
  double real = 0;
  SQLLEN indicator = 0;
};

// The bound timestamp of a date's text, milliseconds included (the fraction counts
// nanoseconds). Raises ComError for a text that is no date.
void ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT* ts) {
  auto p = tsql::ParseDateText(text);
  if (!p) {
    throw ComError(241, kOdbcSource,
                   "Conversion failed when converting date and/or time from character string ('" +
                       text + "').");
  }
  ts->year = static_cast<SQLSMALLINT>(p->year);
  ts->month = static_cast<SQLUSMALLINT>(p->month);
  ts->day = static_cast<SQLUSMALLINT>(p->day);
  ts->hour = static_cast<SQLUSMALLINT>(p->hour);
  ts->minute = static_cast<SQLUSMALLINT>(p->minute);
  ts->second = static_cast<SQLUSMALLINT>(p->second);
  // The struct's fraction counts nanoseconds: 12:30:45.250 gives fraction 250000000.
  ts->fraction = static_cast<SQLUINTEGER>(p->millisecond) * 1000000u;
}

void Bind(StatementHandle& stmt, SQLUSMALLINT index, BoundValue& v, ParamBuffer& b) {
  // A return value is output only, an output parameter is both sent and received, anything else is
  // input.
  SQLSMALLINT io = v.return_value ? SQL_PARAM_OUTPUT
                   : v.output     ? SQL_PARAM_INPUT_OUTPUT
                                  : SQL_PARAM_INPUT;
  SQLRETURN rc = SQL_SUCCESS;
  switch (v.kind) {
    case BoundValue::Kind::kInteger:
      b.integer = v.integer;
      b.indicator = v.null ? SQL_NULL_DATA : 0;
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.integer, 0,
                            &b.indicator);
      break;
    case BoundValue::Kind::kFloat:
      b.real = v.real;
      b.indicator = v.null ? SQL_NULL_DATA : 0;
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.real, 0,
                            &b.indicator);
      break;
    case BoundValue::Kind::kDecimalText: {
      // The scale is the count of digits after the dot: "123.45" gives 2, "17" gives 0. The text
      // is padded with terminators to at least 64 bytes, so SQL_NTS finds its end and an output
      // value has room to come back.
      b.narrow = v.text;
      size_t dot = b.narrow.find('.');
      SQLSMALLINT scale =
          dot == std::string::npos ? 0 : static_cast<SQLSMALLINT>(b.narrow.size() - dot - 1);
      b.narrow.resize(std::max<size_t>(b.narrow.size(), 64), '\0');
      b.indicator = v.null ? SQL_NULL_DATA : SQL_NTS;
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_CHAR, SQL_NUMERIC, 38, scale,
                            b.narrow.data(), static_cast<SQLLEN>(b.narrow.size()), &b.indicator);
      break;
    }
    case BoundValue::Kind::kDateTime:
      if (!v.null) ParseTimestamp(v.text, &b.timestamp);
      b.indicator = v.null ? SQL_NULL_DATA : 0;
      // Column size 23 with 3 decimals is the width of "yyyy-mm-dd hh:mm:ss.fff", milliseconds
      // included.
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                            &b.timestamp, 0, &b.indicator);
      break;
    case BoundValue::Kind::kBinary:
      b.narrow.assign(v.bytes.begin(), v.bytes.end());
      b.indicator = static_cast<SQLLEN>(b.narrow.size());
      // The declared size is at least 1, so an empty value is still bound with a nonzero column
      // size; the indicator carries the true byte count.
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_BINARY, SQL_VARBINARY,
                            std::max<SQLULEN>(b.narrow.size(), 1), 0, b.narrow.data(),
                            static_cast<SQLLEN>(b.narrow.size()), &b.indicator);
      break;
    case BoundValue::Kind::kText:
    case BoundValue::Kind::kNull: {
      b.wide = ToUtf16(v.text);
      size_t length = b.wide.size();
      // Room for the longer of the text and out_size, plus a terminator: "abc" with out_size 50
      // gives room 51, column size 50, a 102-byte buffer and an indicator of 6 bytes.
      size_t room = std::max<size_t>(length, static_cast<size_t>(v.out_size)) + 1;
      b.wide.resize(room, u'\0');
      b.indicator = v.kind == BoundValue::Kind::kNull
                        ? SQL_NULL_DATA
                        : static_cast<SQLLEN>(length * sizeof(char16_t));
      rc = SQLBindParameter(stmt.Get(), index, io, SQL_C_WCHAR, SQL_WVARCHAR,
                            std::max<SQLULEN>(room - 1, 1), 0, W(b.wide),
                            static_cast<SQLLEN>(room * sizeof(char16_t)), &b.indicator);
      break;
    }
  }
  stmt.Check(rc, "SQLBindParameter");
}

// Writes an output parameter's received value back.
void ReadBack(BoundValue& v, ParamBuffer& b) {
  // Only output and return parameters are read back; a NULL received turns the value into kNull
  // whatever kind it was bound as.
  if (!v.output && !v.return_value) return;
  if (b.indicator == SQL_NULL_DATA) {
    v.kind = BoundValue::Kind::kNull;
    return;
  }
  switch (v.kind) {
    case BoundValue::Kind::kInteger:
      v.integer = b.integer;
      break;
    case BoundValue::Kind::kFloat:
      v.real = b.real;
      break;
    case BoundValue::Kind::kDecimalText:
      // c_str stops at the first terminator of the padded buffer, so the padding is not copied.
      v.text = std::string(b.narrow.c_str());
      break;
    case BoundValue::Kind::kText:
    case BoundValue::Kind::kNull: {
      // The indicator counts bytes; it is turned into UTF-16 units and capped at the buffer, since
      // a value longer than the buffer reports its full length.
      size_t units = b.indicator >= 0 ? static_cast<size_t>(b.indicator) / sizeof(char16_t) : 0;
      units = std::min(units, b.wide.size());
      v.text = ToUtf8(std::u16string_view(b.wide.data(), units));
      v.kind = BoundValue::Kind::kText;
      break;
    }
    case BoundValue::Kind::kDateTime: {
      // The fraction to 100 ns, as a datetime2 has it; the canonical text keeps the
      // nearest millisecond.
      char buf[96];
      // Nanoseconds divided by 100 give seven digits: fraction 250000000 prints as ".2500000".
      // When CanonicalDate cannot read the text, the printed text is kept as it is.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%07u", b.timestamp.year,
                    b.timestamp.month, b.timestamp.day, b.timestamp.hour, b.timestamp.minute,
                    b.timestamp.second, static_cast<unsigned>(b.timestamp.fraction / 100u));
      auto canonical = tsql::CanonicalDate(buf);
      v.text = canonical ? *canonical : buf;
      break;
    }
    // Binary output values are not copied back.
    case BoundValue::Kind::kBinary:
      break;
  }
}

}  // namespace

std::unique_ptr<PhysicalConnection> PhysicalConnection::Connect(const std::string& odbc_text,
                                                                std::vector<std::string> secrets) {
  std::unique_ptr<PhysicalConnection> conn(new PhysicalConnection());
  // The secrets are stored before connecting, so even the failure message of the connect itself is
  // masked.
  conn->secrets_ = std::move(secrets);
  SQLHENV env = Environment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  Checker::Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, conn.get(),
                 "SQLAllocHandle");
  conn->dbc_ = dbc;
  // A login time-out of 15 seconds; whether the driver accepts it is not checked.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  std::u16string text = ToUtf16(odbc_text);
  std::u16string out(1024, u'\0');
  SQLSMALLINT out_length = 0;
  SQLRETURN rc =
      SQLDriverConnectW(dbc, nullptr, W(text), static_cast<SQLSMALLINT>(text.size()), W(out),
                        static_cast<SQLSMALLINT>(out.size()), &out_length, SQL_DRIVER_NOPROMPT);
  // This failure bypasses Checker: the default translator is used, the handle is freed and dbc_
  // cleared so the destructor does nothing with a handle that never connected.
  if (!SQL_SUCCEEDED(rc)) {
    // A failed connect leaves a handle that is freed without disconnecting.
    std::vector<DiagRecord> records = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    std::string description;
    int32_t number = DefaultTranslator(records, &description);
    if (!records.empty() && records[0].native == 0) number = static_cast<int32_t>(0x80004005);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    conn->dbc_ = nullptr;
    throw ComError(number, kOdbcSource,
                   WithoutSecrets(description.empty() ? "The ODBC data source could not be reached."
                                                      : description,
                                  conn->secrets_));
  }
  return conn;
}

// The spare statement handle is freed first and an open transaction rolled back before
// disconnecting; the results of these calls are ignored.
PhysicalConnection::~PhysicalConnection() {
  if (!dbc_) return;
  SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  if (spare_stmt_) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(spare_stmt_));
  if (!autocommit_) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

PgStatements& PhysicalConnection::PostgresStatements() {
  // Created on first use, so connections that never ask for it carry none.
  if (!pg_statements_) pg_statements_ = std::make_unique<PgStatements>();
  return *pg_statements_;
}

std::string PhysicalConnection::InfoText(unsigned short info) {
  std::u16string buf(512, u'\0');
  SQLSMALLINT length = 0;
  // The buffer size passed and the length returned are both in bytes: a length of 20 gives 10
  // units. A failing call yields an empty string.
  SQLRETURN rc = SQLGetInfoW(static_cast<SQLHDBC>(dbc_), info, W(buf),
                             static_cast<SQLSMALLINT>(buf.size() * sizeof(char16_t)), &length);
  if (!SQL_SUCCEEDED(rc)) return "";
  buf.resize(std::min<size_t>(static_cast<size_t>(length) / sizeof(char16_t), buf.size()));
  return ToUtf8(buf);
}

std::optional<uint32_t> PhysicalConnection::InfoMask(unsigned short info) {
  SQLUINTEGER value = 0;
  SQLRETURN rc = SQLGetInfoW(static_cast<SQLHDBC>(dbc_), info, &value, sizeof value, nullptr);
  // nullopt when the driver does not answer this information type.
  if (!SQL_SUCCEEDED(rc)) return std::nullopt;
  return static_cast<uint32_t>(value);
}

void PhysicalConnection::SetAutocommit(bool on) {
  // No driver call when the mode already matches; the flag changes only after the driver accepted
  // the change, so a failure leaves it as it was for the destructor and Execute.
  if (on == autocommit_) return;
  SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  Checker::Check(
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                        reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                        SQL_IS_UINTEGER),
      SQL_HANDLE_DBC, dbc, this, "SQLSetConnectAttr(AUTOCOMMIT)");
  autocommit_ = on;
}

void PhysicalConnection::EndTransaction(bool commit) {
  // The waiting first statement is dropped before SQLEndTran, whether the transaction commits,
  // rolls back or the call fails.
  first_in_transaction_.clear();
  SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  Checker::Check(SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK),
                 SQL_HANDLE_DBC, dbc, this, "SQLEndTran");
}

bool PhysicalConnection::IsDead() {
  // A connection already marked broken is dead without asking the driver; when the driver cannot
  // answer the attribute, the connection counts as alive.
  if (broken_) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc =
      SQLGetConnectAttr(static_cast<SQLHDBC>(dbc_), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

OdbcResult PhysicalConnection::Execute(const std::string& sql, std::span<BoundValue> params,
                                       bool want_rows) {
  // A broken connection is refused before any handle is taken.
  if (broken_) {
    throw ComError(static_cast<int32_t>(0x80004005), kOdbcSource,
                   "Communication link failure: the connection to the database was lost.");
  }
  StatementHandle stmt(this, dbc_, &spare_stmt_);
  // Sized once before binding and never grown, so the addresses handed to SQLBindParameter stay
  // valid.
  std::vector<ParamBuffer> buffers(params.size());
  for (size_t i = 0; i < params.size(); ++i)
    Bind(stmt, static_cast<SQLUSMALLINT>(i + 1), params[i], buffers[i]);
  // The statement waiting to run first goes in front; its own result is skipped.
  bool skip_first_result = false;
  std::string in_front;
  std::u16string text;
  // The waiting statement is only sent while autocommit is off; it goes in the same batch as the
  // caller's statement, separated by ";".
  if (!first_in_transaction_.empty() && !autocommit_) {
    in_front.swap(first_in_transaction_);
    text = ToUtf16(in_front + "\n;\n" + sql);
    skip_first_result = true;
  } else {
    text = ToUtf16(sql);
  }
  SQLRETURN rc = SQLExecDirectW(stmt.Get(), W(text), static_cast<SQLINTEGER>(text.size()));
  // When the batch fails, the waiting statement is put back, so the next statement of the
  // transaction sends it again.
  if (skip_first_result && !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    first_in_transaction_ = std::move(in_front);
  }
  OdbcResult result;
  if (rc == SQL_NO_DATA) {
    result.row_count = 0;
  } else {
    stmt.Check(rc, "SQLExecDirect");
  }
  bool first = true;
  int64_t changed = -1;
  // Steps past the waiting statement's result; when nothing follows it, no rows were changed.
  if (skip_first_result && rc != SQL_NO_DATA) {
    rc = SQLMoreResults(stmt.Get());
    if (rc == SQL_NO_DATA) changed = 0;  // the statement's own result: no rows changed
    else stmt.Check(rc, "SQLMoreResults");
  }
  // Each result in turn: the first one with columns is read when want_rows is set, any later row
  // set is passed over, and each result without columns adds its count to counts and to the total.
  // An INSERT of 3 rows followed by an UPDATE of 2 gives counts {3, 2} and row_count 5.
  while (rc != SQL_NO_DATA) {
    SQLSMALLINT count = 0;
    stmt.Check(SQLNumResultCols(stmt.Get(), &count), "SQLNumResultCols");
    if (count > 0 && first && want_rows) {
      first = false;
      for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        // Column names longer than 256 units come back cut to the buffer.
        std::u16string name(256, u'\0');
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt.Check(SQLDescribeColW(stmt.Get(), c, W(name), static_cast<SQLSMALLINT>(name.size()),
                                   &name_length, &type, &size, &digits, &nullable),
                   "SQLDescribeCol");
        name.resize(std::min<size_t>(static_cast<size_t>(name_length), name.size()));
        OdbcColumn col;
        col.name = ToUtf8(name);
        col.sql_type = type;
        col.kind = KindOf(type);
        col.size = size;
        col.digits = digits;
        result.columns.push_back(std::move(col));
      }
      for (;;) {
        SQLRETURN f = SQLFetch(stmt.Get());
        if (f == SQL_NO_DATA) break;
        stmt.Check(f, "SQLFetch");
        std::vector<Cell> row;
        row.reserve(result.columns.size());
        // Cells are read in column order, as SQLGetData on unbound columns expects.
        for (size_t c = 0; c < result.columns.size(); ++c)
          row.push_back(ReadCell(stmt, static_cast<SQLUSMALLINT>(c + 1), result.columns[c].kind));
        result.rows.push_back(std::move(row));
      }
    } else if (count == 0) {
      SQLLEN rows = -1;
      if (SQL_SUCCEEDED(SQLRowCount(stmt.Get(), &rows)) && rows >= 0) {
        changed = (changed < 0 ? 0 : changed) + rows;
      }
      // A count the driver does not know is kept as -1, and it does not add to the total.
      result.counts.push_back(rows < 0 ? -1 : static_cast<int64_t>(rows));
    }
    rc = SQLMoreResults(stmt.Get());
    if (rc != SQL_NO_DATA) stmt.Check(rc, "SQLMoreResults");
  }
  result.row_count = changed;
  // Output parameters are written back only after every result has been consumed, when the driver
  // has filled their buffers.
  for (size_t i = 0; i < params.size(); ++i) ReadBack(params[i], buffers[i]);
  return result;
}

// Decodes UTF-8 without checking continuation bytes; an invalid lead byte or a sequence cut short
// by the end gives U+FFFD and consumes one byte. Code points from 0x10000 up become surrogate
// pairs: U+1F600 gives 0xD83D 0xDE00.
std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      n = 4;
    } else {
      cp = 0xFFFD;  // a stray byte
      n = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// A high surrogate followed by a low one is joined: 0xD83D 0xDE00 gives 0x1F600, written as F0 9F
// 98 80. A surrogate without its partner is written on its own as three bytes.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Each secret of two or more characters is replaced everywhere by "***", the search resuming after
// the mask; then the values of "pwd=" and "password=" found in Lower(text) are masked in both
// copies, so positions stay in step. "DSN=x;PWD={a;b};" becomes "DSN=x;PWD=***;".
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.size() < 2) continue;
    for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
      text.replace(pos, secret.size(), "***");
  }
  // Key=value pairs of a connection string that a driver might echo.
  std::string lower = Lower(text);
  for (const char* key : {"pwd=", "password="}) {
    size_t pos = 0;
    while ((pos = lower.find(key, pos)) != std::string::npos) {
      size_t start = pos + std::strlen(key);
      size_t end = start;
      if (end < text.size() && text[end] == '{') {
        end = text.find('}', end);
        end = end == std::string::npos ? text.size() : end + 1;
      } else {
        while (end < text.size() && text[end] != ';' && text[end] != ' ' && text[end] != '\n')
          ++end;
      }
      text.replace(start, end - start, "***");
      lower.replace(start, end - start, "***");
      pos = start + 3;
    }
  }
  return text;
}

std::vector<std::string> InstalledDrivers() {
  std::vector<std::string> out;
  SQLHENV env = Environment();
  // Every call starts again at SQL_FETCH_FIRST; the lock keeps two callers from moving the
  // environment's shared position under each other.
  static std::mutex mutex;  // SQLDrivers keeps its position in the environment
  std::lock_guard lock(mutex);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT name_length = 0, attributes_length = 0;
    SQLRETURN rc = SQLDrivers(env, direction, name, sizeof name, &name_length, attributes,
                              sizeof attributes, &attributes_length);
    // SQL_NO_DATA after the last driver also ends the loop, since it does not count as success;
    // names longer than the buffer come back cut.
    if (!SQL_SUCCEEDED(rc)) break;
    out.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  return out;
}

}  // namespace rt::data::odbc
