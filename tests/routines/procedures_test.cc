// Stored-procedure calls and record containers.
#include <gtest/gtest.h>

#include "src/routines/globals.h"
#include "tests/routines/suite_database.h"

namespace r7m::globals {
namespace {

using testing_support::RaisedBy;
using testing_support::SuiteDatabase;

// Each case checks the period returned and the year written out; a time of day does not change the
// period, a date given as text is converted, and a date outside the calendar gives 0 for both.
TEST(PeriodFromDateTest, GivesPeriodAndYearOfTheCalendar) {
  SuiteDatabase db;
  struct Case {
    rt::Variant date;
    int32_t year, period;
  } cases[] = {
      {rt::Variant::Date(rt::DateSerial(2011, 3, 15)), 2011, 3},
      {rt::Variant::Date(rt::DateSerial(2011, 3, 31, 18, 30, 0)), 2011, 3},  // time ignored
      {rt::Variant::Date(rt::DateSerial(2012, 12, 1)), 2012, 12},
      {rt::Variant("2015-01-01"), 2015, 1},
      {rt::Variant::Date(rt::DateSerial(1990, 1, 1)), 0, 0},  // outside the calendar
  };
  for (const auto& c : cases) {
    // Seeded with -1 so a written 0 can be told apart from an untouched value.
    int32_t year = -1;
    EXPECT_EQ(PeriodFromDate(db.DataSource(), c.date, &year), c.period) << c.date.ToString();
    EXPECT_EQ(year, c.year) << c.date.ToString();
  }
  int32_t year = -1;
  // Text that is not a date raises type mismatch.
  EXPECT_EQ(RaisedBy([&] { PeriodFromDate(db.DataSource(), rt::Variant("soon"), &year); }).Number(),
            rt::kErrTypeMismatch);
}

// One detail row for class 1, item 5 and one balance row for item 42 are inserted; only class 1
// with item 5 and class 4 with item 42 may report in use.
TEST(ObjectInUseTest, AsksTheProcedure) {
  SuiteDatabase db;
  db.Exec(
      "INSERT INTO t_ItemDetailV (FDetailID, FItemClassID, FItemID) VALUES (1, 1, 5)\r\n"
      "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID) VALUES (2011, 1, 42, 1)");
  struct Case {
    int32_t item_class, item;
    bool expected;
  } cases[] = {{1, 5, true}, {1, 6, false}, {2, 5, false}, {4, 42, true}, {4, 43, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ObjectInUse(db.DataSource(), c.item_class, c.item), c.expected)
        << c.item_class << "/" << c.item;
  }
}

// The capability cache group is named by the version passed to SuiteDatabase, so this test uses a
// group of its own and a cache filled by another test cannot hide the removed procedure.
TEST(ObjectInUseTest, RaisesSevenWhenTheDatabaseLacksTheProcedure) {
  // A capability group of its own, loaded from a database that does not list it.
  SuiteDatabase db("routines-without-sp_ObjectInUsed");
  db.Exec("DELETE FROM t_SupportedProc WHERE FProcName = 'sp_ObjectInUsed'");
  // The raised error must have number 7, the procedure name in its description and an empty
  // source.
  rt::ComError e = RaisedBy([&] { ObjectInUse(db.DataSource(), 1, 5); });
  EXPECT_EQ(e.Number(), 7);
  EXPECT_EQ(e.Description(), "sp_ObjectInUsed Not Found");
  EXPECT_EQ(e.Source(), "");
}

// Three parameters are removed; a second call on the empty list must not raise.
TEST(ClearParametersTest, EmptiesTheList) {
  auto command = rt::data::Command::Create();
  for (int i = 0; i < 3; ++i) {
    command->GetParameters().Append(command->CreateParameter("", rt::data::kAdInteger));
  }
  ClearParameters(*command);
  EXPECT_EQ(command->GetParameters().Count(), 0);
  ClearParameters(*command);
  EXPECT_EQ(command->GetParameters().Count(), 0);
}

// After MoveNext the routine must still start from the first row and leave the recordset at EOF;
// items and fields are 1-based, and a NULL field stays Null in the dictionary.
TEST(RecordsetToVectorTest, EveryRowAsADictionaryFromTheFirst) {
  SuiteDatabase db;
  db.Exec("INSERT INTO t_ICItem (FItemID, FModel) VALUES (1, 'one'), (2, NULL)");
  auto connection = db.Open();
  auto recordset = connection->Execute("SELECT FItemID, FModel FROM t_ICItem ORDER BY FItemID");
  recordset->MoveNext();  // read from the first row whatever the position
  auto rows = RecordsetToVector(*recordset);
  ASSERT_EQ(rows->Count(), 2);
  EXPECT_TRUE(recordset->IsEOF());
  auto second = std::dynamic_pointer_cast<rt::lumo::Dictionary>(rows->Item(2).ToObject());
  ASSERT_TRUE(second);
  ASSERT_EQ(second->Count(), 2);
  EXPECT_EQ(second->Name(1), "FItemID");
  EXPECT_EQ(second->Value("FItemID").ToLong(), 2);
  EXPECT_TRUE(second->Value("FModel").IsNull());
  auto first = std::dynamic_pointer_cast<rt::lumo::Dictionary>(rows->Item(1).ToObject());
  EXPECT_EQ(first->Value("FModel").ToString(), "one");

  // A query with no rows gives an empty vector.
  auto empty = connection->Execute("SELECT FItemID FROM t_ICItem WHERE FItemID < 0");
  EXPECT_EQ(RecordsetToVector(*empty)->Count(), 0);
  connection->Close();
}

// Valid positions run from 1 to Count + 1: 1 inserts before the first item and 4 appends to a
// three-item vector.
TEST(InsertIntoVectorTest, MovesLaterItemsUp) {
  auto make = [] {
    rt::lumo::Vector v;
    for (const char* s : {"a", "b", "c"}) v.Add(rt::Variant(s));
    return v;
  };
  auto texts = [](const rt::lumo::Vector& v) {
    std::string out;
    for (const auto& item : v.Items()) out += item.ToString();
    return out;
  };
  struct Case {
    int32_t position;
    const char* expected;
  } cases[] = {{1, "xabc"}, {2, "axbc"}, {3, "abxc"}, {4, "abcx"}};
  for (const auto& c : cases) {
    rt::lumo::Vector v = make();
    InsertIntoVector(v, c.position, rt::Variant("x"));
    EXPECT_EQ(texts(v), c.expected) << c.position;
  }
  // Out-of-range positions raise a subscript error and leave the vector unchanged.
  for (int32_t bad : {0, 5, -1}) {
    rt::lumo::Vector v = make();
    EXPECT_EQ(RaisedBy([&] { InsertIntoVector(v, bad, rt::Variant("x")); }).Number(),
              rt::kErrSubscript);
    EXPECT_EQ(texts(v), "abc") << bad;
  }
  rt::lumo::Vector empty;
  // On an empty vector even position 1 raises, and nothing is added.
  EXPECT_EQ(RaisedBy([&] { InsertIntoVector(empty, 1, rt::Variant("x")); }).Number(),
            rt::kErrSubscript);
  EXPECT_EQ(empty.Count(), 0);
}

}  // namespace
}  // namespace r7m::globals
