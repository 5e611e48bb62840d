/*
 * Gives each scenario test its own database in the state a new account set has: on SQLite a temp
 * file copied page by page from a suite database installed once per process, on PostgreSQL a
 * database created from a template installed once. Every read and write helper opens a fresh
 * client-cursor connection from connect_string_, runs one batch and closes it, so nothing stays
 * open between calls and each batch commits by itself. The Add helpers build multi-statement T-SQL
 * batches by concatenation through Quote and Literal, and Dump reads a fixed table list back as
 * sorted text. The remaining helpers hook the runtime's trace sink, component registry and error
 * type for the tests.
 */
#include "tests/period/period_account_set.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "runtime/com/object.h"
#include "runtime/data/ado.h"
#include "suite/setup/installer.h"
#include "tests/pg/test_engine.h"

namespace r7m::period::testing {
namespace {

namespace fs = std::filesystem;

std::string ConnectStringOf(const std::string& path) {
  return "Provider=SQLite;Data Source=" + path;
}

// The suite database every account set copies; removed when the program ends.
struct TemplateFile {
  std::string path;
  // Runs during static destruction at program exit; the error_code overload keeps a missing file,
  // such as a -wal that was never made, from throwing there.
  ~TemplateFile() {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
  }
};

// Installs the suite database once per test program.
const std::string& TemplatePath() {
  // Function-local statics plus call_once make the install run once even if several tests ask at
  // the same moment; the pid in the name keeps concurrent test processes off each other's
  // template.
  static std::once_flag once;
  static TemplateFile file;
  std::call_once(once, [] {
    file.path =
        (fs::temp_directory_path() / ("r7m_period_template_" + std::to_string(getpid()) + ".db"))
            .string();
    std::error_code ignored;
    // Leftovers from an earlier process that had the same pid are removed first, so the installer
    // always starts from an absent file.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.path + suffix, ignored);
    suite::setup::InstallSuiteDatabase(ConnectStringOf(file.path));
  });
  return file.path;
}

// On PostgreSQL: a database installed once per test program, copied for each account
// set (CREATE DATABASE ... TEMPLATE), dropped when the program ends.
const std::string& PostgresTemplateName() {
  static std::once_flag once;
  static rt::data::pg_testing::PgDatabase* database = nullptr;
  std::call_once(once, [] {
    // Held by raw pointer and freed by the atexit handler registered below; later calls only read
    // its Name(), which each account set passes as the template to copy.
    database = new rt::data::pg_testing::PgDatabase();
    suite::setup::InstallSuiteDatabase(database->ConnectionText());
    std::atexit([] { delete database; });
  });
  return database->Name();
}

// A page copy through SQLite's backup interface: it sees what the write-ahead log holds.
void CopyDatabase(const std::string& from, const std::string& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  // The source opens read-only; sqlite3_open creates the destination file, which the constructor
  // has just removed.
  bool ok = sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_open(to.c_str(), &dst) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    // A step count of -1 copies every page in one step, so anything short of SQLITE_DONE counts as
    // failure.
    ok = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup) sqlite3_backup_finish(backup);
  }
  // Both handles are closed on every path, including a failed open (closing a null handle is a
  // no-op in SQLite), before the throw below.
  sqlite3_close(src);
  sqlite3_close(dst);
  if (!ok) throw std::runtime_error("cannot copy the template account set to " + to);
}

// Wraps text as an SQL string literal, doubling each embedded single quote: it's becomes 'it''s',
// and an empty text becomes ''.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Null becomes the bare keyword NULL, strings become N-prefixed Unicode literals such as N'a', and
// any other type is written as its own text without quotes.
std::string Literal(const rt::Variant& value) {
  if (value.IsNull()) return "NULL";
  if (value.IsString()) return "N" + Quote(value.ToString());
  return value.ToString();
}

std::shared_ptr<rt::data::Connection> Open(const std::string& connect_string) {
  auto cn = rt::data::Connection::Create();
  cn->Open(connect_string);
  cn->SetCursorLocation(rt::data::kUseClient);
  return cn;
}

// Dump writes one section per table in this order; a table a period operation touches but that is
// missing here goes unseen by before-and-after comparisons.
constexpr const char* kDumpedTables[] = {
    "t_SystemProfile",          "StdCostBalance",
    "StdCost_StandardData",     "StdCost_StandardDataEntry",
    "StdCost_CustomExpStdData", "StdCost_CustomExpStdDataEntry",
    "t_BillCodeRule",           "StdCost_RptInvBalDiff",
    "StdCost_VarSettleMat",     "StdCost_VarSettleICMO",
};

}  // namespace

PeriodAccountSet::PeriodAccountSet() {
  // On PostgreSQL path_ stays empty; the destructor tests pg_ to tell the engines apart and leaves
  // the copied database to pg_.
  if (r7m_test::OnPostgres()) {
    pg_ = std::make_shared<rt::data::pg_testing::PgDatabase>(PostgresTemplateName());
    connect_string_ = pg_->ConnectionText();
    return;
  }
  // The atomic counter numbers account sets across the whole process, so two sets alive at once
  // never share a file: pid 4242's third set gets r7m_period_4242_3.db.
  static std::atomic<int> counter{0};
  path_ = (fs::temp_directory_path() /
           ("r7m_period_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".db"))
              .string();
  fs::remove(path_);
  // Copying the installed template, rather than installing again, is what makes every account set
  // start from identical rows.
  CopyDatabase(TemplatePath(), path_);
  connect_string_ = ConnectStringOf(path_);
}

PeriodAccountSet::~PeriodAccountSet() {
  if (pg_) return;
  // -journal covers rollback-journal mode as well as the WAL files; errors are ignored so the
  // destructor never throws for a file that was never created.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    fs::remove(path_ + suffix, ec);
  }
}

std::string PeriodAccountSet::Dsn() const {
  // Braces keep the connect string's own semicolons inside the ConnectString value, e.g.
  // ConnectString={Provider=SQLite;Data Source=/tmp/x.db};DBMS Name=SQLite;...
  return "ConnectString={" + connect_string_ + "};DBMS Name=" + DbmsName() +
         ";DBMS Version=3;UserName=administrator;UserID=16394;LANGUAGE=chs";
}

const char* PeriodAccountSet::DbmsName() const { return pg_ ? "PostgreSQL" : "SQLite"; }

// No transaction spans two Exec calls; a multi-statement tsql runs as one Execute on one
// connection.
void PeriodAccountSet::Exec(const std::string& tsql) const {
  auto cn = Open(connect_string_);
  cn->Execute(tsql);
  cn->Close();
}

void PeriodAccountSet::ExecNative(const std::string& sqlite_sql,
                                  const std::string& postgres_sql) const {
  if (pg_) {
    pg_->RunNative(postgres_sql);
    return;
  }
  // The SQLite text goes straight to the file through sqlite3_exec, which runs every statement in
  // it; the error text is copied before sqlite3_free releases it, and the handle is closed before
  // the throw.
  sqlite3* db = nullptr;
  char* message = nullptr;
  bool ok = sqlite3_open(path_.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sqlite_sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  std::string error = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (!ok) throw std::runtime_error("native SQL failed: " + error);
}

std::vector<std::vector<std::string>> PeriodAccountSet::Rows(const std::string& tsql) const {
  auto cn = Open(connect_string_);
  auto rs = cn->Execute(tsql);
  std::vector<std::vector<std::string>> rows;
  // The loop ends at once when Execute returned no recordset or one that is not open, as for
  // statements that return no rows, so Rows on an UPDATE gives an empty vector.
  for (; rs && rs->State() == rt::data::kStateOpen && !rs->IsEOF(); rs->MoveNext()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < rs->FieldCount(); ++i)
      row.push_back(Shown(rs->FieldValue(rt::Variant(i))));
    rows.push_back(std::move(row));
  }
  cn->Close();
  return rows;
}

std::string PeriodAccountSet::Text(const std::string& tsql) const {
  auto rows = Rows(tsql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

int32_t PeriodAccountSet::Count(const std::string& table_and_where) const {
  // The caller supplies the table and its WHERE clause; std::stoi throws std::invalid_argument if
  // Text came back empty.
  return std::stoi(Text("SELECT COUNT(*) FROM " + table_and_where));
}

void PeriodAccountSet::SetProfile(const std::string& category, const std::string& key,
                                  const std::string& value) {
  // Category and key are single-quoted without the N prefix; the existence check and the write are
  // two separate batches, each committed by itself.
  std::string where = " WHERE FCategory = " + Quote(category) + " AND FKey = " + Quote(key);
  if (Count("t_SystemProfile" + where) > 0) {
    Exec("UPDATE t_SystemProfile SET FValue = " + Quote(value) + where);
  } else {
    Exec("INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES (" + Quote(category) + ", " +
         Quote(key) + ", " + Quote(value) + ")");
  }
}

void PeriodAccountSet::RemoveProfile(const std::string& category, const std::string& key) {
  // Removes every matching row; when none matches the DELETE simply affects nothing.
  Exec("DELETE FROM t_SystemProfile WHERE FCategory = " + Quote(category) +
       " AND FKey = " + Quote(key));
}

std::string PeriodAccountSet::ProfilePeriod() const {
  // The two values are joined as stored, without padding: a period stored as 5 gives "2011.5", and
  // a missing row leaves its side empty, e.g. ".5".
  return Text(
             "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = "
             "'CurrentYear'") +
         "." +
         Text(
             "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = "
             "'CurrentPeriod'");
}

void PeriodAccountSet::AddStandardData(int32_t fid, const std::string& year_period,
                                       const std::string& bill_no, const std::string& standard_name,
                                       const std::vector<Entry>& entries) const {
  std::string id = std::to_string(fid);
  // Header and entries go in one batch, one statement per line; FStandardID is 100 + fid % 1000000
  // and the number 'STD' plus fid, so fid 3 gives 103 and 'STD3'. year_period is written exactly
  // as given, so pass it padded ("2011.05") to compare like the other tables.
  std::string sql =
      "INSERT INTO StdCost_StandardData (FID, FClassTypeID, FBillNo, FStandardID, FStandardNum, "
      "FStandardName, FYearPeriod, FUser, FISImport) VALUES (" +
      id + ", 1010200, " + Quote(bill_no) + ", " + std::to_string(100 + fid % 1000000) + ", 'STD" +
      id + "', N" + Quote(standard_name) + ", " + Quote(year_period) + ", 16394, 1)\n";
  for (const Entry& e : entries) {
    sql +=
        "INSERT INTO StdCost_StandardDataEntry (FID, FIndex, FCostCenterID, FQty, FNote) VALUES (" +
        id + ", " + std::to_string(e.index) + ", " + std::to_string(e.cost_center) + ", " +
        rt::DoubleToText(e.qty) + ", " + Literal(e.note) + ")\n";
  }
  Exec(sql);
}

void PeriodAccountSet::AddCustomExpData(int32_t fid, int32_t year, int32_t period,
                                        const std::string& bill_no,
                                        const std::string& standard_name,
                                        const std::vector<CustomEntry>& entries) const {
  std::string id = std::to_string(fid);
  // Zero-pads one-digit periods: 2011 and 5 give "2011.05", 2011 and 12 give "2011.12", so string
  // comparison of FYearPeriod follows period order within a year.
  std::string year_period =
      std::to_string(year) + (period < 10 ? ".0" : ".") + std::to_string(period);
  std::string sql =
      "INSERT INTO StdCost_CustomExpStdData (FID, FClassTypeID, FBillNO, FStandardID, "
      "FStandardCode, "
      "FStandardName, FYear, FPeriod, FYearPeriod, FUserID, FIsImport) VALUES (" +
      id + ", 1010205, " + Quote(bill_no) + ", " + std::to_string(200 + fid % 1000000) + ", 'CE" +
      id + "', N" + Quote(standard_name) + ", " + std::to_string(year) + ", " +
      std::to_string(period) + ", " + Quote(year_period) + ", 16394, 1)\n";
  for (const CustomEntry& e : entries) {
    sql +=
        "INSERT INTO StdCost_CustomExpStdDataEntry (FID, FIndex, FCostObjectID, FCostCenterID, "
        "FOperationID, FQty, FNote, FModel) VALUES (" +
        id + ", " + std::to_string(e.index) + ", " + std::to_string(e.cost_object) + ", " +
        std::to_string(e.cost_center) + ", " + std::to_string(e.operation) + ", " +
        rt::DoubleToText(e.qty) + ", " + Literal(e.note) + ", " + Literal(e.model) + ")\n";
  }
  Exec(sql);
}

void PeriodAccountSet::AddBalance(int32_t year, int32_t period, int32_t type, int32_t cost_center,
                                  double qty, double not_stock_qty, double amount) const {
  // Only types 1 and 2 fill the opening columns; every other type, not just 3 and 4, fills the
  // closing ones.
  const bool opening = type == 1 || type == 2;
  std::string year_period =
      std::to_string(year) + (period < 10 ? ".0" : ".") + std::to_string(period);
  std::string figures =
      opening ? "FQty, FBegNotStockQty, FBegBal" : "FOnlnQty, FNotStockQty, FEndBal";
  // The ids after the type and FIsOut are fixed, so balance rows differ only by period, type, cost
  // center and the three figures.
  Exec(
      "INSERT INTO StdCostBalance (FYearPeriod, FYear, FPeriod, FTypeID, FICMOInterID, FCostObjID, "
      "FCostCenterID, FCostItemID, FIsOut, " +
      figures + ") VALUES (" + Quote(year_period) + ", " + std::to_string(year) + ", " +
      std::to_string(period) + ", " + std::to_string(type) + ", 7, 8, " +
      std::to_string(cost_center) + ", 9, 1, " + rt::DoubleToText(qty) + ", " +
      rt::DoubleToText(not_stock_qty) + ", " + rt::DoubleToText(amount) + ")");
}

std::string PeriodAccountSet::Dump() const {
  std::string dump;
  for (const char* table : kDumpedTables) {
    std::vector<std::string> lines;
    // Each row becomes its values joined with a trailing '|', e.g. 1|2010.12|; sorting the lines
    // makes the text independent of the order the engine returns rows in.
    for (const auto& row : Rows(std::string("SELECT * FROM ") + table)) {
      std::string line;
      for (const std::string& v : row) line += v + "|";
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    dump += std::string("[") + table + "]\n";
    for (const std::string& line : lines) dump += line + "\n";
  }
  return dump;
}

std::string Shown(const rt::Variant& value) {
  // Double and decimal both go through DoubleToText so the same stored number reads alike
  // whichever of the two types an engine returns; Null and Empty get distinct markers so a test
  // can tell them apart.
  switch (value.Type()) {
    case rt::VarType::kNull:
      return "<null>";
    case rt::VarType::kEmpty:
      return "<empty>";
    case rt::VarType::kDouble:
      return rt::DoubleToText(value.ToDouble());
    case rt::VarType::kDecimal:
      return rt::DoubleToText(value.ToDouble());
    default:
      return value.ToString();
  }
}

SqlTrace::SqlTrace() {
  // The sink captures this and copying is deleted, so the object must stay where it was built
  // while it lives; a failed batch lands in both lists, in errors_ as the batch, a newline, "=> "
  // and the error text.
  rt::data::SetTraceSink([this](const rt::data::TraceEvent& event) {
    sent_.push_back(event.sent);
    if (!event.error.empty()) errors_.push_back(event.sent + "\n=> " + event.error);
  });
}

// Clears the sink whatever is installed at the time, so two traces should not overlap.
SqlTrace::~SqlTrace() { rt::data::SetTraceSink(nullptr); }

std::vector<std::string> SqlTrace::StartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& text : sent_)
    if (text.compare(0, prefix.size(), prefix) == 0) found.push_back(text);
  return found;
}

StandIn::StandIn(const std::string& progid, rt::Factory factory) : progid_(progid) {
  // The override lasts until the destructor removes it by the same progid, so a StandIn scoped to
  // a test keeps the replacement from reaching later tests.
  rt::Registry::Instance().Override(progid_, std::move(factory));
}

StandIn::~StandIn() { rt::Registry::Instance().RemoveOverride(progid_); }

namespace {

class OneMethod : public rt::Object {
 public:
  OneMethod(std::string class_name, std::string method,
            std::function<rt::Variant(std::span<rt::Variant>)> body)
      : class_name_(std::move(class_name)), method_(std::move(method)), body_(std::move(body)) {}
  std::string ClassName() const override { return class_name_; }
  // The call kind is ignored, so a property read and a method call with the matching name both run
  // body_; any other name raises a not-supported ComError whose source is the class name.
  rt::Variant Invoke(std::string_view name, rt::CallKind, std::span<rt::Variant> args) override {
    if (!rt::SameText(name, method_)) {
      throw rt::ComError(rt::kErrNotSupported, class_name_,
                         "Object doesn't support this property or method: " + std::string(name));
    }
    return body_(args);
  }

 private:
  std::string class_name_;
  std::string method_;
  std::function<rt::Variant(std::span<rt::Variant>)> body_;
};

}  // namespace

rt::ObjectPtr MakeComponent(const std::string& class_name, const std::string& method,
                            std::function<rt::Variant(std::span<rt::Variant>)> body) {
  return std::make_shared<OneMethod>(class_name, method, std::move(body));
}

// Only rt::ComError is caught; any other exception passes through to the test. With no error the
// failure is non-fatal and an error with number 0 and empty source and description comes back, so
// the caller's checks on it fail rather than crash.
rt::ComError RaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error was raised";
  return rt::ComError(0, "", "");
}

}  // namespace r7m::period::testing
