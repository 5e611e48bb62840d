// The data-type catalogue of cDataSource: type texts with precision and scale, the
// limits, the actual and bind types, and one load per process and database system.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/host/shared_property.h"
#include "src/context/data_source.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

// Catalogue rows of the cases below, under data type numbers no engine uses.
constexpr char kCaseRows[] =
    "INSERT INTO t_DataTypeInfo (FDataType, FTypeName, FMaxPrecision, FMaxScale, FMinScale, "
    "FActualType, FBindType, FActualSize) VALUES "
    "(9001, 'decimal', 38, 38, 0, 131, 200, 40), "
    "(9002, 'varchar()', 8000, NULL, NULL, 200, 201, NULL), "
    "(9003, 'nvarchar() x', 4000, NULL, NULL, 202, 203, NULL), "
    "(9004, 'numeric(', 38, 38, 0, 131, 200, 40), "
    "(9005, 'dec()', 20, 2, 6, 14, 5, 8), "
    "(9006, 'int', NULL, NULL, NULL, 3, 3, NULL), "
    "(9007, 'decimal()', 38, 4, 0, 14, 200, NULL)";

struct TypeNameCase {
  const char* name;
  int32_t data_type;
  int32_t precision;
  int32_t scale;
  std::string text;
  int32_t precision_out;
  int32_t scale_out;
  int32_t actual_type;
  int32_t actual_size;
  int32_t bind_type;
};
void PrintTo(const TypeNameCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kUntouched = -7;

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { set_.Exec(kCaseRows); }
  AccountSet set_;
};

class TypeNameTest : public CatalogueTest, public ::testing::WithParamInterface<TypeNameCase> {};

TEST_P(TypeNameTest, GivesTheTypeTextAndTheBinding) {
  const TypeNameCase& c = GetParam();
  auto ds = set_.DataSource();
  int32_t precision = c.precision;
  int32_t scale = c.scale;
  int32_t actual_type = kUntouched;
  int32_t actual_size = kUntouched;
  int32_t bind_type = kUntouched;
  EXPECT_EQ(ds->GetTypeName(c.data_type, precision, scale, actual_type, actual_size, bind_type),
            c.text);
  EXPECT_EQ(precision, c.precision_out);
  EXPECT_EQ(scale, c.scale_out);
  EXPECT_EQ(actual_type, c.actual_type);
  EXPECT_EQ(actual_size, c.actual_size);
  EXPECT_EQ(bind_type, c.bind_type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeNameTest,
    ::testing::Values(
        TypeNameCase{"BareNameGetsAGroup", 9001, 18, 4, "decimal(18,4)", 18, 4, 131, 40, 200},
        TypeNameCase{"EmptyGroupWithoutScale", 9002, 50, 0, "varchar(50)", 50, 0, 200, 50, 201},
        TypeNameCase{"TextAfterTheGroupStays", 9003, 50, 3, "nvarchar(50) x", 50, 3, 202, 50, 203},
        TypeNameCase{"UnclosedGroupEndsTheName", 9004, 18, 2, "numeric(18,2)", 18, 2, 131, 40, 200},
        TypeNameCase{"PrecisionAboveTheMaximum", 9002, 8001, 0, "", 8001, 0, kUntouched, kUntouched,
                     kUntouched},
        TypeNameCase{"PrecisionAtTheMaximum", 9002, 8000, 0, "varchar(8000)", 8000, 0, 200, 8000,
                     201},
        TypeNameCase{"ScaleBelowTheMinimumEndsAtIt", 9005, 12, 1, "dec(12,6)", 12, 6, 14, 8, 5},
        TypeNameCase{"ScaleAboveBothBoundsEndsAtTheMinimum", 9005, 12, 9, "dec(12,6)", 12, 6, 14, 8,
                     5},
        TypeNameCase{"ScaleAboveTheMaximumIsClamped", 9007, 18, 9, "decimal(18,4)", 18, 4, 14, 18,
                     200},
        TypeNameCase{"NoPrecisionGivesTheBareName", 9006, 10, 3, "int", 0, 0, 3, 0, 3}),
    [](const ::testing::TestParamInfo<TypeNameCase>& info) { return info.param.name; });

TEST_F(CatalogueTest, ActualTypeClampsAndSizesLikeTheTypeText) {
  auto ds = set_.DataSource();
  struct Case {
    int32_t data_type, precision, scale;
    int32_t result, scale_out, actual_size, bind_type;
  };
  const Case cases[] = {
      {9001, 18, 4, 131, 4, 40, 200},
      {9002, 50, 0, 200, 0, 50, 201},
      {9005, 12, 9, 14, 6, 8, 5},
      // Without a precision limit the size is the precision given (the type text
      // gives 0 there).
      {9006, 10, 3, 3, 3, 10, 3},
      {9002, 8001, 0, 0, 0, kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_type);
    int32_t precision = c.precision;
    int32_t scale = c.scale;
    int32_t actual_size = kUntouched;
    int32_t bind_type = kUntouched;
    EXPECT_EQ(ds->GetActualType(c.data_type, precision, scale, actual_size, bind_type), c.result);
    EXPECT_EQ(precision, c.precision);
    EXPECT_EQ(scale, c.scale_out);
    EXPECT_EQ(actual_size, c.actual_size);
    EXPECT_EQ(bind_type, c.bind_type);
  }
  EXPECT_EQ(ds->GetBindType(9002), 201);
}

TEST_F(CatalogueTest, EngineRowsOfTheInstalledDatabase) {
  auto ds = set_.DataSource();
  const rt::Variant bind =
      set_.Value("SELECT FBindType FROM t_DataTypeInfo WHERE FDataType = 202");
  int32_t precision = 50, scale = 0, actual_size = 0, bind_type = 0;
  EXPECT_NE(ds->GetActualType(202, precision, scale, actual_size, bind_type), 0);
  EXPECT_EQ(bind_type, bind.ToLong());
  EXPECT_EQ(actual_size, 50);
}

TEST_F(CatalogueTest, LoadedOnceForTheProcessAndSystem) {
  auto ds = set_.DataSource();
  EXPECT_EQ(ds->GetBindType(9001), 200);
  // Rows written later, in this database or another of the same system, are not seen.
  set_.Exec(
      "INSERT INTO t_DataTypeInfo (FDataType, FTypeName, FActualType, FBindType) "
      "VALUES (9100, 'late', 3, 3)");
  set_.Exec("UPDATE t_DataTypeInfo SET FBindType = 131 WHERE FDataType = 9001");
  EXPECT_NE(RaisedBy([&] { ds->GetBindType(9100); }).Number(), 0);
  EXPECT_EQ(set_.DataSource()->GetBindType(9001), 200);

  AccountSet other;
  auto from_other = other.DataSource("chs", set_.Version());
  EXPECT_EQ(from_other->GetBindType(9001), 200);  // rows of the first database
  EXPECT_NE(RaisedBy([&] { other.DataSource()->GetBindType(9001); }).Number(), 0);
}

// Entries already read are answered without the shared property cache, but only
// while the cache keeps the groups they were read from.
TEST_F(CatalogueTest, EntriesAreReadAgainOnceTheCacheIsDropped) {
  auto ds = set_.DataSource();
  EXPECT_EQ(ds->GetBindType(9001), 200);
  set_.Exec("UPDATE t_DataTypeInfo SET FBindType = 131 WHERE FDataType = 9001");
  EXPECT_EQ(ds->GetBindType(9001), 200);
  rt::host::SharedPropertyGroupManager::ResetForTesting();
  EXPECT_EQ(ds->GetBindType(9001), 131);
}

TEST_F(CatalogueTest, DataTypeWithoutEntryRaises) {
  auto ds = set_.DataSource();
  EXPECT_NE(RaisedBy([&] { ds->GetBindType(4242); }).Number(), 0);
  int32_t p = 1, s = 0, a = 0, b = 0, t = 0;
  EXPECT_NE(RaisedBy([&] { ds->GetTypeName(4242, p, s, t, a, b); }).Number(), 0);
}

// A failed load is tried again by the next lookup: a catalogue that could not be read
// once is not taken for an empty one for the life of the process.
TEST_F(CatalogueTest, FailedLoadIsTriedAgain) {
  set_.Exec("DROP TABLE t_DataTypeInfo");
  auto ds = set_.DataSource();
  EXPECT_NE(RaisedBy([&] { ds->GetBindType(202); }).Number(), 0);
  EXPECT_NE(RaisedBy([&] { ds->GetBindType(9001); }).Number(), 0);
  set_.Exec(
      "CREATE TABLE t_DataTypeInfo (FDataType INT NOT NULL, FTypeName VARCHAR(60) NOT NULL, "
      "FMaxPrecision INT NULL, FMaxScale INT NULL, FMinScale INT NULL, FActualType INT NOT NULL, "
      "FBindType INT NOT NULL, FActualSize INT NULL)");
  set_.Exec(kCaseRows);
  EXPECT_EQ(ds->GetBindType(9001), 200);
  EXPECT_EQ(set_.DataSource()->GetBindType(9007), 200);
}

// Threads that need the catalogue while it loads wait for the load instead of
// finding entries missing.
TEST_F(CatalogueTest, ConcurrentFirstLookupsAllFindTheirEntry) {
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      auto ds = set_.DataSource();
      try {
        if (ds->GetBindType(i % 2 == 0 ? 9001 : 9007) == 200) ++found;
      } catch (const rt::ComError&) {
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 16);
}

}  // namespace
}  // namespace r7m::toolkit_test
