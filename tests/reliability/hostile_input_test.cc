// Malformed and hostile input: context strings, dctPara values, table and field
// names, and the program's JSON arguments. Each is refused with a clear raised error
// (or, for text that is only data, stored as it was given) and the account set is
// left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "runtime/host/transaction.h"
#include "src/context/cparse.h"
#include "src/context/data_source.h"
#include "src/period/c_periodic.h"
#include "src/routines/pub_function.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/toolkit/command_builder.h"
#include "tests/reliability/reliability_support.h"

namespace r7m::reliability {
namespace {

using rt::Variant;
using Dict = std::shared_ptr<rt::lumo::Dictionary>;

// ---- Context property strings ------------------------------------------------------

struct DsnCase {
  // Label in the scoped trace of HostileDsnTest, so a failure names the case that produced it.
  const char* name;
  // Builds the sDsn from the account set's connection string.
  std::function<std::string(const std::string& cs)> dsn;
  int32_t number;  // 0: any error
};

// The keys that follow the connection string in most cases; it starts with ';' so it can follow
// the closing brace directly, and MissingConnectString drops that ';' with substr(1) to make it
// the whole text.
std::string Tail() {
  return ";DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=1;LANGUAGE=en";
}

// Each case wraps the sample account set's real connection string, so a text the parser wrongly
// accepted would reach real data and the dump comparison would see the change; number is compared
// with the error the operation raises.
const DsnCase kDsnCases[] = {
    {"DuplicateKeySameCase",
     [](const std::string& cs) { return "ConnectString={" + cs + "}" + Tail() + ";LANGUAGE=chs"; },
     457},
    {"DuplicateKeyOtherCase",
     [](const std::string& cs) { return "ConnectString={" + cs + "}" + Tail() + ";language=chs"; },
     457},
    {"DuplicateConnectString",
     [](const std::string& cs) {
       // The second key differs from the first only in case and points at an in-memory database;
       // the case expects the same number as the duplicate-key cases above.
       return "ConnectString={" + cs + "};connectstring={Provider=SQLite;Data Source=:memory:}" +
              Tail();
     },
     457},
    {"MissingConnectString", [](const std::string&) { return Tail().substr(1); }, 5},
    {"EmptyText", [](const std::string&) { return std::string(); }, 5},
    {"EmptyKeyEndsParsingEarly",
     [](const std::string& cs) { return "=x;ConnectString={" + cs + "}" + Tail(); }, 5},
    {"UnbalancedBraceSwallowsTheRest",
     [](const std::string& cs) { return "LANGUAGE={en;ConnectString={" + cs + "}" + Tail(); }, 457},
    {"UnbalancedBraceBeforeConnectString",
     [](const std::string& cs) { return "UserName={admin;ConnectString={" + cs + "}"; }, 5},
    {"StrayClosingBrace",
     [](const std::string& cs) { return "LANGUAGE=en};ConnectString=" + cs + "}}"; }, 0},
    {"BracesAroundNothing", [](const std::string&) { return "ConnectString={}" + Tail(); }, 0},
    {"UnknownProvider",
     [](const std::string&) { return "ConnectString={Provider=Evil;Data Source=x}" + Tail(); }, 0},
    {"EnormousConnectString",
     [](const std::string& cs) {
       // 1 << 20 is 1,048,576 'x' characters appended inside the braces, so the connection string
       // alone is over a megabyte.
       return "ConnectString={" + cs + std::string(1 << 20, 'x') + "}" + Tail();
     },
     0},
    {"EnormousKey",
     [](const std::string& cs) {
       // Two keys of 2^20 characters each: all 'K', then 'K' followed by 2^20 - 1 'k's, so they
       // differ only in case and the case expects the duplicate-key number.
       return "ConnectString={" + cs + "}" + Tail() + ";" + std::string(1 << 20, 'K') + "=1;K" +
              std::string(1 << 20, 'k').substr(1) + "=2";
     },
     457},
    {"SqlInTheConnectString",
     [](const std::string& cs) {
       // A quote and a statement inside the braces; any nonzero number is accepted, but the dump
       // must not change and no table may be dropped.
       return "ConnectString={" + cs + "';DROP TABLE t_ICItem;--}" + Tail();
     },
     0},
};

struct DsnOperation {
  const char* name;
  // The prefix that the raised error's Source must start with.
  const char* tag;
  std::function<void(const std::string& dsn)> run;
};

// Each entry calls one writing member with the hostile sDsn; its return value is dropped because
// the test reads only the error RaisedBy captures.
const DsnOperation kDsnOperations[] = {
    {"ClosePeriod", "R7MStdCostPublic.CPeriodic.ClosePeriod",
     [](const std::string& dsn) { CPeriodic().ClosePeriod(dsn); }},
    {"SetCurrentPeriod", "CPeriodic.SetCurrentPeriod",
     [](const std::string& dsn) { CPeriodic().SetCurrentPeriod(dsn, 2011, 8, true); }},
    {"StartStdCost", "R7MStdCostPublic.CMStdCostPublic.StartStdCost",
     [](const std::string& dsn) { CMStdCostPublic().StartStdCost(dsn); }},
    {"UpdateICSystemProfile", "R7MStdCostPublic.CMStdCostStart.UpdateICSystemProfile",
     [](const std::string& dsn) { CMStdCostPublic().UpdateICSystemProfile(dsn); }},
};

// Runs every operation against every case: 4 operations times 14 cases gives 56 calls, all on the
// same account set.
TEST(HostileDsnTest, EveryDataOperationRefusesAndChangesNothing) {
  SampleDb db;
  const std::string before = db.Dump();
  // Taken before the loop so that files created beside the account set by broken connection
  // strings can be found afterwards.
  const std::filesystem::path folder = std::filesystem::path(db.Path()).parent_path();
  for (const DsnOperation& op : kDsnOperations) {
    for (const DsnCase& c : kDsnCases) {
      SCOPED_TRACE(std::string(op.name) + " / " + c.name);
      rt::ComError e = RaisedBy([&] { op.run(c.dsn(db.ConnectString())); });
      if (c.number != 0) {
        EXPECT_EQ(e.Number(), c.number) << e.Description();
      }
      // Checked for cases whose number is 0 too, so every case must raise some nonzero error.
      EXPECT_NE(e.Number(), 0);
      EXPECT_FALSE(e.Description().empty());
      // rfind(tag, 0) only looks at position 0, so this is a prefix test: 0 means Source begins
      // with tag.
      EXPECT_EQ(e.Source().rfind(op.tag, 0), 0u) << e.Source();
      const std::string after = db.Dump();
      // ASSERT ends the test at the first change, so later cases never run on an altered account
      // set.
      ASSERT_TRUE(SameContent(after, before));
    }
  }
  // A connection string broken by a stray brace or quote may name another file ("x.db}",
  // "x.db'"); SQLite makes it, and the operation finds no account set there. Clean such
  // files away.
  std::error_code ignored;
  // Stray files are recognised by the sample file's own name followed by '}' or '\''; the
  // error_code overloads keep the clean-up from throwing.
  const std::string own = std::filesystem::path(db.Path()).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(own + "}", 0) == 0 || name.rfind(own + "'", 0) == 0)
      std::filesystem::remove(entry.path(), ignored);
  }
}

// ---- dctPara values ------------------------------------------------------------------

std::shared_ptr<rt::lumo::Vector> AVector() {
  // A one-element list, used as the list-object hostile value.
  auto v = std::make_shared<rt::lumo::Vector>();
  v->Add(Variant(int32_t{1}));
  return v;
}

// Values that no whole-number, date or id-list key may take.
std::vector<std::pair<const char*, Variant>> HostileValues() {
  // Built anew on each call, so every loop gets its own Variants; the NUL case is built with an
  // explicit length so the text after the NUL is kept rather than cut off at it.
  return {
      {"closing parenthesis and OR", Variant("1) OR (1=1")},
      {"statement after a semicolon", Variant("1; DELETE FROM t_ICItem")},
      {"comment", Variant("1 --")},
      {"block comment", Variant("1/*")},
      {"quote", Variant("1'")},
      {"quote and OR", Variant("' OR '1'='1")},
      {"Null", Variant::Null()},
      {"Empty", Variant()},
      {"an object", Variant(rt::ObjectPtr(std::make_shared<rt::lumo::Dictionary>()))},
      {"a list object", Variant(rt::ObjectPtr(AVector()))},
      {"a fraction", Variant(2.5)},
      {"beyond 32 bits", Variant("99999999999999999999999")},
      {"a huge double", Variant(1e300)},
      {"not a number", Variant(std::nan(""))},
      {"full-width digits", Variant("２０１１")},
      {"Chinese text", Variant("二〇一一年")},
      {"NUL inside", Variant(std::string("2011\0; DELETE FROM t_ICItem", 28))},
      {"blank", Variant("   ")},
  };
}

// A complete valid requisition for 2011 period 9; the tests change or remove one key at a time
// from a fresh copy.
std::shared_ptr<rt::lumo::Dictionary> RequestPara() {
  return Para({{"CostTypeID", Variant(int32_t{2})},
               {"CurYear", Variant(int32_t{2011})},
               {"CurPeriod", Variant(int32_t{9})},
               {"InterID", Variant(int32_t{9001})},
               {"ClassTypeID", Variant(int32_t{1010203})},
               {"BillNo", Variant("ER-0901")},
               {"DatBegin", Variant("2011-09-01")},
               {"DatEnd", Variant("2011-09-30")}});
}

// Stock on hand and work in process raised only (InventoryType 2), so that the
// adjustment bills and the checker are spliced too.
std::shared_ptr<rt::lumo::Dictionary> ApplyPara() {
  // InterID 9001 matches the requisition that RequestPara makes, so the apply step finds a
  // requisition to apply.
  return Para({{"CostTypeID", Variant(int32_t{2})},
               {"InventoryType", Variant(int32_t{2})},
               {"InterID", Variant(int32_t{9001})},
               {"YearPeriod", Variant("2011.09")},
               {"CurYear", Variant(int32_t{2011})},
               {"CurPeriod", Variant(int32_t{9})},
               {"DateBegin", Variant("2011-09-01")},
               {"Closed", Variant(int32_t{1})},
               {"InvTypeInterIDs", Variant("1,2")},
               {"UserID", Variant(int32_t{16394})}});
}

struct ParaOperation {
  const char* name;
  // A factory rather than a value, so each hostile case starts from an unchanged dictionary.
  std::function<Dict()> para;
  std::vector<const char*> checked_keys;  // keys whose values are spliced unquoted
  std::function<bool(const std::string& dsn, const Dict& para)> run;
};

// BillNo is left out of the checked keys because it is text;
// TextValuesAreStoredAsGivenAndRunAsNothing covers it.
const ParaOperation kParaOperations[] = {
    {"MakeStdCostEffectRequest",
     RequestPara,
     {"CostTypeID", "CurYear", "CurPeriod", "InterID", "ClassTypeID", "DatBegin", "DatEnd"},
     [](const std::string& dsn, const Dict& para) {
       return CMStdCostPublic().MakeStdCostEffectRequest(dsn, para);
     }},
    {"UpdateEffectRequestData",
     ApplyPara,
     {"CostTypeID", "InterID", "YearPeriod", "CurYear", "CurPeriod", "DateBegin", "InvTypeInterIDs",
      "UserID"},
     [](const std::string& dsn, const Dict& para) {
       return CMStdCostPublic().UpdateEffectRequestData(dsn, para);
     }},
};

// Tries every hostile value on every checked key: 7 keys times 18 values plus 8 keys times 18
// values, less the 2 skipped id-list cases, is 268 calls.
TEST(HostileParaTest, ValuesThatWouldChangeTheSqlAreRefusedBeforeAnythingIsWritten) {
  SampleDb db;
  // The apply step reads the requisition; make one that it can apply.
  ASSERT_TRUE(CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
  // Taken after the requisition exists, so every failed call is compared with a state that already
  // holds it.
  const std::string before = db.Dump();
  int tried = 0;
  for (const ParaOperation& op : kParaOperations) {
    for (const char* key : op.checked_keys) {
      for (const auto& [what, value] : HostileValues()) {
        // An empty or blank id list means no adjustment bills.
        if (std::string(key) == "InvTypeInterIDs" &&
            (std::string(what) == "Empty" || std::string(what) == "blank"))
          continue;
        SCOPED_TRACE(std::string(op.name) + " " + key + " = " + what);
        // A fresh dictionary per case, so only this key carries a hostile value.
        Dict para = op.para();
        para->SetValue(key, value);
        ++tried;
        // Only the raised error counts; a call that returned without raising leaves an error whose
        // number is not expected to pass the next check.
        rt::ComError e = RaisedBy([&] { op.run(db.Dsn(), para); });
        EXPECT_NE(e.Number(), 0);
        EXPECT_FALSE(e.Description().empty());
        const std::string after = db.Dump();
        ASSERT_TRUE(SameContent(after, before));
      }
    }
  }
  // Stored as a property in the test report.
  RecordProperty("values_tried", tried);
}

TEST(HostileParaTest, MissingKeysAreRefusedBeforeAnythingIsWritten) {
  SampleDb db;
  ASSERT_TRUE(CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
  const std::string before = db.Dump();
  for (const ParaOperation& op : kParaOperations) {
    Dict full = op.para();
    // Iterates the full dictionary, removing one key per case from a copy, so each case lacks
    // exactly one key.
    for (const auto& [key, value] : full->Items()) {
      // Optional keys: an absent InventoryType counts as 0, and then neither the
      // adjustment bills nor the checker is read.
      if (key == "InventoryType" || key == "InvTypeInterIDs" || key == "UserID") continue;
      SCOPED_TRACE(std::string(op.name) + " without " + key);
      // Copy leaves full intact for the next key.
      Dict para = full->Copy();
      para->Remove(key);
      // A second requisition under the same id would double the entries; make the
      // request under a new id.
      if (std::string(op.name) == "MakeStdCostEffectRequest" && key != "InterID")
        para->SetValue("InterID", Variant(int32_t{9002}));
      rt::ComError e = RaisedBy([&] { op.run(db.Dsn(), para); });
      EXPECT_NE(e.Number(), 0);
      const std::string after = db.Dump();
      ASSERT_TRUE(SameContent(after, before));
    }
  }
}

// A bill number is text: whatever it holds is stored as given and runs as nothing.
TEST(HostileParaTest, TextValuesAreStoredAsGivenAndRunAsNothing) {
  // Quotes, comments, statement separators, non-ASCII text and a backslash before a quote, each to
  // be stored as a bill number.
  const char* const kTexts[] = {
      "x'; DELETE FROM t_ICItem; --", "1) OR (1=1", "'' OR ''='", "/* */ --", "单据'号 ; 二",
      "\\'; DROP TABLE t_ICItem; --",
  };
  SampleDb db;
  const std::string items = db.Value("SELECT COUNT(*) FROM t_ICItem").ToString();
  // Incremented before use, so the first requisition gets FID 9101 and each text has its own id.
  int32_t id = 9100;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    Dict para = RequestPara();
    para->SetValue("InterID", Variant(++id));
    para->SetValue("BillNo", Variant(text));
    EXPECT_TRUE(CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), para));
    // Reading FBillNo back shows the text was stored exactly as given.
    EXPECT_EQ(
        db.Value("SELECT FBillNo FROM StdCost_EffectRequisition WHERE FID = " + std::to_string(id))
            .ToString(),
        text);
    // An unchanged t_ICItem count shows the DELETE inside the texts never ran.
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM t_ICItem").ToString(), items);
  }
}

// The two members differ on a null dictionary: one returns False, the other raises ComError;
// either way the dump stays the same.
TEST(HostileParaTest, UnsetDictionaryIsAFalseResultAndNothingElse) {
  SampleDb db;
  const std::string before = db.Dump();
  EXPECT_FALSE(CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), nullptr));
  EXPECT_THROW(CMStdCostPublic().UpdateEffectRequestData(db.Dsn(), nullptr), rt::ComError);
  EXPECT_TRUE(SameContent(db.Dump(), before));
}

// ---- Table and field names ------------------------------------------------------------

// Texts that SQL Server would not read as one table name: each ends the name early,
// never closes it, or is no name at all. (A whole name in brackets or quotes is one.)
const char* const kHostileNames[] = {
    "ICMaxNum (FTableName, FMaxNum) VALUES ('x', 1); DELETE FROM t_ICItem; INSERT INTO ICMaxNum",
    "ICMaxNum; DELETE FROM t_ICItem",
    "ICMaxNum --",
    "ICMaxNum/**/",
    "ICMaxNum WHERE 1=1 OR 1",
    "[ICMaxNum] WHERE 1=1 --",
    "[ICMaxNum]]; DELETE FROM t_ICItem --",
    "\"ICMaxNum\"\"; DELETE FROM t_ICItem --",
    "dbo.ICMaxNum; DELETE FROM t_ICItem",
    "ICMaxNum'",
    "1ICMaxNum",
    "",
    "ICMaxNum\n",
    "表",
};

// Each hostile name is tried with each of the four write kinds inside its own host transaction, 14
// names times 4 kinds.
TEST(HostileNameTest, ToolkitRefusesTableNamesThatAreNotNames) {
  SampleDb db;
  const std::string before = db.Dump();
  const Variant missing = Variant::Missing();
  for (const char* table : kHostileNames) {
    SCOPED_TRACE(table);
    auto write = [&](int kind) {
      rt::host::RunTransactional([&] {
        CommandBuilder b;
        b.InitClassDataEnv(db.Dsn());
        b.Create(table, std::make_shared<rt::lumo::Dictionary>());
        b.DescribField("FTableName", 202, 50, true, Variant("t_Hostile"), missing, "", 0, true, "",
                       1);
        b.DescribField("FMaxNum", 3, 0, false, Variant(int32_t{1}), missing, "", 0, false, "", 2);
        // The filter names a row that exists, so if a hostile name slipped through, the update or
        // delete would reach real data.
        DictionaryPtr filter = Para({{"FTableName", Variant("ICStockBill")}});
        if (kind == 0) b.ExecInsert();
        if (kind == 1) b.ExecUpdate(filter);
        if (kind == 2) b.ExecDelete(filter);
        if (kind == 3) b.ExecUpdateInsert(filter);
      });
    };
    // Kind 0 inserts, 1 updates, 2 deletes and 3 updates or inserts, as selected inside write.
    for (int kind = 0; kind < 4; ++kind) {
      rt::ComError e = RaisedBy([&] { write(kind); });
      EXPECT_NE(e.Number(), 0) << "write kind " << kind;
      const std::string after = db.Dump();
      ASSERT_TRUE(SameContent(after, before)) << "write kind " << kind;
    }
  }
}

// The table is the real ICMaxNum, so only the field name is hostile in each case.
TEST(HostileNameTest, ToolkitRefusesFieldNamesThatAreNotNames) {
  SampleDb db;
  const std::string before = db.Dump();
  const Variant missing = Variant::Missing();
  const char* const kFields[] = {
      "FMaxNum = 0 --",      "FMaxNum) VALUES (1); DELETE FROM t_ICItem; --",
      "FMaxNum, FTableName", "[FMaxNum] = 0 --",
      "dbo.FMaxNum",         "FMaxNum'",
  };
  for (const char* field : kFields) {
    SCOPED_TRACE(field);
    rt::ComError e = RaisedBy([&] {
      rt::host::RunTransactional([&] {
        CommandBuilder b;
        b.InitClassDataEnv(db.Dsn());
        // An empty dictionary is passed as the second argument to Create, as in the table-name
        // test.
        b.Create("ICMaxNum", std::make_shared<rt::lumo::Dictionary>());
        b.DescribField("FTableName", 202, 50, true, Variant("t_Hostile"), missing, "", 0, true, "",
                       1);
        b.DescribField(field, 3, 0, false, Variant(int32_t{1}), missing, "", 0, false, "", 2);
        b.ExecInsert();
      });
    });
    EXPECT_NE(e.Number(), 0);
    const std::string after = db.Dump();
    ASSERT_TRUE(SameContent(after, before));
  }
}

// ReserveMaxNum answers a bad name with 0 instead of raising; the check routines must raise.
TEST(HostileNameTest, RoutinesRefuseTableNamesThatAreNotNames) {
  SampleDb db;
  const std::string before = db.Dump();
  // One parsed context and data source serve every check in the loop.
  auto parse = std::make_shared<CParse>();
  parse->ParseString(db.Dsn());
  cDataSource ds;
  ds.SetParseObject(parse);
  for (const char* table : kHostileNames) {
    SCOPED_TRACE(table);
    // A return of 0 means no numbers were reserved for the hostile name.
    EXPECT_EQ(pub_function::ReserveMaxNum(db.ConnectString(), table, 3), 0);
    for (const auto& check : std::vector<std::function<void()>>{
             [&] { pub_function::CheckVoucher(ds, 1, table); },
             [&] { pub_function::CheckCostType(ds, 1, table); },
             [&] { pub_function::CheckCostTypeSpc(ds, 1, table); },
             [&] { pub_function::IsBillPeriodBeforeCurrent(ds, 1, table, "StdCost"); },
             [&] { pub_function::IsBillYearPeriodBeforeCurrent(ds, 1, table); },
         }) {
      rt::ComError e = RaisedBy(check);
      EXPECT_NE(e.Number(), 0);
    }
    const std::string after = db.Dump();
    ASSERT_TRUE(SameContent(after, before));
  }
  // A quote in a table name that does exist nowhere still gives nothing away.
  EXPECT_EQ(pub_function::ReserveMaxNum(db.ConnectString(), "ICStockBill", -5), 0);
  EXPECT_TRUE(SameContent(db.Dump(), before));
}

// ---- The program's JSON arguments ---------------------------------------------------

TEST(HostileProgramArgumentTest, MalformedJsonIsAUsageErrorAndCallsNothing) {
  // One argument may hold at most 128 KiB on Linux.
  const std::string kDeep(100000, '[');
  // 20,000 nested objects: 5 characters each to open, plus "1" and 20,000 closing braces, is
  // 120,001 characters, under the 131,072-byte limit.
  const std::string kDeepObject = [] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "{\"a\":";
    return text + "1" + std::string(20000, '}');
  }();
  // Each text goes as the fourth argument of SetCurrentPeriod, after three valid ones, so only
  // that argument's parsing is tested.
  const std::string cases[] = {
      "{",
      "[1,",
      "'single'",
      "tru",
      "",
      "1e999",
      "\"\\ud800\"",
      "{\"$date\": \"2011-13-45\"}",
      "{\"$date\": 5}",
      "{\"$date\": \"2011-09-01T25:61:61\"}",
      "{\"$empty\": false}",
      "{\"$nothing\": 1}",
      "@dsnx",
      "NaN",
      "[1] [2]",
      std::string("\"a\0b\"", 5),
      "\xff\xfe",
      kDeep,
      kDeepObject,
  };
  SampleDb db;
  const std::string before = db.Dump();
  int tried = 0;
  for (const std::string& arg : cases) {
    SCOPED_TRACE(arg.substr(0, 40));
    ++tried;
    ProgramOutcome o =
        RunProgram({"--db", db.Path(), "--json", "call", "R7MStdCostPublic.CPeriodic",
                    "SetCurrentPeriod", "@dsn", "2011", "8", arg});
    // Exit code 2 marks a usage error, apart from the 1 of a raised error; err is cut to 400
    // characters so the deep cases do not flood the message.
    EXPECT_EQ(o.exit_code, 2) << o.out << o.err.substr(0, 400);
    // No output on stdout shows that no call was made and no result written.
    EXPECT_TRUE(o.out.empty()) << o.out;
    EXPECT_FALSE(o.err.empty());
  }
  EXPECT_TRUE(SameContent(db.Dump(), before));
  RecordProperty("arguments_tried", tried);
}

TEST(HostileProgramArgumentTest, WellFormedButWrongArgumentsRaiseAndChangeNothing) {
  SampleDb db;
  const std::string before = db.Dump();
  // Each call parses as JSON but carries a wrong type, range, value, member or ProgID, so the
  // program gets as far as calling and the call raises.
  const std::vector<std::vector<std::string>> calls = {
      {"R7MStdCostPublic.CPeriodic", "SetCurrentPeriod", "@dsn", "\"2011) OR (1=1\"", "8"},
      {"R7MStdCostPublic.CPeriodic", "SetCurrentPeriod", "@dsn", "99999999999", "8"},
      {"R7MStdCostPublic.CPeriodic", "SetCurrentPeriod", "@dsn", "{\"a\": 1}", "8"},
      {"R7MStdCostPublic.CPeriodic", "SetCurrentPeriod", "@dsn", "null", "8"},
      {"R7MStdCostPublic.CPeriodic", "ClosePeriod", "\"ConnectString=x;connectstring=y\""},
      {"R7MStdCostPublic.CMStdCostPublic", "MakeStdCostEffectRequest", "@dsn",
       "{\"CostTypeID\": \"2; DELETE FROM t_ICItem\", \"CurYear\": 2011, \"CurPeriod\": 9, "
       "\"InterID\": 1, \"ClassTypeID\": 1, \"BillNo\": \"x\", \"DatBegin\": \"2011-09-01\", "
       "\"DatEnd\": \"2011-09-30\"}"},
      {"R7MStdCostPublic.CMStdCostPublic", "UpdateEffectRequestData", "@dsn", "[1, 2]"},
      {"R7MStdCostPublic.CMStdCostPublic", "NoSuchMethod", "@dsn"},
      {"No.Such.ProgID", "Anything"},
  };
  for (const auto& call : calls) {
    // Traced by method name and the first argument after @dsn, when there is one.
    SCOPED_TRACE(call[1] + " " + (call.size() > 3 ? call[3] : std::string()));
    std::vector<std::string> args = {"--db", db.Path(), "--json", "call"};
    args.insert(args.end(), call.begin(), call.end());
    ProgramOutcome o = RunProgram(args);
    EXPECT_EQ(o.exit_code, 1) << o.out << o.err;
    // The raised error comes back on stdout as a JSON error object starting with its number.
    EXPECT_EQ(o.out.rfind("{\"error\": {\"number\": ", 0), 0u) << o.out;
    const std::string after = db.Dump();
    ASSERT_TRUE(SameContent(after, before));
  }
}

}  // namespace
}  // namespace r7m::reliability
