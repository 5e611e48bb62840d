// The password of a connection string never shows: not in a raised error, not in the
// statement trace, not in the program's output.
#include <gtest/gtest.h>

#include <mutex>

#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "src/period/c_periodic.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/json_values.h"
#include "tests/reliability/reliability_support.h"

namespace r7m::reliability {
namespace {

constexpr char kSecret[] = "s3cr3t-Pa55";

std::string Everything(const rt::ComError& e) {
  return std::to_string(e.Number()) + "|" + e.Source() + "|" + e.Description() + "|" +
         e.HelpFile() + "|" + e.what();
}

// Connection strings that cannot be opened, each carrying the secret.
std::vector<std::string> FailingConnectionStrings() {
  const std::string s = kSecret;
  return {
      "Provider=SQLite;Data Source=/nonexistent-folder/x.db;Password=" + s,
      "Provider=SQLite;Data Source=/nonexistent-folder/x.db;PWD=" + s,
      "Provider=SQLite;Password=" + s,
      "Provider=SQLite;Data Source=/nonexistent-folder/" + std::string("x.db") + ";pwd={" + s +
          ";}",
      "Provider=NoSuchProvider;User ID=sa;Password=" + s,
      "Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=r7m;UID=r7m;"
      "PWD=" +
          s,
      "Provider=MSDASQL;Driver={No Such Driver};Server=127.0.0.1;PWD=" + s,
      "Provider=MSDASQL;DSN=NoSuchDsn;UID=sa;PWD=" + s,
      "Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=x;User ID=sa;Password=" + s,
  };
}

TEST(SecretsTest, ConnectionOpenErrorsDoNotShowThePassword) {
  for (const std::string& cs : FailingConnectionStrings()) {
    SCOPED_TRACE(rt::data::RedactConnectionString(cs));
    rt::ComError e = RaisedBy([&] { rt::data::Connection::Create()->Open(cs); });
    EXPECT_EQ(Everything(e).find(kSecret), std::string::npos) << Everything(e);
    // The password given to Open itself.
    std::string without = cs.substr(0, cs.rfind(';'));
    rt::ComError e2 =
        RaisedBy([&] { rt::data::Connection::Create()->Open(without, "sa", kSecret); });
    EXPECT_EQ(Everything(e2).find(kSecret), std::string::npos) << Everything(e2);
  }
}

TEST(SecretsTest, OperationErrorsAndTheTraceDoNotShowThePassword) {
  std::mutex mutex;
  std::vector<std::string> traced;
  rt::data::SetTraceSink([&](const rt::data::TraceEvent& event) {
    std::lock_guard lock(mutex);
    std::string line = event.sent + "|" + event.error;
    for (const auto& ran : event.ran) line += "|" + ran;
    traced.push_back(line);
  });
  for (const std::string& cs : FailingConnectionStrings()) {
    SCOPED_TRACE(rt::data::RedactConnectionString(cs));
    const std::string dsn = "ConnectString={" + cs +
                            "};DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=1;"
                            "LANGUAGE=en";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { CPeriodic().ClosePeriod(dsn); },
             [&] { CPeriodic().CheckIsEoPCostVarClosing(dsn); },
             [&] { CMStdCostPublic().StartStdCost(dsn); },
             [&] { CMStdCostPublic().GetSystemProfile(dsn, "StdCost", "CurrentYear"); },
         }) {
      rt::ComError e = RaisedBy(call);
      EXPECT_EQ(Everything(e).find(kSecret), std::string::npos) << Everything(e);
    }
  }
  // A working account set whose connection string carries a password too: every
  // statement of a whole period close is traced, none shows it.
  SampleDb db;
  const std::string dsn = "ConnectString={" + db.ConnectString() + ";Password=" + kSecret +
                          "};DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=1;LANGUAGE=en";
  EXPECT_TRUE(CPeriodic().ClosePeriod(dsn));
  rt::data::SetTraceSink(nullptr);
  EXPECT_FALSE(traced.empty());
  for (const std::string& line : traced)
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line.substr(0, 400);
}

TEST(SecretsTest, ProgramErrorsDoNotShowThePassword) {
  for (const std::string& cs : FailingConnectionStrings()) {
    SCOPED_TRACE(rt::data::RedactConnectionString(cs));
    const std::string dsn = "ConnectString={" + cs +
                            "};DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=1;"
                            "LANGUAGE=en";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--dsn", dsn, "--json", "call", "R7MStdCostPublic.CPeriodic", "ClosePeriod", "@dsn"},
             {"--dsn", dsn, "call", "R7MStdCostPublic.CPeriodic", "ClosePeriod", "@dsn"},
             {"--dsn", dsn, "--json", "sql", "SELECT 1"},
             {"--dsn", dsn, "sql", "SELECT 1"},
         }) {
      ProgramOutcome o = RunProgram(args);
      EXPECT_NE(o.exit_code, 0) << o.out;
      EXPECT_EQ(o.out.find(kSecret), std::string::npos) << o.out;
      EXPECT_EQ(o.err.find(kSecret), std::string::npos) << o.err;
    }
  }
}

// What the program prints passes through this mask: the password's value goes, the
// rest of the text stays as written.
TEST(SecretsTest, PrintedTextMasksEveryPassword) {
  const struct {
    const char* text;
    const char* shown;
  } kCases[] = {
      {"Provider=SQLite;Password=abc;Data Source=x", "Provider=SQLite;Password=***;Data Source=x"},
      {"PWD=abc", "PWD=***"},
      {"pwd = abc ;UID=sa", "pwd = ***;UID=sa"},
      {"PASSWORD={a;b}}c};x=1", "PASSWORD=***;x=1"},
      {"Password=\"a;b\";x=1", "Password=***;x=1"},
      {"Password='a;b';x=1", "Password=***;x=1"},
      {"ConnectString={Provider=MSDASQL;UID=r7m;PWD=abc};UserName=admin",
       "ConnectString={Provider=MSDASQL;UID=r7m;PWD=***};UserName=admin"},
      {"ConnectString={Provider=SQLite;Password={a;b}};LANGUAGE=en",
       "ConnectString={Provider=SQLite;Password=***};LANGUAGE=en"},
      {"Password=ab}c;x=1", "Password=***;x=1"},
      {"Password=", "Password=***"},
      {"UserPassword=abc;MyPwd=x;Password", "UserPassword=abc;MyPwd=x;Password"},
      {"no secret here", "no secret here"},
  };
  for (const auto& c : kCases) EXPECT_EQ(stdcost::WithoutPasswords(c.text), c.shown) << c.text;
}

// A successful call gives its by-reference arguments back, the context string among
// them: its password is masked there, plain or braced.
TEST(SecretsTest, ProgramOutputOfASuccessfulCallDoesNotShowThePassword) {
  SampleDb db;
  // A braced password inside the braced ConnectString is cut at its own "}" (the
  // context's value ends there): the connection refuses the unclosed value, and the
  // error shows no more of the password than a success would.
  const struct {
    std::string secret;
    bool opens;
  } kCases[] = {{"Password=" + std::string(kSecret), true},
                {"PWD={" + std::string(kSecret) + ";}", false}};
  for (const auto& [secret, opens] : kCases) {
    SCOPED_TRACE(secret);
    const std::string dsn = "ConnectString={" + db.ConnectString() + ";" + secret +
                            "};DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=1;"
                            "LANGUAGE=en";
    for (const bool json : {true, false}) {
      std::vector<std::string> args = {"--dsn", dsn, "call", "R7MStdCostPublic.CPeriodic",
                                       "CheckIsEoPCostVarClosing", "@dsn"};
      if (json) args.insert(args.begin() + 2, "--json");
      ProgramOutcome o = RunProgram(args);
      if (opens) {
        EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("\"byref\": [\"ConnectString={"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("=***"), std::string::npos) << o.out;
      } else {
        EXPECT_EQ(o.exit_code, 1) << o.out << o.err;
        EXPECT_NE(o.out.find("-2147217805"), std::string::npos) << o.out;
      }
      EXPECT_EQ(o.out.find(kSecret), std::string::npos) << o.out;
      EXPECT_EQ(o.err.find(kSecret), std::string::npos) << o.err;
    }
  }
}

}  // namespace
}  // namespace r7m::reliability
