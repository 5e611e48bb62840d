// Properties handed out by a connection stay safe to use after the connection is gone.
#include <gtest/gtest.h>

#include "runtime/com/error.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::TempDatabase;

TEST(PropertiesLifetimeTest, PropertiesKeptPastTheirConnectionStaySafe) {
  TempDatabase db;
  std::shared_ptr<Properties> props;
  {
    auto c = db.Open();
    props = c->GetProperties();
    ASSERT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "SQLite");
  }
  // The connection is freed: its last values remain, and a refresh has nothing to read.
  EXPECT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "SQLite");
  EXPECT_NO_THROW(props->Refresh());
  EXPECT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "SQLite");
  EXPECT_EQ(props->Invoke("Count", CallKind::kGet, {}).ToLong(), props->Count());
}

TEST(PropertiesLifetimeTest, ClosedConnectionHasNoPropertiesUntilReopened) {
  TempDatabase db;
  auto c = db.Open();
  auto props = c->GetProperties();
  c->Close();
  props->Refresh();
  EXPECT_EQ(props->Count(), 0);
  EXPECT_THROW(props->Item(Variant("DBMS Name")), ComError);
  c->Open(db.ConnectionText());
  EXPECT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "SQLite");
}

}  // namespace
}  // namespace rt::data
