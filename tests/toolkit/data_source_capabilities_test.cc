// The capability cache of cDataSource: loaded once per process and database system,
// shared by databases of the same system, silent or raising on a failed load as
// each member's contract says, and loading again once the database is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "runtime/data/ado.h"
#include "src/context/cparse.h"
#include "src/context/data_source.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

// Builds a context that has no AccountSet behind it: the connect string, which holds its own
// semicolons, is set inside braces, the system is SQLite, and the given version picks which
// capability cache the context reads. A fresh version therefore gives a context whose cache nobody
// has loaded yet.
std::shared_ptr<cDataSource> DataSourceFor(const std::string& connect_string,
                                           const std::string& version) {
  auto parse = std::make_shared<CParse>();
  parse->ParseString("ConnectString={" + connect_string +
                     "};DBMS Name=SQLite;DBMS Version=" + version + ";LANGUAGE=chs");
  auto data_source = std::make_shared<cDataSource>();
  data_source->SetParseObject(parse);
  return data_source;
}

// What the provider itself reports, read the way any client reads it.
rt::Variant ProviderProperty(const AccountSet& set, const char* name) {
  // The reference value is read over a connection of its own, through the provider's property
  // collection after a Refresh. This keeps it independent of anything cDataSource stored.
  auto connection = set.Open();
  auto properties = connection->GetProperties();
  properties->Refresh();
  rt::Variant value = properties->Item(rt::Variant(name))->Value();
  connection->Close();
  return value;
}

// CountingProvider is one instance for the whole process. Clearing its injected properties after
// each test keeps one case's reported values out of the next test.
class CapabilityCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { CountingProvider::Instance().SetProperties(std::nullopt); }
};

// Each cached capability must equal the provider's own property of the matching name, for example
// IEF against "Integrity Enhancement Facility" and DateTimeFunctions against "Time/Date
// Functions". LikeEscapeClause holds only when the reported text is exactly "Y".
TEST_F(CapabilityCacheTest, AnswersWhatTheProviderReports) {
  AccountSet set;
  auto ds = set.DataSource();
  EXPECT_EQ(ds->DBMSVersion(), ProviderProperty(set, "DBMS Version").ToString());
  EXPECT_EQ(ds->MultipleResults(), ProviderProperty(set, "Multiple Results").ToBool());
  EXPECT_EQ(ds->LikeEscapeClause(), ProviderProperty(set, "Like Escape Clause").ToString() == "Y");
  EXPECT_EQ(ds->IEF(), ProviderProperty(set, "Integrity Enhancement Facility").ToBool());
  EXPECT_EQ(ds->NumericFunctions(), ProviderProperty(set, "Numeric Functions").ToLong());
  EXPECT_EQ(ds->StringFunctions(), ProviderProperty(set, "String Functions").ToLong());
  EXPECT_EQ(ds->SystemFunctions(), ProviderProperty(set, "System Functions").ToLong());
  EXPECT_EQ(ds->DateTimeFunctions(), ProviderProperty(set, "Time/Date Functions").ToLong());
  EXPECT_TRUE(ds->ProcSupported("sp_ObjectInUsed"));
  EXPECT_TRUE(ds->ProcSupported("P_SCM_STANDARDCOST"));  // keys ignore letter case
  EXPECT_FALSE(ds->ProcSupported("sp_Nothing"));
}

TEST_F(CapabilityCacheTest, LoadsOncePerProcessAndSystem) {
  AccountSet set(kCountingProvider);
  CountingProvider& provider = CountingProvider::Instance();
  // The count is taken after the AccountSet exists, so the opens it made while building its
  // database are not counted.
  const int before = provider.Opens();
  auto first = set.DataSource();
  EXPECT_TRUE(first->ProcSupported("sp_PeriodFromDate"));
  EXPECT_EQ(provider.Opens(), before + 1);  // the loader's own connection

  // The log starts after the first load, so it sees only what the second context sends. An empty
  // log and an unchanged open count show that every reading of the second context came from the
  // cache.
  StatementLog log;
  auto second = set.DataSource();
  second->DBMSVersion();
  second->MultipleResults();
  second->NumericFunctions();
  EXPECT_TRUE(second->ProcSupported("sp_ObjectInUsed"));
  EXPECT_EQ(provider.Opens(), before + 1);
  EXPECT_TRUE(log.Sent().empty());
}

TEST_F(CapabilityCacheTest, TwoDatabasesOfOneSystemShareTheFirstLoaded) {
  AccountSet a;
  AccountSet b;
  a.Exec("INSERT INTO t_SupportedProc (FProcName) VALUES ('p_OnlyInA')");
  b.Exec("INSERT INTO t_SupportedProc (FProcName) VALUES ('p_OnlyInB')");
  // Both contexts get the same fresh version, so neither finds a loaded cache. The first reading,
  // made through a, decides whose rows fill the cache that b then shares.
  const std::string version = FreshVersion();
  auto from_a = a.DataSource("chs", version);
  auto from_b = b.DataSource("chs", version);
  EXPECT_TRUE(from_a->ProcSupported("p_OnlyInA"));
  EXPECT_TRUE(from_b->ProcSupported("p_OnlyInA"));
  // p_OnlyInB exists in b's own table but is not supported, because the shared cache holds a's
  // rows.
  EXPECT_FALSE(from_b->ProcSupported("p_OnlyInB"));
  // Another version of the same system is another cache.
  EXPECT_TRUE(b.DataSource()->ProcSupported("p_OnlyInB"));
}

// An empty table still counts as a successful load: the cache stays empty, and no name, not even
// "", is supported.
TEST_F(CapabilityCacheTest, EmptyProcedureTableSupportsNothing) {
  AccountSet set;
  set.Exec("DELETE FROM t_SupportedProc");
  auto ds = set.DataSource();
  EXPECT_FALSE(ds->ProcSupported("sp_ObjectInUsed"));
  EXPECT_FALSE(ds->ProcSupported(""));
}

// A failed load: the properties answer False, 0 and "" and say nothing; ProcSupported
// raises the data layer's error; once the database is back the next reading loads.
TEST_F(CapabilityCacheTest, FailedLoadIsSilentForPropertiesRaisesForProceduresThenReloads) {
  // The directory name carries a fresh version, so it does not exist yet and the database file
  // inside it cannot be opened.
  const std::filesystem::path missing_dir =
      std::filesystem::temp_directory_path() / ("r7m_toolkit_missing_" + FreshVersion());
  const std::string absent = "Provider=SQLite;Data Source=" + (missing_dir / "acct.db").string();
  const std::string version = FreshVersion();
  auto ds = DataSourceFor(absent, version);

  EXPECT_EQ(ds->DBMSVersion(), "");
  EXPECT_FALSE(ds->MultipleResults());
  EXPECT_FALSE(ds->LikeEscapeClause());
  EXPECT_FALSE(ds->IEF());
  EXPECT_EQ(ds->NumericFunctions(), 0);
  EXPECT_EQ(ds->DateTimeFunctions(), 0);

  // The expected error comes from opening the same connect string directly. The test then compares
  // against the data layer's own number and text, with no fixed values written into it.
  rt::ComError open_error = RaisedBy([&] {
    auto connection = rt::data::Connection::Create();
    connection->Open(absent);
  });
  rt::ComError raised = RaisedBy([&] { ds->ProcSupported("sp_ObjectInUsed"); });
  EXPECT_EQ(raised.Number(), open_error.Number());
  EXPECT_EQ(raised.Description(), open_error.Description());
  // A nonzero number makes sure the two errors compared above are real errors and not two empty
  // ones.
  EXPECT_NE(raised.Number(), 0);

  // The database comes back: the same context now loads.
  AccountSet back("SQLite", missing_dir);
  // The AccountSet above creates the database in the missing directory. The same context now
  // loads, so the failed load was not kept as a result.
  EXPECT_TRUE(ds->ProcSupported("sp_ObjectInUsed"));
  EXPECT_TRUE(ds->LikeEscapeClause());
  EXPECT_NE(ds->DBMSVersion(), "");
}

TEST_F(CapabilityCacheTest, MissingProcedureTableFailsTheLoadUntilItExists) {
  AccountSet set;
  set.Exec("DROP TABLE t_SupportedProc");
  auto ds = set.DataSource();
  EXPECT_FALSE(ds->MultipleResults());
  // The procedure table is part of the same load, so losing it also hides the properties the
  // provider could have answered.
  EXPECT_EQ(ds->DBMSVersion(), "");  // nothing of the failed load is visible
  EXPECT_NE(RaisedBy([&] { ds->ProcSupported("x"); }).Number(), 0);
  // Once the table is created again with a row, the next reading runs the load once more and finds
  // that row.
  set.Exec("CREATE TABLE t_SupportedProc (FProcName NVARCHAR(128) NOT NULL)");
  set.Exec("INSERT INTO t_SupportedProc (FProcName) VALUES ('x')");
  EXPECT_TRUE(ds->ProcSupported("x"));
}

// reported lists the name and value pairs injected into CountingProvider; the remaining fields are
// what each cached property must give back.
struct ProviderCase {
  const char* name;
  std::vector<std::pair<std::string, rt::Variant>> reported;
  std::string version;
  bool multiple_results;
  bool like_escape;
  bool ief;
  int32_t numeric_functions;
};
void PrintTo(const ProviderCase& c, std::ostream* os) { *os << c.name; }

class ProviderPropertiesTest : public CapabilityCacheTest,
                               public ::testing::WithParamInterface<ProviderCase> {};

// No case reports String Functions, so its default of 0 is checked every time. ProcSupported still
// succeeds because the procedure table is untouched.
TEST_P(ProviderPropertiesTest, StoresTheValueOrTheDefault) {
  const ProviderCase& c = GetParam();
  AccountSet set(kCountingProvider);
  // The injected properties must be in place before the first reading, which is when the load
  // runs.
  CountingProvider::Instance().SetProperties(c.reported);
  auto ds = set.DataSource();
  EXPECT_EQ(ds->DBMSVersion(), c.version);
  EXPECT_EQ(ds->MultipleResults(), c.multiple_results);
  EXPECT_EQ(ds->LikeEscapeClause(), c.like_escape);
  EXPECT_EQ(ds->IEF(), c.ief);
  EXPECT_EQ(ds->NumericFunctions(), c.numeric_functions);
  EXPECT_EQ(ds->StringFunctions(), 0);
  EXPECT_TRUE(ds->ProcSupported("sp_ObjectInUsed"));
}

// NoneReported and NullsAndEmptyTexts show that a missing property, Null or "" all give the
// defaults. In LowerCaseYIsNo the text "y" is not "Y", while the integer 1 reads as a true IEF. In
// UpperCaseYIsYes the text "12" is converted to 12 when Numeric Functions is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderPropertiesTest,
    ::testing::Values(ProviderCase{"NoneReported", {}, "", false, false, false, 0},
                      ProviderCase{"NullsAndEmptyTexts",
                                   {{"DBMS Version", rt::Variant::Null()},
                                    {"Multiple Results", rt::Variant("")},
                                    {"Like Escape Clause", rt::Variant::Null()},
                                    {"Numeric Functions", rt::Variant::Null()}},
                                   "",
                                   false,
                                   false,
                                   false,
                                   0},
                      ProviderCase{"LowerCaseYIsNo",
                                   {{"Like Escape Clause", rt::Variant("y")},
                                    {"Multiple Results", rt::Variant(true)},
                                    {"Integrity Enhancement Facility", rt::Variant(int32_t{1})},
                                    {"Numeric Functions", rt::Variant(int32_t{77})},
                                    {"DBMS Version", rt::Variant("9.1")}},
                                   "9.1",
                                   true,
                                   false,
                                   true,
                                   77},
                      ProviderCase{"UpperCaseYIsYes",
                                   {{"Like Escape Clause", rt::Variant("Y")},
                                    {"Numeric Functions", rt::Variant("12")}},
                                   "",
                                   false,
                                   true,
                                   false,
                                   12}),
    [](const ::testing::TestParamInfo<ProviderCase>& info) { return info.param.name; });

// "Y" and "abc" are stored as the provider gave them. The conversion happens only when a property
// is read, so the type mismatch reaches the reader while the load itself succeeds.
TEST_F(CapabilityCacheTest, StoredValueThatDoesNotConvertRaisesToTheReader) {
  AccountSet set(kCountingProvider);
  std::vector<std::pair<std::string, rt::Variant>> reported = {
      {"Multiple Results", rt::Variant("Y")}, {"Numeric Functions", rt::Variant("abc")}};
  CountingProvider::Instance().SetProperties(reported);
  auto ds = set.DataSource();
  EXPECT_EQ(RaisedBy([&] { ds->MultipleResults(); }).Number(), rt::kErrTypeMismatch);
  EXPECT_EQ(RaisedBy([&] { ds->NumericFunctions(); }).Number(), rt::kErrTypeMismatch);
  EXPECT_TRUE(ds->ProcSupported("sp_ObjectInUsed"));  // the load itself stood
}

// Threads that find the cache empty at the same time: one loads, the others wait
// for it and read what it stored.
TEST_F(CapabilityCacheTest, ConcurrentFirstReadingsLoadOnce) {
  AccountSet set(kCountingProvider);
  CountingProvider& provider = CountingProvider::Instance();
  const int before = provider.Opens();
  std::atomic<int> supported{0};
  std::vector<std::thread> threads;
  // Sixteen threads each take their own context, and the first reading of each thread may find the
  // cache empty.
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      auto ds = set.DataSource();
      if (ds->ProcSupported("sp_ObjectInUsed") && ds->LikeEscapeClause()) ++supported;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(supported.load(), 16);
  // Each thread saw a loaded cache, and the provider was opened exactly once for all of them.
  EXPECT_EQ(provider.Opens(), before + 1);
}

}  // namespace
}  // namespace r7m::toolkit_test
