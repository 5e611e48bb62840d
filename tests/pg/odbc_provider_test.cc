// The ODBC provider: connection strings mapped onto ODBC (SQL Server's ADO forms
// included), the dialect chosen from the engine reached, and on PostgreSQL the
// provider's contract: parameters, procedures with output and return values, exact
// decimals, dates, properties, sessions shared within a host transaction, private
// "#" tables, and errors without secrets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/host/transaction.h"
#include "tests/data/test_db.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

using odbc::Dialect;
using odbc::DialectOf;
using odbc::MapConnectionString;
using testing_support::ProcedureCommand;

std::string Mapped(const std::string& ado, const std::vector<std::string>& drivers = {},
                   const std::string& user = "", const std::string& password = "") {
  return MapConnectionString(ConnectionString::Parse(ado), user, password, drivers).odbc_text;
}

TEST(OdbcTargetTest, MapsAdoConnectionStringsOntoOdbc) {
  struct Case {
    const char* ado;
    std::vector<std::string> drivers;
    const char* odbc;
  };
  const Case cases[] = {
      {"Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=db;Port=5433;Database=ais;Uid=u;Pwd=p",
       {},
       "Driver={PostgreSQL Unicode};Server=db;Port=5433;Database=ais;Uid=u;Pwd=p;Protocol=7.4-2"},
      {"Provider=MSDASQL.1;Data Source=AisDsn;User ID=u;Password=a;b;Initial Catalog=x",
       {},
       "DSN=AisDsn;UID=u;PWD=a;DATABASE=x"},
      {"Provider=MSDASQL;Driver=FreeTDS;Server=h;Pwd={x;y}",
       {},
       "Driver={FreeTDS};Server=h;Pwd={x;y}"},
      {"Provider=SQLOLEDB;Data Source=sqlhost,1444;Initial Catalog=AIS2011;User ID=sa;Password=pw",
       {"PostgreSQL Unicode", "FreeTDS"},
       "Driver={FreeTDS};Server=sqlhost;Port=1444;TDS_Version=7.4;ClientCharset=UTF-8;Database="
       "AIS2011;"
       "UID=sa;PWD=pw"},
      {"Provider=SQLOLEDB.1;Data Source=sqlhost\\ERP;Initial Catalog=AIS;User ID=sa;Password=pw",
       {"FreeTDS", "ODBC Driver 18 for SQL Server"},
       "Driver={ODBC Driver 18 for SQL Server};Server=sqlhost\\ERP;Database=AIS;UID=sa;PWD=pw"},
      {"Provider=SQLNCLI11;Data Source=(local);Initial Catalog=AIS;Integrated Security=SSPI",
       {"ODBC Driver 17 for SQL Server"},
       "Driver={ODBC Driver 17 for SQL "
       "Server};Server=127.0.0.1;Database=AIS;Trusted_Connection=Yes"},
      {"Provider=SQLOLEDB;Data Source=h;Initial Catalog=AIS;ODBC Driver=My TDS;TDS_Version=7.2",
       {"ODBC Driver 18 for SQL Server"},
       "Driver={My TDS};Server=h;Database=AIS"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapped(c.ado, c.drivers), c.odbc) << c.ado;
  // The user and password given to Open win over the string's.
  EXPECT_EQ(Mapped("Provider=SQLOLEDB;Data Source=h;User ID=a;Password=b", {}, "u", "p"),
            "Driver={FreeTDS};Server=h;TDS_Version=7.4;ClientCharset=UTF-8;UID=u;PWD=p");
  auto target = MapConnectionString(
      ConnectionString::Parse("Provider=SQLOLEDB;Data Source=h;Initial Catalog=d;Password=s3cret"),
      "", "", {});
  EXPECT_EQ(target.secrets, std::vector<std::string>{"s3cret"});
  EXPECT_EQ(target.data_source, "h/d");
}

TEST(OdbcTargetTest, RefusesWhatNamesNoDriverOrServer) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Provider=MSDASQL;Server=h;Database=d", 3001},
      {"Provider=SQLOLEDB;Initial Catalog=d", 3001},
      {"Provider=Jet;Data Source=x.mdb", 3706},
  };
  for (const auto& [ado, number] : cases) {
    try {
      Mapped(ado);
      ADD_FAILURE() << "no error for " << ado;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), number) << ado;
    }
  }
}

TEST(OdbcTargetTest, TheDialectFollowsTheEngineReached) {
  EXPECT_EQ(DialectOf("Microsoft SQL Server"), Dialect::kSqlServer);
  EXPECT_EQ(DialectOf("PostgreSQL"), Dialect::kPostgres);
  EXPECT_EQ(DialectOf("SQLite"), std::nullopt);
  EXPECT_EQ(DialectOf("Oracle"), std::nullopt);
}

TEST(OdbcTargetTest, SecretsNeverReachAMessage) {
  EXPECT_EQ(odbc::WithoutSecrets("login failed for Pwd=abc;Uid=u with abc", {"abc"}),
            "login failed for Pwd=***;Uid=u with ***");
  EXPECT_EQ(odbc::WithoutSecrets("PASSWORD={a;b} rest", {}), "PASSWORD=*** rest");
}

TEST(OdbcProviderTest, AWrongPasswordFailsWithoutShowingIt) {
  R7M_REQUIRE_PG();
  std::string text = pg_testing::ClusterConnectionText();
  ConnectionString cs = ConnectionString::Parse(text);
  std::string wrong;
  for (const auto& [k, v] : cs.Pairs()) wrong += k + "=" + (k == "Pwd" ? "Wr0ngSecret" : v) + ";";
  auto c = Connection::Create();
  try {
    c->Open(wrong);
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description().find("Wr0ngSecret"), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("password authentication failed"), std::string::npos)
        << e.Description();
  }
}

class PgProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R7M_REQUIRE_PG();
    db_ = std::make_unique<pg_testing::PgDatabase>();
    db_->Open()->Execute(
        "CREATE TABLE t (k INT NOT NULL PRIMARY KEY, v NVARCHAR(10), amount DECIMAL(38,10), d "
        "DATETIME)");
  }
  int32_t Count(const std::string& where = "") {
    return db_->Open()->Execute("SELECT COUNT(*) FROM t" + where)->FieldValue(Variant(0)).ToLong();
  }
  std::unique_ptr<pg_testing::PgDatabase> db_;
};

TEST_F(PgProviderTest, ReportsTheEnginesPropertiesFromTheDriver) {
  auto c = db_->Open();
  auto props = c->GetProperties();
  props->Refresh();
  EXPECT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "PostgreSQL");
  EXPECT_FALSE(props->Item(Variant("DBMS Version"))->Value().ToString().empty());
  for (const char* name :
       {"Multiple Results", "Like Escape Clause", "Integrity Enhancement Facility",
        "Numeric Functions", "String Functions", "System Functions", "Time/Date Functions"}) {
    EXPECT_NO_THROW(props->Item(Variant(name))) << name;
  }
  EXPECT_EQ(props->Item(Variant("Like Escape Clause"))->Value().ToString(), "Y");
  EXPECT_NE(props->Item(Variant("Numeric Functions"))->Value().ToLong(), 0);
}

TEST_F(PgProviderTest, BindsMarkersAndFetchesExactDecimalsAndDates) {
  auto c = db_->Open();
  auto cmd = Command::Create();
  cmd->SetActiveConnection(Variant(ObjectPtr(c)));
  cmd->command_text = "INSERT INTO t (k, v, amount, d) VALUES (?, ?, ?, ?)";
  auto& p = cmd->GetParameters();
  p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(int32_t{1})));
  p.Append(cmd->CreateParameter("", kAdVarWChar, kParamInput, 10, Variant("O'Brien")));
  p.Append(
      cmd->CreateParameter("", kAdDecimal, kParamInput, 0, Variant(*Decimal::Parse("-12.345"))));
  p.Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamInput, 0,
                                Variant::Date(DateSerial(2011, 9, 30))));
  int32_t affected = 0;
  cmd->Execute(&affected);
  EXPECT_EQ(affected, 1);
  c->Execute(
      "INSERT INTO t VALUES (2, N'标准成本', 12345678901234567.1234567891, '2011-02-28 08:30:00')");
  c->Execute("INSERT INTO t VALUES (3, NULL, NULL, NULL)");
  auto rs = c->Execute("SELECT k, v, amount, d FROM t ORDER BY k");
  ASSERT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->FieldValue(Variant("v")).ToString(), "O'Brien");
  EXPECT_EQ(rs->FieldValue(Variant("amount")).ToString(), "-12.345");
  EXPECT_EQ(DateToText(rs->FieldValue(Variant("d")).ToDateSerial()), "2011-09-30");
  rs->MoveNext();
  EXPECT_EQ(rs->FieldValue(Variant("v")).ToString(), "标准成本");
  EXPECT_EQ(rs->FieldValue(Variant("amount")).Type(), VarType::kDecimal);
  EXPECT_EQ(rs->FieldValue(Variant("amount")).ToString(), "12345678901234567.1234567891");
  EXPECT_EQ(DateToText(rs->FieldValue(Variant("d")).ToDateSerial()), "2011-02-28 08:30:00");
  rs->MoveNext();
  EXPECT_TRUE(rs->FieldValue(Variant("v")).IsNull());
  EXPECT_TRUE(rs->FieldValue(Variant("amount")).IsNull());
  // A text marker against a number column converts, as on SQL Server.
  auto q = Command::Create();
  q->SetActiveConnection(Variant(ObjectPtr(c)));
  q->command_text = "SELECT COUNT(*) FROM t WHERE k = ? OR v = ?";
  q->GetParameters().Append(q->CreateParameter("", kAdVarWChar, kParamInput, 5, Variant("1")));
  q->GetParameters().Append(
      q->CreateParameter("", kAdVarWChar, kParamInput, 5, Variant("标准成本")));
  EXPECT_EQ(q->Execute()->FieldValue(Variant(0)).ToLong(), 2);
}

// Text stays text however much it looks like a date: the driver reports every text
// column as a wide character type, which is no date type.
TEST_F(PgProviderTest, TextThatLooksLikeADateStaysText) {
  auto c = db_->Open();
  c->Execute("INSERT INTO t (k, v) VALUES (1, '20110901')");
  c->Execute("INSERT INTO t (k, v) VALUES (2, '2011-09-30')");
  c->Execute("INSERT INTO t (k, v) VALUES (3, 'x')");
  // Through a variable and back into the table, as a batch copies a value.
  c->Execute(
      "DECLARE @v NVARCHAR(10) SELECT @v = v FROM t WHERE k = 1 "
      "UPDATE t SET v = @v WHERE k = 3");
  auto rs = c->Execute("SELECT k, v FROM t ORDER BY k");
  for (const char* expected : {"20110901", "2011-09-30", "20110901"}) {
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->FieldValue(Variant("v")).Type(), VarType::kString) << expected;
    EXPECT_EQ(rs->FieldValue(Variant("v")).ToString(), expected);
    rs->MoveNext();
  }
}

// Decimal parameters keep every digit on the dialect engine's path too: a marker, a
// procedure argument held in a DECIMAL variable, arithmetic in the procedure and an
// output parameter read back from the column.
TEST_F(PgProviderTest, DecimalParametersKeepEveryDigitThroughTheInterpreter) {
  auto c = db_->Open();
  c->Execute("CREATE TABLE dec_t (k INT NOT NULL PRIMARY KEY, amount DECIMAL(28,10) NULL)\r\n");
  c->Execute(
      "CREATE PROCEDURE p_Dec @k INT, @in DECIMAL(28,10), @out DECIMAL(28,10) OUTPUT AS\r\n"
      "BEGIN\r\n  DECLARE @twice DECIMAL(28,10)\r\n  SET @twice = @in\r\n"
      "  SET @twice += @in\r\n"
      "  INSERT INTO dec_t (k, amount) VALUES (@k, @twice)\r\n"
      "  SELECT @out = amount FROM dec_t WHERE k = @k\r\nEND");
  const struct {
    const char* given;
    const char* twice;
  } cases[] = {
      {"1234567890123.4567", "2469135780246.9134"},
      {"0.0000000001", "0.0000000002"},
      {"-999999999999999999.9999999999", nullptr},  // marker only: 28 digits
      {"123456789012345678.0000000001", nullptr},   // marker only
  };
  int32_t k = 0;
  for (const auto& one : cases) {
    SCOPED_TRACE(one.given);
    Decimal given = *Decimal::Parse(one.given);
    // A marker straight into the column.
    auto insert = Command::Create();
    insert->SetActiveConnection(Variant(ObjectPtr(c)));
    insert->command_text = "INSERT INTO dec_t (k, amount) VALUES (?, ?)";
    insert->GetParameters().Append(
        insert->CreateParameter("", kAdInteger, kParamInput, 0, Variant(++k)));
    insert->GetParameters().Append(
        insert->CreateParameter("", kAdDecimal, kParamInput, 0, Variant(given)));
    insert->Execute();
    auto back = c->Execute("SELECT amount FROM dec_t WHERE k = " + std::to_string(k));
    EXPECT_EQ(back->FieldValue(Variant(0)).ToString(), one.given);
    // A marker compared with the column finds the row only when every digit matched.
    auto find = Command::Create();
    find->SetActiveConnection(Variant(ObjectPtr(c)));
    find->command_text = "SELECT COUNT(*) FROM dec_t WHERE amount = ?";
    find->GetParameters().Append(
        find->CreateParameter("", kAdDecimal, kParamInput, 0, Variant(given)));
    EXPECT_EQ(find->Execute()->FieldValue(Variant(0)).ToLong(), 1);
    if (one.twice == nullptr) continue;
    // Through a procedure: a DECIMAL variable, += and an output parameter.
    auto call = ProcedureCommand(c, "p_Dec");
    auto& p = call->GetParameters();
    p.Append(call->CreateParameter("", kAdInteger, kParamReturnValue));
    p.Append(call->CreateParameter("", kAdInteger, kParamInput, 0, Variant(++k)));
    p.Append(call->CreateParameter("", kAdDecimal, kParamInput, 0, Variant(given)));
    p.Append(call->CreateParameter("", kAdDecimal, kParamOutput));
    call->Execute();
    EXPECT_EQ(p.Item(Variant(int32_t{3}))->value.ToString(), one.twice);
    EXPECT_EQ(c->Execute("SELECT amount FROM dec_t WHERE k = " + std::to_string(k))
                  ->FieldValue(Variant(0))
                  .ToString(),
              one.twice);
  }
}

// SQL Server's path (texts unchanged, markers and procedure arguments bound through
// ODBC), run against the engine at hand in its own SQL.
TEST_F(PgProviderTest, TheUnchangedPathBindsMarkersAndCallsThroughTheCallEscape) {
  odbc::testing::SendUnchanged(true);
  auto c = db_->Open();
  odbc::testing::SendUnchanged(false);
  auto cmd = Command::Create();
  cmd->SetActiveConnection(Variant(ObjectPtr(c)));
  cmd->command_text = "INSERT INTO t (k, v, amount, d) VALUES (?, ?, ?, ?)";
  auto& p = cmd->GetParameters();
  p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(int32_t{7})));
  p.Append(cmd->CreateParameter("", kAdVarWChar, kParamInput, 10, Variant("差异")));
  p.Append(cmd->CreateParameter("", kAdDecimal, kParamInput, 0,
                                Variant(*Decimal::Parse("1234567890123.0123456789"))));
  p.Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamInput, 0,
                                Variant::Date(DateSerial(2011, 9, 30, 17, 5, 9))));
  cmd->Execute();
  auto rs = c->Execute("SELECT k, v, amount, d FROM t");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->FieldValue(Variant("v")).ToString(), "差异");
  EXPECT_EQ(rs->FieldValue(Variant("amount")).ToString(), "1234567890123.0123456789");
  EXPECT_EQ(DateToText(rs->FieldValue(Variant("d")).ToDateSerial()), "2011-09-30 17:05:09");
  c->Execute("CREATE FUNCTION twice(a bigint) RETURNS bigint LANGUAGE sql AS 'SELECT a * 2'");
  auto call = ProcedureCommand(c, "twice");
  call->GetParameters().Append(call->CreateParameter("", kAdInteger, kParamReturnValue));
  call->GetParameters().Append(
      call->CreateParameter("", kAdInteger, kParamInput, 0, Variant(int32_t{21})));
  call->Execute();
  EXPECT_EQ(call->GetParameters().Item(Variant(int32_t{0}))->value.ToLong(), 42);
}

// Through the call escape a null argument of a declared type reaches the procedure as
// NULL of that type, not as its zero (0, 0.0, 0000-00-00).
TEST_F(PgProviderTest, TheCallEscapeBindsANullOfATypedArgumentAsNull) {
  odbc::testing::SendUnchanged(true);
  auto c = db_->Open();
  odbc::testing::SendUnchanged(false);
  c->Execute(
      "CREATE FUNCTION nulls(a bigint, b float8, c numeric, d timestamp, e text) RETURNS int "
      "LANGUAGE sql AS 'SELECT CAST($1 IS NULL AS int) + CAST($2 IS NULL AS int) + CAST($3 IS "
      "NULL AS int) + CAST($4 IS NULL AS int) + CAST($5 IS NULL AS int)'");
  auto call = ProcedureCommand(c, "nulls");
  auto& p = call->GetParameters();
  p.Append(call->CreateParameter("", kAdInteger, kParamReturnValue));
  for (int32_t type : {kAdInteger, kAdDouble, kAdDecimal, kAdDBTimeStamp, kAdVarWChar})
    p.Append(call->CreateParameter("", type, kParamInput, 10, Variant::Null()));
  call->Execute();
  EXPECT_EQ(p.Item(Variant(int32_t{0}))->value.ToLong(), 5);
}

TEST_F(PgProviderTest, CallsStoredProceduresWithOutputAndReturnValues) {
  auto c = db_->Open();
  c->Execute(
      "CREATE PROCEDURE p_Add @k INT, @v NVARCHAR(10), @total INT OUTPUT AS\r\n"
      "BEGIN\r\n  INSERT INTO t (k, v) VALUES (@k, @v)\r\n"
      "  SELECT @total = COUNT(*) FROM t\r\n  IF @total > 1 RETURN 2\r\n  RETURN 1\r\nEND");
  for (int32_t k : {1, 2}) {
    auto cmd = ProcedureCommand(c, "p_Add");
    auto& p = cmd->GetParameters();
    p.Append(cmd->CreateParameter("", kAdInteger, kParamReturnValue));
    p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(k)));
    p.Append(cmd->CreateParameter("", kAdVarWChar, kParamInput, 10, Variant("x")));
    p.Append(cmd->CreateParameter("", kAdInteger, kParamOutput));
    cmd->Execute();
    EXPECT_EQ(p.Item(Variant(int32_t{0}))->value.ToLong(), k);
    EXPECT_EQ(p.Item(Variant(int32_t{3}))->value.ToLong(), k);
  }
  // The body is kept as T-SQL in the database, found again by a new connection.
  auto again = db_->Open();
  again->Execute("DECLARE @n INT EXEC p_Add 3, 'y', @n OUTPUT");
  EXPECT_EQ(Count(), 3);
}

TEST_F(PgProviderTest, ConnectionsOfOneTransactionShareOneSessionAndEndTogether) {
  host::RunTransactional([&] {
    auto first = db_->Open();
    first->Execute("INSERT INTO t (k) VALUES (1)");
    auto second = db_->Open();
    EXPECT_EQ(second->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 1);
    second->Execute("INSERT INTO t (k) VALUES (2)");
    // A failed statement leaves the transaction usable, as on SQL Server.
    EXPECT_THROW(second->Execute("INSERT INTO t (k) VALUES (2)"), ComError);
    second->Execute("INSERT INTO t (k) VALUES (3)");
    host::SetComplete();
  });
  EXPECT_EQ(Count(), 3);
  host::RunTransactional([&] {
    db_->Open()->Execute("INSERT INTO t (k) VALUES (4)");
    db_->Open()->Execute("DELETE FROM t WHERE k = 1");
    host::SetAbort();
  });
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Count(" WHERE k = 1"), 1);
}

TEST_F(PgProviderTest, ABatchTransactionOutsideTheHostsCommitsOrRollsBack) {
  auto c = db_->Open();
  c->Execute("BEGIN TRAN INSERT INTO t (k) VALUES (1) INSERT INTO t (k) VALUES (2) COMMIT TRAN");
  c->Execute("BEGIN TRAN INSERT INTO t (k) VALUES (3) ROLLBACK TRAN");
  EXPECT_THROW(
      c->Execute(
          "BEGIN TRAN INSERT INTO t (k) VALUES (4) INSERT INTO t (k) VALUES (1) COMMIT TRAN"),
      ComError);
  EXPECT_EQ(Count(), 2);
  c->Execute("INSERT INTO t (k) VALUES (5)");  // back in autocommit
  EXPECT_EQ(Count(), 3);
}

// A long batch of data statements, as a period close sends: inside a transaction its
// runs go to the server in few round trips; the counts, @@ROWCOUNT and a failure in the
// middle come out as when the statements run one by one.
TEST_F(PgProviderTest, ALongBatchOfDataStatementsKeepsItsCountsAndItsFailures) {
  auto inserts = [](int from, int to) {
    std::string batch;
    for (int k = from; k < to; ++k) {
      batch += " insert into t (k, v, amount) values (" + std::to_string(k) + ", 'row " +
               std::to_string(k) + "', " + std::to_string(k) + ".25)";
    }
    return batch;
  };
  host::RunTransactional([&] {
    auto c = db_->Open();
    int32_t affected = 0;
    auto rs = c->Execute(inserts(0, 1500) + " update t set v = 'low' where k < 9 select @@ROWCOUNT",
                         &affected);
    EXPECT_EQ(affected, 1500 + 9);
    EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 9);
    // A duplicate key in the middle of a run fails the batch with the engine's words;
    // the transaction stays usable.
    try {
      c->Execute(inserts(2000, 2700) + inserts(2699, 3400));
      ADD_FAILURE() << "the duplicate key was accepted";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), 2627) << e.Description();
    }
    c->Execute("insert into t (k) values (5000)");
    host::SetComplete();
  });
  EXPECT_EQ(Count(" WHERE k < 1500"), 1500);
  EXPECT_EQ(Count(" WHERE v = 'low'"), 9);
  EXPECT_EQ(Count(" WHERE k = 5000"), 1);
  EXPECT_EQ(db_->Open()
                ->Execute("SELECT SUM(amount) FROM t WHERE k < 1500")
                ->FieldValue(Variant(0))
                .ToString(),
            "1124625");  // 0.25 * 1500 + (0 + ... + 1499)
  // Outside a transaction each statement commits on its own: those before the failing
  // one stay, as one by one.
  auto c = db_->Open();
  EXPECT_THROW(c->Execute(inserts(6000, 6800) + inserts(6799, 7000)), ComError);
  EXPECT_EQ(Count(" WHERE k >= 6000"), 800);
}

// The inserts of a long batch that differ only in their values reach the server with
// the text each has when sent alone, whatever kind of literal each value is.
TEST_F(PgProviderTest, EachInsertOfALongBatchReachesTheServerAsWhenSentAlone) {
  const std::vector<std::string> forms = {
      " insert into t(k,v,amount)values({i},'a{i}',{i}.25)",
      " INSERT INTO t (k, v, amount) VALUES ({i}, N'b''{i}', -{i}.5)",
      " insert t(k,v,d)values({i},NULL,'2011-09-07')",
      " insert into t(k,amount)values({i},{i}E-2)",
      " insert into t(k,amount)values({i},{i}*2)",
  };
  std::vector<std::string> statements;
  for (int i = 1; i <= 1000; ++i) {
    std::string s = forms[static_cast<size_t>(i) % forms.size()];
    for (size_t at; (at = s.find("{i}")) != std::string::npos;) s.replace(at, 3, std::to_string(i));
    statements.push_back(s);
  }
  std::vector<std::string> ran;
  data::SetTraceSink([&](const data::TraceEvent& e) {
    for (const auto& s : e.ran)
      if (s.rfind("INSERT", 0) == 0) ran.push_back(s);
  });
  auto c = db_->Open();
  for (const auto& s : statements) c->Execute(s);
  std::vector<std::string> alone;
  alone.swap(ran);
  c->Execute("DELETE FROM t");
  std::string batch;
  for (const auto& s : statements) batch += s;
  ASSERT_GT(batch.size(), 32u * 1024);
  host::RunTransactional([&] {
    db_->Open()->Execute(batch);
    host::SetComplete();
  });
  data::SetTraceSink(nullptr);
  EXPECT_EQ(alone.size(), 1000u);
  EXPECT_EQ(ran, alone);
  EXPECT_EQ(Count(), 1000);
}

// A table that a query fills with many rows inside a transaction gets statistics that
// count them before the next statement of the transaction that reads it; small fills,
// large tables growing by a part of themselves, and tables nothing reads again do not
// pay for an ANALYZE.
TEST_F(PgProviderTest, ATableFilledWithManyRowsIsAnalysedBeforeItIsReadAgain) {
  // The planner's row estimate of t, asked without naming the table (CHAR(116) is "t").
  auto estimated = [](const std::shared_ptr<Connection>& c) {
    return c->Execute("SELECT reltuples FROM pg_class WHERE relname = CHAR(116)")
        ->FieldValue(Variant(0))
        .ToDouble();
  };
  auto count = [](const std::shared_ptr<Connection>& c) {
    return c->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong();
  };
  std::string batch;
  for (int k = 0; k < 1500; ++k) batch += " insert into t (k) values (" + std::to_string(k) + ")";
  host::RunTransactional([&] {
    auto c = db_->Open();
    c->Execute(batch);
    c->Execute("insert into t (k, v) select k + 1500, v from t");  // 1,500 rows: small
    c->Execute("insert into t (k, v) select k + 3000, v from t");  // 3,000 rows: small
    EXPECT_EQ(count(c), 6000);
    EXPECT_LT(estimated(c), 1000);
    c->Execute("insert into t (k, v) select k + 6000, v from t");  // 6,000 rows: large
    EXPECT_LT(estimated(c), 1000);                                 // nothing read it yet
    EXPECT_EQ(count(c), 12000);
    EXPECT_NEAR(estimated(c), 12000, 100);  // analysed before the count
    // 6,000 more into a table believed to hold 12,000: a part of itself, left alone.
    c->Execute("insert into t (k, v) select k + 20000, v from t where k < 6000");
    EXPECT_EQ(count(c), 18000);
    EXPECT_NEAR(estimated(c), 12000, 100);
    host::SetComplete();
  });
  EXPECT_EQ(Count(), 18000);
}

TEST_F(PgProviderTest, APooledConnectionWhoseSessionDiedIsNotHandedOut) {
  auto c = db_->Open();
  int64_t pid = c->Execute("SELECT @@SPID")->FieldValue(Variant(0)).ToLong();
  c->Close();  // back to the pool
  pg_testing::RunOnCluster("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  odbc::testing::CheckIdleLinksAfter(std::chrono::milliseconds(0));
  auto again = db_->Open();
  int64_t other = 0;
  EXPECT_NO_THROW(other = again->Execute("SELECT @@SPID")->FieldValue(Variant(0)).ToLong());
  odbc::testing::CheckIdleLinksAfter(std::chrono::seconds(10));
  EXPECT_NE(other, pid);
}

TEST_F(PgProviderTest, TemporaryTablesBelongToTheLogicalConnection) {
  host::RunTransactional([&] {
    auto first = db_->Open();
    auto second = db_->Open();  // the same physical session
    first->Execute("SELECT 1 AS a INTO #mine");
    second->Execute("SELECT 2 AS a INTO #mine");
    EXPECT_EQ(first->Execute("SELECT a FROM #mine")->FieldValue(Variant(0)).ToLong(), 1);
    EXPECT_EQ(second->Execute("SELECT a FROM #MINE")->FieldValue(Variant(0)).ToLong(), 2);
    first->Close();
    auto third = db_->Open();
    EXPECT_EQ(
        third->Execute("SELECT CASE WHEN OBJECT_ID('tempdb..#mine') IS NULL THEN 0 ELSE 1 END")
            ->FieldValue(Variant(0))
            .ToLong(),
        0);
    EXPECT_EQ(second->Execute("SELECT a FROM #mine")->FieldValue(Variant(0)).ToLong(), 2);
    host::SetComplete();
  });
  // Outside a transaction the pooled session comes back without them.
  auto c = db_->Open();
  EXPECT_THROW(c->Execute("SELECT a FROM #mine"), ComError);
}

}  // namespace
}  // namespace rt::data
