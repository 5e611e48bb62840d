// CommandBuilder: its description table, the statements it writes, and the checks
// and refusals on the way, on a small account set.
#include "src/toolkit/command_builder.h"

#include <gtest/gtest.h>

#include "src/context/local_text.h"
#include "src/toolkit/err_info.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

using rt::Variant;

// Sets each pair in the order given, so a test can build a filter or starting Fields in one
// expression.
DictionaryPtr Dict(std::initializer_list<std::pair<const char*, Variant>> pairs) {
  auto dict = std::make_shared<rt::lumo::Dictionary>();
  for (const auto& [key, value] : pairs) dict->SetValue(key, value);
  return dict;
}

// The builder of t_TkItem as a caller describes it: key FItemID, unique required
// FNumber, FName with a default, an allowed-value list on FKind and a range on
// FLevel, a reference to t_TkUnit on FUnitID, a decimal price and a picture.
void DescribeItem(CommandBuilder& b) {
  // Missing fills the value and default positions so the later positional arguments can be given:
  // layout, the unique flag, the key flag, the reference and the number a refusal reports as its
  // Description.
  const Variant missing = Variant::Missing();
  // Ninth argument true makes FItemID the key; its closing 1 is the Description of its refusals,
  // as in the 10004 conversion case.
  b.DescribField("FItemID", 3, 0, true, missing, missing, "", 0, true, "", 1);
  // The eighth argument 1 marks FNumber unique, which brings the kErrValueNotUnique refusal; the
  // closing 2 is reported as "2".
  b.DescribField("FNumber", 202, 30, true, missing, missing, "", 1, false, "", 2);
  // An optional field's default is used on insert only when the value is explicitly Null; an
  // absent FName stays NULL, as the update-or-insert test shows.
  b.DescribField("FName", 202, 80, false, missing, Variant("无名"), "", 0, false, "", 3);
  // A comma list of allowed values; text items match in either letter case, so PutNewItem's "c"
  // passes.
  b.DescribField("FKind", 202, 10, false, missing, missing, "A,B,C", 0, false, "", 4);
  // A range; FLevel's "4" from PutNewItem is converted and lies inside it, 7 and 0 do not.
  b.DescribField("FLevel", 3, 0, false, missing, missing, "1-5", 0, false, "", 5);
  // A reference written as table.column: the value must exist there, checked by "SELECT FUnitID
  // FROM t_TkUnit WHERE FUnitID=?".
  b.DescribField("FUnitID", 3, 0, false, missing, missing, "", 0, false, "t_TkUnit.FUnitID", 6);
  // For this type the size 18 is taken as precision, which DescriptionTakesTheCataloguesBinding
  // repeats against the data source.
  b.DescribField("FPrice", 14, 18, false, missing, missing, "", 0, false, "", 7);
}

// Each test gets a fresh AccountSet with three items; t_TkUnit holds two rows, and the tests rely
// on unit ids 1 and 2 existing and 9 not.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Row 3 is the only one with kind B and unit 1, which the filtered delete relies on; A01 to
    // A03 are the numbers the unique checks collide with.
    set_.Exec(
        "INSERT INTO t_TkItem (FItemID, FNumber, FName, FKind, FLevel, FUnitID, FPrice) VALUES "
        "(1, 'A01', N'螺丝', 'A', 1, 1, 1.5), (2, 'A02', N'螺母', 'B', 2, 2, 2.25), "
        "(3, 'A03', N'垫片', 'B', 3, 1, 0.75)");
  }

  // The order matters: InitClassDataEnv sets the data source and language used for report texts,
  // Create sets the table and an empty Fields, then the fields are described.
  std::unique_ptr<CommandBuilder> Builder(const std::string& language = "chs") {
    auto b = std::make_unique<CommandBuilder>();
    b->InitClassDataEnv(set_.Dsn(language));
    b->Create("t_TkItem", Dict({}));
    DescribeItem(*b);
    return b;
  }

  // A complete new record for the builder's Fields.
  static void PutNewItem(CommandBuilder& b, int32_t id, const char* number) {
    // Every value needed for a valid insert except FName and FPrice, which stay absent; the
    // lowercase kind and the textual level exercise case-folding and conversion.
    b.Fields()->SetValue("FItemID", Variant(id));
    b.Fields()->SetValue("FNumber", Variant(number));
    b.Fields()->SetValue("FKind", Variant("c"));
    b.Fields()->SetValue("FLevel", Variant("4"));
    b.Fields()->SetValue("FUnitID", Variant(int32_t{2}));
  }

  // The stored row as "FNumber|FName|FKind|FLevel|FUnitID|FPrice", or "none".
  std::string Row(int32_t id) {
    // Reads on its own connection, so it sees only what the builder has actually written.
    auto connection = set_.Open();
    auto rs = connection->Execute(
        "SELECT FNumber, FName, FKind, FLevel, FUnitID, FPrice FROM t_TkItem WHERE FItemID = " +
        std::to_string(id));
    std::string text = "none";
    if (!rs->IsEOF()) {
      text.clear();
      for (int32_t i = 0; i < rs->FieldCount(); ++i) {
        Variant v = rs->FieldValue(Variant(i));
        // NULL is spelled out so an unset column can be told apart from empty text.
        text += (i ? "|" : "") + (v.IsNull() ? std::string("NULL") : v.ToString());
      }
    }
    connection->Close();
    return text;
  }

  // Three right after SetUp; refusal tests assert it stays three.
  int64_t Rows() { return set_.Count("t_TkItem"); }

  AccountSet set_;
};

// ---- The description table ---------------------------------------------------------

TEST_F(BuilderTest, DescriptionTableGrowsByTheSuitesRule) {
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  // Pairs of (fields described so far, expected capacity): the fifth field grows the table from 4
  // to 8, the ninth to 12, the 41st from 40 to 45 and the 91st from 90 to 101.
  const std::pair<int32_t, int32_t> steps[] = {{1, 4},   {4, 4},   {5, 8},   {9, 12},
                                               {40, 40}, {41, 45}, {90, 90}, {91, 101}};
  int32_t described = 0;
  for (const auto& [count, capacity] : steps) {
    // Descriptions continue from the previous step, so each field is described exactly once with
    // names F1, F2, and so on.
    while (described < count) {
      b.DescribField("F" + std::to_string(++described), 202, 10, false);
    }
    EXPECT_EQ(b.FieldCount(), count);
    EXPECT_EQ(b.FieldCapacity(), capacity) << count;
  }
  // FieldAt is 1-based: index 41 is the 41st field described, F41.
  EXPECT_EQ(b.FieldAt(41).name, "F41");
  EXPECT_EQ(b.FieldAt(41).bind_type, 202);
  EXPECT_EQ(b.FieldAt(41).actual_size, 10);
}

TEST_F(BuilderTest, DescriptionTakesTheCataloguesBinding) {
  auto b = Builder();
  FieldDesc price;
  // Fills the out parameter; the stored name keeps the case it was described with.
  b->FindField("fprice", price);  // letter case ignored
  EXPECT_EQ(price.name, "FPrice");
  auto ds = set_.DataSource();
  // Precision, scale, size and bind are in/out: GetActualType returns the actual type and writes
  // size and bind, which must equal what the builder stored for the same type 14, precision 18.
  int32_t precision = 18, scale = 0, size = 0, bind = 0;
  EXPECT_EQ(price.actual_type, ds->GetActualType(14, precision, scale, size, bind));
  EXPECT_EQ(price.bind_type, bind);
  EXPECT_EQ(price.actual_size, size);

  // A size beyond the type's largest precision leaves the field unbindable.
  b->DescribField("FHuge", 202, 5000, false);
  EXPECT_EQ(b->FieldAt(8).actual_type, 0);
  EXPECT_EQ(b->FieldAt(8).bind_type, 0);
}

TEST_F(BuilderTest, FailedDescriptionStaysCountedAndHalfFilled) {
  auto b = Builder();
  // An unknown type code 4242 raises, yet the field is already counted: name, required flag and
  // default are stored, while layout "X" never is, so the failure falls between those steps.
  EXPECT_NE(RaisedBy([&] {
              b->DescribField("FOdd", 4242, 3, true, Variant::Missing(), Variant("d"), "X", 1);
            }).Number(),
            0);
  ASSERT_EQ(b->FieldCount(), 8);
  const FieldDesc& odd = b->FieldAt(8);
  EXPECT_EQ(odd.name, "FOdd");
  EXPECT_TRUE(odd.required);
  EXPECT_EQ(odd.default_value.ToString(), "d");
  EXPECT_EQ(odd.layout, "");
  EXPECT_EQ(odd.index, 0);
}

// Create takes a copy of the dictionary: a value given to DescribField lands in the builder's
// Fields, the caller's dictionary is left as it was, and Fields is dirty at once.
TEST_F(BuilderTest, CreateCopiesTheCallersDictionaryAndValuesGoInAtOnce) {
  auto given = Dict({{"FName", Variant("x")}});
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  b.Create("t_TkItem", given);
  b.DescribField("FNumber", 202, 30, true, Variant("N1"));
  EXPECT_TRUE(b.Fields()->Lookup("FNumber"));
  EXPECT_FALSE(given->Lookup("FNumber"));
  EXPECT_TRUE(b.IsFieldsDirty());
}

TEST_F(BuilderTest, FieldsDirtyOnlyForDescribedNamesEvenWhenNull) {
  auto b = Builder();
  EXPECT_FALSE(b->IsFieldsDirty());
  // An undescribed name does not make Fields dirty, whatever its value.
  b->Fields()->SetValue("FNotDescribed", Variant(int32_t{1}));
  EXPECT_FALSE(b->IsFieldsDirty());
  // A described name set to Null does count as a change.
  b->Fields()->SetValue("FName", Variant::Null());
  EXPECT_TRUE(b->IsFieldsDirty());
}

TEST_F(BuilderTest, FieldsNotSetRaisesObjectNotSet) {
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  // Before Create there is no command or Fields; CommandTimeout raises object-not-set.
  EXPECT_EQ(RaisedBy([&] { b.CommandTimeout(); }).Number(), rt::kErrObjectNotSet);
  b.DescribField("FName", 202, 10, false);
  // DescribField itself works without Create, but executing still raises object-not-set.
  EXPECT_EQ(RaisedBy([&] { b.ExecInsert(); }).Number(), rt::kErrObjectNotSet);
}

TEST_F(BuilderTest, CommandTimeoutIsTheCommands) {
  auto b = Builder();
  // Starts at 0 and is read from and written to the active command.
  EXPECT_EQ(b->CommandTimeout(), 0);
  b->SetCommandTimeout(45);
  EXPECT_EQ(b->CommandTimeout(), 45);
}

// ---- Insert ------------------------------------------------------------------------

TEST_F(BuilderTest, InsertWritesOneRowWithTypedParameters) {
  auto b = Builder();
  PutNewItem(*b, 10, "B10");
  // Given as text; the stored 12.5 shows it was converted to the field's type.
  b->Fields()->SetValue("FPrice", Variant("12.5"));
  b->Fields()->SetValue("FName", Variant::Null());  // an optional field's null takes its default
  // Undescribed names are left out of the statement.
  b->Fields()->SetValue("FNotDescribed", Variant("ignored"));
  EXPECT_TRUE(b->ExecInsert());
  EXPECT_EQ(Row(10), "B10|无名|c|4|2|12.5");

  const auto& command = b->ActiveCommand();
  // One column and one placeholder per described field, in description order, whether or not a
  // value was given.
  EXPECT_EQ(command->command_text,
            "INSERT INTO t_TkItem (FItemID,FNumber,FName,FKind,FLevel,FUnitID,FPrice)VALUES "
            "(?,?,?,?,?,?,?)");
  const auto& parameters = command->GetParameters().Items();
  ASSERT_EQ(parameters.size(), 7u);
  EXPECT_EQ(parameters[0]->name, "FItemID");
  // Each parameter carries the bind type the catalogue chose for its field.
  EXPECT_EQ(parameters[0]->type, b->FieldAt(1).bind_type);
  EXPECT_EQ(parameters[4]->name, "FLevel");
  EXPECT_EQ(parameters[4]->value.Type(), rt::VarType::kLong);  // "4" was converted
  EXPECT_EQ(parameters[2]->value.ToString(), "无名");          // the default
}

TEST_F(BuilderTest, InsertWithoutDescribedValuesSendsNothing) {
  auto b = Builder();
  // Only an undescribed value, so Fields is not dirty.
  b->Fields()->SetValue("FNotDescribed", Variant(int32_t{1}));
  // Records every statement sent while it lives.
  StatementLog log;
  // Returns false and sends nothing, not even the check queries.
  EXPECT_FALSE(b->ExecInsert());
  EXPECT_TRUE(log.Sent().empty());
}

TEST_F(BuilderTest, InsertRefusals) {
  struct Case {
    const char* name;
    std::function<void(CommandBuilder&)> change;
    int32_t error;
    std::string description;
    std::string help_file;
  };
  // Each case starts from a complete new item 20 and breaks one thing. Description is the field's
  // last DescribField argument and HelpFile a caption with the offending value; conversion and
  // size refusals write " = '" while the others write " ='". The key collision reports neither.
  const Case cases[] = {
      {"existing key", [](CommandBuilder& b) { b.Fields()->SetValue("FItemID", Variant(2)); },
       kErrRecordExists, "", ""},
      {"number of another row",
       [](CommandBuilder& b) { b.Fields()->SetValue("FNumber", Variant("A03")); },
       kErrValueNotUnique, "2", "代码 ='A03'"},
      {"required without value", [](CommandBuilder& b) { b.Fields()->Remove("FNumber"); },
       kErrFieldRequired, "2", "代码"},
      {"required null", [](CommandBuilder& b) { b.Fields()->SetValue("FNumber", Variant::Null()); },
       kErrFieldRequired, "2", "代码"},
      {"kind not allowed", [](CommandBuilder& b) { b.Fields()->SetValue("FKind", Variant("d")); },
       kErrValueNotAllowed, "4", "类别 ='d'"},
      {"level out of range", [](CommandBuilder& b) { b.Fields()->SetValue("FLevel", Variant(7)); },
       kErrValueNotAllowed, "5", "级次 ='7'"},
      {"level no number", [](CommandBuilder& b) { b.Fields()->SetValue("FLevel", Variant("x")); },
       kErrValueType, "5", "级次 = 'x'"},
      {"unit not in the unit table",
       [](CommandBuilder& b) { b.Fields()->SetValue("FUnitID", Variant(9)); }, kErrNotReferenced,
       "6", "计量单位 ='9'"},
      {"unit missing", [](CommandBuilder& b) { b.Fields()->Remove("FUnitID"); }, kErrNotReferenced,
       "6", "计量单位 =''"},
      {"name too long",
       [](CommandBuilder& b) { b.Fields()->SetValue("FName", Variant(std::string(81, 'n'))); },
       kErrValueTooLong, "3", "名称 = '" + std::string(81, 'n') + "'"},
  };
  // A fresh builder per case keeps one case's Fields out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Builder();
    PutNewItem(*b, 20, "B20");
    c.change(*b);
    rt::ComError e = RaisedBy([&] { b->ExecInsert(); });
    EXPECT_EQ(e.Number(), c.error);
    EXPECT_EQ(e.Description(), c.description);
    EXPECT_EQ(e.HelpFile(), c.help_file);
    // Every refusal is raised before the row is written.
    EXPECT_EQ(Row(20), "none");
    EXPECT_EQ(Rows(), 3);
  }
}

// FName is required with a default and given no value, so the insert fills in the default.
TEST_F(BuilderTest, RequiredFieldWithDefaultIsFilledOnInsertOnly) {
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  b.Create("t_TkUnit", Dict({}));
  b.DescribField("FUnitID", 3, 0, true, Variant(int32_t{7}), Variant::Missing(), "", 0, true);
  b.DescribField("FName", 202, 40, true, Variant::Missing(), Variant("件"));
  EXPECT_TRUE(b.ExecInsert());
  EXPECT_EQ(set_.Value("SELECT FName FROM t_TkUnit WHERE FUnitID = 7").ToString(), "件");

  // On an existing record the required field without value is left alone.
  CommandBuilder update;
  update.InitClassDataEnv(set_.Dsn());
  update.Create("t_TkUnit", Dict({{"FUnitID", Variant(int32_t{1})}}));
  // An existing record: FUnitID 1 is the key and FName required without value or default.
  update.DescribField("FUnitID", 3, 0, true, Variant::Missing(), Variant::Missing(), "", 0, true);
  update.DescribField("FName", 202, 40, true);
  // Checking as an existing record neither raises nor adds FName to Fields.
  update.CheckFields(false, 0);
  EXPECT_FALSE(update.Fields()->Lookup("FName"));
}

TEST_F(BuilderTest, CheckFieldsAloneRaisesForKeyThatNoRowHas) {
  auto b = Builder();
  PutNewItem(*b, 30, "B30");
  // First argument false checks the key as an existing record; id 30 has no row, so
  // kErrRecordMissing.
  EXPECT_EQ(RaisedBy([&] { b->CheckFields(false, 0); }).Number(), kErrRecordMissing);
  b->Fields()->SetValue("FItemID", Variant(int32_t{1}));
  b->Fields()->SetValue("FNumber", Variant("A01"));
  // Key 1 exists; with second argument 0 the unique test does not run, so A01 passes.
  b->CheckFields(false, 0);  // the row exists, unique fields not tested
  // With -1 the unique test runs before the existence test, so A01, already row 1's number, fails
  // first.
  EXPECT_EQ(RaisedBy([&] { b->CheckFields(true, -1); }).Number(), kErrValueNotUnique);
  // With 0 only the existence test remains, and key 1 already has a row.
  EXPECT_EQ(RaisedBy([&] { b->CheckFields(true, 0); }).Number(), kErrRecordExists);
}

TEST_F(BuilderTest, WithoutKeyFieldsNoExistenceCheckRuns) {
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  b.Create("t_TkUnit", Dict({{"FUnitID", Variant(int32_t{1})}}));
  // Required but not marked as key, so the builder has no key fields.
  b.DescribField("FUnitID", 3, 0, true);
  // Neither call raises although unit 1 exists: without a key field no existence query runs either
  // way.
  b.CheckFields(true, -1);
  b.CheckFields(false, 0);
}

// ---- Allowed values ------------------------------------------------------------------

TEST_F(BuilderTest, AllowedValuesAreTriedItemByItem) {
  struct Case {
    const char* field;
    const char* layout;
    Variant value;
    int32_t error;  // 0: allowed
  };
  // Text items match ignoring letter case, across scripts and full-width letters; a range keeps
  // the value's case; on the numeric field "01" equals 2's neighbour only as a number, so 2
  // matches "02", and a text item fails conversion.
  const Case cases[] = {
      {"FKind", "A,B,C", Variant("a"), 0},
      {"FKind", "A,B,C", Variant("B"), 0},
      {"FKind", "A,B,C", Variant("c"), 0},
      {"FKind", "A,B,C", Variant("AB"), kErrValueNotAllowed},
      {"FKind", "A-C", Variant("B"), 0},
      {"FKind", "A-C", Variant("b"), kErrValueNotAllowed},  // ranges keep the value's case
      // Letters of every script match in either case.
      {"FKind", "Ａ,Ｂ", Variant("ａ"), 0},
      {"FKind", "É,Ü", Variant("é"), 0},
      {"FKind", "é", Variant("É"), 0},
      {"FKind", "Ω,Я", Variant("я"), 0},
      {"FKind", "É,Ü", Variant("e"), kErrValueNotAllowed},
      {"FLevel", "1-5", Variant(int32_t{3}), 0},
      {"FLevel", "1-5", Variant(int32_t{1}), 0},
      {"FLevel", "1-5", Variant("5"), 0},
      {"FLevel", "1-5", Variant(int32_t{7}), kErrValueNotAllowed},
      {"FLevel", "1-5", Variant(int32_t{0}), kErrValueNotAllowed},
      {"FLevel", "9,1-5", Variant(int32_t{9}), 0},
      {"FLevel", "01,02", Variant(int32_t{2}), 0},
      {"FLevel", "10-20,x", Variant(int32_t{15}), kErrValueType},  // "x" is tried first
      {"FLevel", "-1", Variant(int32_t{-1}), kErrValueType},       // a range from ""
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.layout + " " + c.value.ToString());
    CommandBuilder b;
    b.InitClassDataEnv(set_.Dsn());
    // Key 50 has no row, so only the allowed-value check can raise with CheckFields(true, -1).
    b.Create("t_TkItem", Dict({{"FItemID", Variant(int32_t{50})}, {c.field, c.value}}));
    b.DescribField("FItemID", 3, 0, true, Variant::Missing(), Variant::Missing(), "", 0, true);
    // FKind takes the text type and FLevel the numeric one, so the same layout compares as text or
    // as numbers; the closing 4 is the reported Description.
    b.DescribField(c.field, std::string(c.field) == "FKind" ? 202 : 3, 10, false,
                   Variant::Missing(), Variant::Missing(), c.layout, 0, false, "", 4);
    if (c.error == 0) {
      b.CheckFields(true, -1);
    } else {
      EXPECT_EQ(RaisedBy([&] { b.CheckFields(true, -1); }).Number(), c.error);
    }
  }
}

// ---- Update ------------------------------------------------------------------------

TEST_F(BuilderTest, UpdateMergesTheStoredRowAndRewritesEveryColumn) {
  auto b = Builder();
  // Only FName is given; every other column comes from the stored row.
  b->Fields()->SetValue("FName", Variant("新螺丝"));
  // The key arrives as text "1" and is still matched against the numeric key; the non-key FNumber
  // is dropped.
  auto filter = Dict({{"FItemID", Variant("1")}, {"FNumber", Variant("ignored")}});
  EXPECT_TRUE(b->ExecUpdate(filter));
  EXPECT_EQ(Row(1), "A01|新螺丝|A|1|1|1.5");
  EXPECT_EQ(Row(2), "A02|螺母|B|2|2|2.25");
  // The filter comes back as the key values alone.
  EXPECT_EQ(filter->Count(), 1);
  EXPECT_TRUE(filter->Lookup("FItemID"));
  // SET covers every described field, key included, and WHERE only the key; hence 7 set parameters
  // plus one key parameter, 8 in all.
  EXPECT_EQ(b->ActiveCommand()->command_text,
            "UPDATE t_TkItem SET  FItemID=? , FNumber=? , FName=? , FKind=? , FLevel=? , "
            "FUnitID=? , FPrice=?  WHERE  FItemID=? ");
  EXPECT_EQ(b->ActiveCommand()->GetParameters().Count(), 8);
}

TEST_F(BuilderTest, UpdateThatChangesTheKeyNeedsAFreeKey) {
  auto b = Builder();
  b->Fields()->SetValue("FItemID", Variant(int32_t{2}));
  auto filter = Dict({{"FItemID", Variant(int32_t{1})}});
  // Moving row 1 onto key 2 hits an existing key; row 1 is left unchanged.
  EXPECT_EQ(RaisedBy([&] { b->ExecUpdate(filter); }).Number(), kErrRecordExists);
  EXPECT_EQ(Row(1), "A01|螺丝|A|1|1|1.5");

  auto moved = Builder();
  moved->Fields()->SetValue("FItemID", Variant(int32_t{9}));
  auto old_key = Dict({{"FItemID", Variant(int32_t{1})}});
  // A free key 9 moves the row, with its stored values carried along.
  EXPECT_TRUE(moved->ExecUpdate(old_key));
  EXPECT_EQ(Row(1), "none");
  EXPECT_EQ(Row(9), "A01|螺丝|A|1|1|1.5");
}

TEST_F(BuilderTest, UniqueFieldIsTestedOnlyWhenItChanges) {
  struct Case {
    Variant number;
    int32_t error;
  };
  // The unique test runs only when the value differs from the stored one as the database compares
  // texts; "a01 " counts as unchanged.
  const Case cases[] = {
      {Variant("A01"), 0},                   // unchanged
      {Variant("a01 "), 0},                  // the same as the database compares texts
      {Variant("A09"), 0},                   // changed to a free value
      {Variant("A02"), kErrValueNotUnique},  // another row's value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.ToString());
    auto b = Builder();
    b->Fields()->SetValue("FNumber", c.number);
    auto filter = Dict({{"FItemID", Variant(int32_t{1})}});
    if (c.error == 0) {
      EXPECT_TRUE(b->ExecUpdate(filter));
      // Puts A01 back so each case starts from the seeded row.
      set_.Exec("UPDATE t_TkItem SET FNumber = 'A01' WHERE FItemID = 1");
    } else {
      rt::ComError e = RaisedBy([&] { b->ExecUpdate(filter); });
      EXPECT_EQ(e.Number(), c.error);
      // The help file names the colliding value, and row 1 stays as it was.
      EXPECT_EQ(e.HelpFile(), "代码 ='A02'");
      EXPECT_EQ(Row(1), "A01|螺丝|A|1|1|1.5");
    }
  }
}

TEST_F(BuilderTest, UpdateRefusals) {
  auto b = Builder();
  b->Fields()->SetValue("FName", Variant("x"));
  // The filter has no key field.
  auto without_key = Dict({{"FNumber", Variant("A01")}});
  rt::ComError e = RaisedBy([&] { b->ExecUpdate(without_key); });
  // Error number 1 with the text in Source and an empty Description; the filter is not trimmed.
  EXPECT_EQ(e.Number(), 1);
  EXPECT_EQ(e.Source(), GetLocalText("条件关键字不全", "chs"));
  EXPECT_EQ(e.Description(), "");
  EXPECT_EQ(without_key->Count(), 1);  // left as it came

  auto no_row = Dict({{"FItemID", Variant(int32_t{77})}});
  e = RaisedBy([&] { b->ExecUpdate(no_row); });
  // A key with no row is reported with the reference code, without Description or HelpFile.
  EXPECT_EQ(e.Number(), kErrNotReferenced);
  EXPECT_EQ(e.Description(), "");
  EXPECT_EQ(e.HelpFile(), "");

  auto nothing = Builder();
  auto filter = Dict({{"FItemID", Variant(int32_t{1})}});
  // A builder with no values set sends nothing and returns false.
  EXPECT_FALSE(nothing->ExecUpdate(filter));
}

// ---- Delete ------------------------------------------------------------------------

TEST_F(BuilderTest, DeleteByKeyIgnoresTheFiltersOtherFields) {
  auto b = Builder();
  // A key in the filter decides the match; FName's value, which no row has, is ignored.
  auto filter = Dict({{"FItemID", Variant(int32_t{1})}, {"FName", Variant("no such name")}});
  EXPECT_TRUE(b->ExecDelete(filter));
  EXPECT_EQ(Row(1), "none");
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(b->ActiveCommand()->command_text, "DELETE FROM t_TkItem WHERE  FItemID=? ");
}

TEST_F(BuilderTest, DeleteByFilterWithoutKeyMatchesEveryDescribedField) {
  auto b = Builder();
  // Without a key, every described field in the filter goes into WHERE; only row 3 has kind B and
  // unit 1.
  auto filter = Dict({{"FKind", Variant("B")}, {"FUnitID", Variant(int32_t{1})}});
  EXPECT_TRUE(b->ExecDelete(filter));
  EXPECT_EQ(Row(3), "none");
  EXPECT_EQ(Rows(), 2);
  // The filter comes back unchanged, unlike an update's.
  EXPECT_EQ(filter->Count(), 2);

  auto undescribed = Dict({{"FOther", Variant(int32_t{1})}});
  // A filter naming no described field is refused before anything is deleted.
  EXPECT_EQ(RaisedBy([&] { b->ExecDelete(undescribed); }).Number(), rt::kErrInvalidProcCall);
  EXPECT_EQ(Rows(), 2);
}

// ---- Update or insert --------------------------------------------------------------

TEST_F(BuilderTest, UpdateInsertUpdatesAnExistingKeyAndInsertsANewOne) {
  auto b = Builder();
  // Given as text and converted; the stored price becomes 3.
  b->Fields()->SetValue("FPrice", Variant("3"));
  auto existing = Dict({{"FItemID", Variant(int32_t{2})}});
  // Key 2 exists, so this updates and keeps the other stored columns.
  EXPECT_TRUE(b->ExecUpdateInsert(existing));
  EXPECT_EQ(Row(2), "A02|螺母|B|2|2|3");

  auto fresh = Builder();
  PutNewItem(*fresh, 40, "B40");
  auto new_key = Dict({{"FItemID", Variant(int32_t{40})}});
  // Key 40 has no row, so this inserts from Fields; FName is absent and optional, so its default
  // is not used.
  EXPECT_TRUE(fresh->ExecUpdateInsert(new_key));
  EXPECT_EQ(Row(40), "B40|NULL|c|4|2|NULL");  // no value, no default

  auto without_key = Dict({{"FName", Variant("x")}});
  rt::ComError e = RaisedBy([&] { fresh->ExecUpdateInsert(without_key); });
  // Error 2 here, against 1 from ExecUpdate, with the same Source text.
  EXPECT_EQ(e.Number(), 2);
  EXPECT_EQ(e.Source(), GetLocalText("条件关键字不全", "chs"));
}

// ---- Suite tables --------------------------------------------------------------------

TEST_F(BuilderTest, WritesSuiteTablesWithDatesDecimalsAndCompositeKeys) {
  const Variant missing = Variant::Missing();
  CommandBuilder header;
  header.InitClassDataEnv(set_.Dsn());
  // FID and the date come as text and are converted by field type before the insert.
  header.Create("StdCost_EffectRequisition", Dict({{"FID", Variant("501")},
                                                   {"FBillNo", Variant("TX000501")},
                                                   // takes its default, which the list allows
                                                   {"FStatus", Variant::Null()},
                                                   {"FReQustDate", Variant("2024-05-31")}}));
  header.DescribField("FID", 3, 0, true, missing, missing, "", 0, true, "", 1);
  header.DescribField("FBillNo", 202, 50, true, missing, missing, "", 1, false, "", 2);
  header.DescribField("FStatus", 3, 0, false, missing, Variant(int32_t{0}), "0,1", 0, false, "", 5);
  header.DescribField("FReQustDate", 135, 0, false, missing, missing, "", 0, false, "", 3);
  EXPECT_TRUE(header.ExecInsert());
  // After the insert Fields holds the converted date, not the text given.
  EXPECT_EQ(header.Fields()->Value("FReQustDate").Type(), rt::VarType::kDate);
  const Variant stored =
      set_.Value("SELECT FReQustDate FROM StdCost_EffectRequisition WHERE FID = 501");
  // Compared by date serial and by a one-day range, so a stored time part could not break the
  // match.
  EXPECT_EQ(stored.ChangeType(rt::VarType::kDate).ToDateSerial(), rt::DateSerial(2024, 5, 31));
  EXPECT_EQ(set_.Count("StdCost_EffectRequisition WHERE FID = 501 AND "
                       "FReQustDate >= '2024-05-31' AND FReQustDate < '2024-06-01'"),
            1);

  CommandBuilder entry;
  entry.InitClassDataEnv(set_.Dsn());
  entry.Create("StdCost_EffectRequisitionEntry", Dict({}));
  // FID and FIndex both have the key flag set, forming a composite key; FItemID is required but
  // not key.
  entry.DescribField("FID", 3, 0, true, Variant(int32_t{501}), missing, "", 0, true, "", 1);
  entry.DescribField("FIndex", 3, 0, true, Variant(int32_t{1}), missing, "", 0, true, "", 1);
  entry.DescribField("FItemID", 3, 0, true, Variant(int32_t{7}), missing, "", 0, false, "", 1);
  entry.DescribField("FInventoryQty", 131, 23, true, Variant("12.5"), missing, "", 0, false, "", 7);
  entry.DescribField("FCurPrice", 131, 23, false, Variant(3.25), missing, "", 0, false, "", 7);
  EXPECT_TRUE(entry.ExecInsert());
  // Fields keeps its values between inserts, so changing FIndex alone writes a second line.
  entry.Fields()->SetValue("FIndex", Variant(int32_t{2}));
  EXPECT_TRUE(entry.ExecInsert());

  CommandBuilder change;
  change.InitClassDataEnv(set_.Dsn());
  change.Create("StdCost_EffectRequisitionEntry", Dict({{"FCurPrice", Variant("4.5")}}));
  change.DescribField("FID", 3, 0, true, missing, missing, "", 0, true, "", 1);
  change.DescribField("FIndex", 3, 0, true, missing, missing, "", 0, true, "", 1);
  change.DescribField("FCurPrice", 131, 23, false, missing, missing, "", 0, false, "", 7);
  // Both key parts are needed to pick the second line; the first keeps its price 3.25.
  auto second = Dict({{"FID", Variant(int32_t{501})}, {"FIndex", Variant(int32_t{2})}});
  EXPECT_TRUE(change.ExecUpdate(second));
  EXPECT_EQ(set_.Value("SELECT FCurPrice FROM StdCost_EffectRequisitionEntry WHERE FID = 501 "
                        "AND FIndex = 2")
                .ToDouble(),
            4.5);
  EXPECT_EQ(set_.Value("SELECT FCurPrice FROM StdCost_EffectRequisitionEntry WHERE FID = 501 "
                        "AND FIndex = 1")
                .ToDouble(),
            3.25);
  auto first = Dict({{"FID", Variant(int32_t{501})}, {"FIndex", Variant(int32_t{1})}});
  // Deletes by the composite key, leaving one line for FID 501.
  EXPECT_TRUE(change.ExecDelete(first));
  EXPECT_EQ(set_.Count("StdCost_EffectRequisitionEntry WHERE FID = 501"), 1);
}

// An update rewrites every described column from the stored row: a datetime that
// holds milliseconds is written back with them, so the row keeps its value.
TEST_F(BuilderTest, UpdateWritesAStoredDatetimeBackWithItsMilliseconds) {
  set_.Exec(
      "INSERT INTO StdCost_EffectRequisition (FID, FBillNo, FStatus, FReQustDate) VALUES "
      "(502, 'TX000502', 0, '2024-05-31 10:20:30.457')");
  const Variant missing = Variant::Missing();
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  // Only FStatus is given; the date is rewritten from the stored row.
  b.Create("StdCost_EffectRequisition", Dict({{"FStatus", Variant(int32_t{1})}}));
  b.DescribField("FID", 3, 0, true, missing, missing, "", 0, true, "", 1);
  b.DescribField("FBillNo", 202, 50, true, missing, missing, "", 1, false, "", 2);
  b.DescribField("FStatus", 3, 0, false, missing, missing, "0,1", 0, false, "", 5);
  b.DescribField("FReQustDate", 135, 0, false, missing, missing, "", 0, false, "", 3);
  auto key = Dict({{"FID", Variant(int32_t{502})}});
  EXPECT_TRUE(b.ExecUpdate(key));
  EXPECT_EQ(set_.Count("StdCost_EffectRequisition WHERE FID = 502 AND "
                       "FStatus = 1 AND FReQustDate = '2024-05-31 10:20:30.457'"),
            1);
  // Style 121 prints the milliseconds, proving they were written back exactly.
  EXPECT_EQ(set_.Value("SELECT CONVERT(VARCHAR(23), FReQustDate, 121) FROM "
                        "StdCost_EffectRequisition WHERE FID = 502")
                .ToString(),
            "2024-05-31 10:20:30.457");
}

// ---- Connections -------------------------------------------------------------------

TEST_F(BuilderTest, StatementsRunOnTheConnectionTheCallerGives) {
  auto connection = set_.Open();
  CommandBuilder b;
  b.InitClassDataEnv(set_.Dsn());
  // A connection object as Create's third argument makes the builder's statements run on it.
  b.Create("t_TkUnit", Dict({{"FUnitID", Variant(int32_t{5})}, {"FName", Variant("盒")}}),
           Variant(rt::ObjectPtr(connection)));
  b.DescribField("FUnitID", 3, 0, true, Variant::Missing(), Variant::Missing(), "", 0, true);
  b.DescribField("FName", 202, 40, false);
  EXPECT_TRUE(b.ExecInsert());
  EXPECT_EQ(b.ActiveCommand()->ActiveConnection(), connection);

  CommandBuilder by_text;
  by_text.InitClassDataEnv(set_.Dsn());
  // A connection string works too.
  by_text.Create("t_TkUnit", Dict({{"FUnitID", Variant(int32_t{6})}}),
                 Variant(set_.ConnectString()));
  by_text.DescribField("FUnitID", 3, 0, true, Variant::Missing(), Variant::Missing(), "", 0, true);
  EXPECT_TRUE(by_text.ExecInsert());
  EXPECT_EQ(set_.Count("t_TkUnit WHERE FUnitID IN (5, 6)"), 2);
}

// ---- BmIDUsed ----------------------------------------------------------------------

TEST_F(BuilderTest, ChecksSendTheirQueriesAsWritten) {
  auto b = Builder();
  PutNewItem(*b, 9, "A09");
  StatementLog log;
  // The capture shows the order: unique, then reference, then existence.
  b->CheckFields(true, -1);
  // BmIDUsed writes its value inline with its quote doubled and appends the filter verbatim after
  // AND.
  EXPECT_FALSE(b->BmIDUsed("t_TkItem", "FNumber", "O'Brien", "FItemID > 1"));
  std::vector<std::string> selects;
  for (const std::string& text : log.Sent())
    if (text.rfind("SELECT F", 0) == 0) selects.push_back(text);
  EXPECT_EQ(selects, (std::vector<std::string>{
                         "SELECT FNumber FROM t_TkItem WHERE FNumber=?",    // unique value
                         "SELECT FUnitID FROM t_TkUnit WHERE FUnitID=?",    // reference
                         "SELECT FItemID FROM t_TkItem WHERE  FItemID=? ",  // existence
                         "SELECT FNumber FROM t_TkItem WHERE FNumber='O''Brien' AND FItemID > 1",
                     }));
}

TEST_F(BuilderTest, BmIDUsedRefusesACodeInUse) {
  // One code holds a quote and a question mark, so a match must keep both intact.
  set_.Exec(
      "INSERT INTO CB_BmStandard (FID, FNumber, FName) VALUES (1, 'S01', N'标准'), "
      "(2, 'O''Hara?', N'引号')");
  // English, so Source carries that language's text.
  auto b = Builder("en");
  struct Case {
    const char* table;
    const char* value;
    const char* filter;
    bool used;
  };
  // A used code raises 12222 instead of returning true; the filter narrows which rows count, and a
  // value shaped like an injection matches nothing.
  const Case cases[] = {
      {"CB_BmStandard", "S01", "", true},
      {"CB_BmStandard1", "S01", "", true},  // one trailing character is dropped
      {"CB_BmStandard", "S02", "", false},
      {"CB_BmStandard", "O'Hara?", "", true},
      {"CB_BmStandard", "S01", "FID = 2", false},
      {"CB_BmStandard", "S01", "FID = 2 OR FID = 1", true},
      {"t_TkItem", "' OR ''='", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.value + " " + c.filter);
    const char* field = "FNumber";
    if (c.used) {
      rt::ComError e = RaisedBy([&] { b->BmIDUsed(c.table, field, c.value, c.filter); });
      EXPECT_EQ(e.Number(), 12222);
      EXPECT_EQ(e.Source(), GetLocalText("该编码已经被使用，不能修改删除", "en"));
      EXPECT_EQ(e.Description(), "");
    } else {
      EXPECT_FALSE(b->BmIDUsed(c.table, field, c.value, c.filter));
    }
  }
  // Table names that are not plain identifiers are refused before any query; t_TkUnit still has
  // two rows afterwards.
  for (const char* table : {"t_TkItem; DROP TABLE t_TkUnit", "[t_TkItem] --", "", "1x"}) {
    EXPECT_EQ(RaisedBy([&] { b->BmIDUsed(table, "FNumber", "A01", ""); }).Number(),
              rt::kErrInvalidProcCall);
  }
  // The names SQL Server itself allows are taken as they are written.
  for (const char* table : {"dbo.t_TkItem", "[t_TkItem]", "[dbo].t_TkItem"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(RaisedBy([&] { b->BmIDUsed(table, "[FNumber]", "A01", ""); }).Number(), 12222);
  }
  // The field name is checked the same way.
  EXPECT_EQ(RaisedBy([&] { b->BmIDUsed("t_TkItem", "FNumber=FNumber --", "A01", ""); }).Number(),
            rt::kErrInvalidProcCall);
  EXPECT_EQ(set_.Count("t_TkUnit"), 2);
}

// ---- Error reports in every language -------------------------------------------------

struct ReportCase {
  const char* name;
  std::function<void(CommandBuilder&)> act;
  int32_t error;
  std::string description;
  std::string help_file;
};

// Runs the report cases once for each language the instantiation lists.
class BuilderReportTest : public BuilderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuilderReportTest, EachCheckRaisesItsCodeWithTheTextOfTheLanguage) {
  const std::string language = GetParam();
  // The CB_BmErrCode column that holds the expected Source text for the language.
  const char* column = language == "cht"  ? "FDescriptive_CHT"
                       : language == "en" ? "FDescriptive_EN"
                                          : "FDescriptive";
  // Wraps the static PutNewItem so the case lambdas can capture it.
  auto put = [](CommandBuilder& b, int32_t id, const char* number) { PutNewItem(b, id, number); };
  const ReportCase cases[] = {
      {"10000 required",
       [&](CommandBuilder& b) {
         put(b, 60, "B60");
         b.Fields()->Remove("FNumber");
         b.ExecInsert();
       },
       10000, "2", "代码"},
      {"10004 conversion",
       [&](CommandBuilder& b) {
         put(b, 60, "B60");
         b.Fields()->SetValue("FItemID", Variant("sixty"));
         b.ExecInsert();
       },
       10004, "1", "内码 = 'sixty'"},
      {"10005 size",
       [&](CommandBuilder& b) {
         put(b, 60, std::string(31, '9').c_str());
         b.ExecInsert();
       },
       10005, "2", "代码 = '" + std::string(31, '9') + "'"},
      {"10006 unique",
       [&](CommandBuilder& b) {
         put(b, 60, "A01");
         b.ExecInsert();
       },
       10006, "2", "代码 ='A01'"},
      {"10007 key exists",
       [&](CommandBuilder& b) {
         put(b, 1, "B60");
         b.ExecInsert();
       },
       10007, "", ""},
      {"10008 key missing",
       [&](CommandBuilder& b) {
         put(b, 60, "B60");
         // Checking as an existing record while key 60 has no row gives 10008.
         b.CheckFields(false, 0);
       },
       10008, "", ""},
      {"10009 allowed values",
       [&](CommandBuilder& b) {
         put(b, 60, "B60");
         b.Fields()->SetValue("FKind", Variant("Z"));
         b.ExecInsert();
       },
       10009, "4", "类别 ='Z'"},
      {"10010 reference",
       [&](CommandBuilder& b) {
         put(b, 60, "B60");
         b.Fields()->SetValue("FUnitID", Variant(int32_t{8}));
         b.ExecInsert();
       },
       10010, "6", "计量单位 ='8'"},
      {"10010 record to update",
       [&](CommandBuilder& b) {
         b.Fields()->SetValue("FName", Variant("x"));
         auto filter = Dict({{"FItemID", Variant(int32_t{60})}});
         // Updating key 60, which has no row, reports with the same code as a failed reference.
         b.ExecUpdate(filter);
       },
       10010, "", ""},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Builder(language);
    rt::ComError e = RaisedBy([&] { c.act(*b); });
    EXPECT_EQ(e.Number(), c.error);
    // Source must be the language's text for that code as stored in CB_BmErrCode.
    EXPECT_EQ(e.Source(), set_.Value(std::string("SELECT ") + column +
                                      " FROM CB_BmErrCode WHERE FCode = " + std::to_string(c.error))
                              .ToString());
    EXPECT_EQ(e.Description(), c.description);
    EXPECT_EQ(e.HelpFile(), c.help_file);
  }
  // No case wrote a row in any language.
  EXPECT_EQ(Rows(), 3);
}

INSTANTIATE_TEST_SUITE_P(Languages, BuilderReportTest, ::testing::Values("chs", "cht", "en"));

TEST_F(BuilderTest, CodeWithoutARowReportsTheFallbackText) {
  // Removes the text for 10009 so the fallback is used.
  set_.Exec("DELETE FROM CB_BmErrCode WHERE FCode = 10009");
  for (const char* language : {"chs", "en"}) {
    auto b = Builder(language);
    PutNewItem(*b, 70, "B70");
    b->Fields()->SetValue("FKind", Variant("Z"));
    rt::ComError e = RaisedBy([&] { b->ExecInsert(); });
    EXPECT_EQ(e.Number(), 10009);
    // The number stays 10009 while Source falls back to the fallback text in the builder's
    // language.
    EXPECT_EQ(e.Source(), GetLocalText("未知错误类型", language));
  }
}

}  // namespace
}  // namespace r7m::toolkit_test
