// The program's JSON arguments and output, and its global options.
#include "tools/stdcost/json_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "runtime/lumo/lumo.h"
#include "tools/stdcost/cli_args.h"

namespace stdcost {
namespace {

// One row of the argument table: the text given, the variant type it must parse to, and the JSON
// that VariantToJson writes for it, which need not match the input.
struct ArgCase {
  const char* text;
  rt::VarType type;
  const char* as_json;  // the value written back out
};

TEST(JsonArgumentTest, EachFormBecomesItsVariant) {
  // -2147483648 is the smallest Long, and one past the Long range becomes a Double.
  // 18446744073709551615 is written with 15 significant digits as 1.84467440737096E+19. 3.0 and
  // 1e3 stay Doubles but are written without a fraction or exponent. $empty and $nothing both
  // write back as null, although $nothing is an Object, while $missing comes back as written.
  const ArgCase cases[] = {
      {"null", rt::VarType::kNull, "null"},
      {"true", rt::VarType::kBoolean, "true"},
      {"false", rt::VarType::kBoolean, "false"},
      {"2011", rt::VarType::kLong, "2011"},
      {"-2147483648", rt::VarType::kLong, "-2147483648"},
      {"2147483648", rt::VarType::kDouble, "2147483648"},
      {"-3000000000", rt::VarType::kDouble, "-3000000000"},
      {"18446744073709551615", rt::VarType::kDouble, "1.84467440737096E+19"},
      {"2.5", rt::VarType::kDouble, "2.5"},
      {"3.0", rt::VarType::kDouble, "3"},
      {"1e3", rt::VarType::kDouble, "1000"},
      {"\"StdCost\"", rt::VarType::kString, "\"StdCost\""},
      {"\"标准成本\"", rt::VarType::kString, "\"标准成本\""},
      {"[1, \"a\", [null]]", rt::VarType::kObject, "[1, \"a\", [null]]"},
      {"{\"FYear\": 2011, \"fperiod\": 3, \"Name\": {\"$date\": \"2011-03-31\"}}",
       rt::VarType::kObject,
       "{\"FYear\": 2011, \"fperiod\": 3, \"Name\": {\"$date\": \"2011-03-31\"}}"},
      {"{\"$date\": \"2011-03-31\"}", rt::VarType::kDate, "{\"$date\": \"2011-03-31\"}"},
      {"{\"$date\": \"2011-03-31T08:30:05\"}", rt::VarType::kDate,
       "{\"$date\": \"2011-03-31T08:30:05\"}"},
      {"{\"$empty\": true}", rt::VarType::kEmpty, "null"},
      {"{\"$nothing\": true}", rt::VarType::kObject, "null"},
      {"{\"$missing\": true}", rt::VarType::kError, "{\"$missing\": true}"},
      {"{}", rt::VarType::kObject, "{}"},
  };
  for (const ArgCase& c : cases) {
    // std::nullopt is no context text; the @dsn cases below show what it changes.
    rt::Variant v = ArgumentFromText(c.text, std::nullopt);
    EXPECT_EQ(v.Type(), c.type) << c.text;
    EXPECT_EQ(VariantToJson(v), c.as_json) << c.text;
  }
  rt::Variant dict = ArgumentFromText("{\"FYear\": 2011}", std::nullopt);
  auto d = std::dynamic_pointer_cast<rt::lumo::Dictionary>(dict.ToObject());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Value("fyear").ToLong(), 2011) << "Dictionary keys ignore letter case";
  EXPECT_TRUE(ArgumentFromText("{\"$missing\": true}", std::nullopt).IsMissing());
  // $nothing gives an Object variant that holds no object.
  EXPECT_EQ(ArgumentFromText("{\"$nothing\": true}", std::nullopt).ToObject(), nullptr);
}

TEST(JsonArgumentTest, TheContextWordAndRefusals) {
  // A bare @dsn becomes the context text, or an empty string when there is none; quoted, it is an
  // ordinary string.
  EXPECT_EQ(ArgumentFromText("@dsn", std::string("LANGUAGE=en")).ToString(), "LANGUAGE=en");
  EXPECT_EQ(ArgumentFromText("@dsn", std::nullopt).ToString(), "");
  EXPECT_EQ(ArgumentFromText("\"@dsn\"", std::string("x")).ToString(), "@dsn")
      << "only the bare word stands for the context";
  // Each is refused with UsageError: a bare word, broken JSON, an empty text, single quotes, a
  // $date that is impossible, badly formed or not a string, and $empty or $missing with anything
  // but true.
  for (const char* bad : {"abc", "{bad", "", "'single'", "[1,", "{\"$date\": \"2011-02-30\"}",
                          "{\"$date\": \"31/03/2011\"}", "{\"$date\": 5}", "{\"$empty\": false}",
                          "{\"$missing\": 1}"}) {
    EXPECT_THROW(ArgumentFromText(bad, std::nullopt), UsageError) << bad;
  }
}

TEST(JsonOutputTest, ExactNumbersEscapedTextsAndErrors) {
  // The Decimal keeps all its digits. Currency(-15000) is written -1.5, so its raw value counts
  // ten-thousandths. 0.1 + 0.2, which is not exactly 0.3 as a double, is written 0.3.
  EXPECT_EQ(VariantToJson(rt::Variant(*rt::Decimal::Parse("1234567890123.4567"))),
            "1234567890123.4567");
  EXPECT_EQ(VariantToJson(rt::Variant::Currency(-15000)), "-1.5");
  EXPECT_EQ(VariantToJson(rt::Variant(0.1 + 0.2)), "0.3");
  EXPECT_EQ(VariantToJson(rt::Variant("a\"b\\c\r\n")), "\"a\\\"b\\\\c\\r\\n\"");
  EXPECT_EQ(VariantToJson(rt::Variant(rt::VariantArray{rt::Variant(int16_t{1}), rt::Variant()})),
            "[1, null]");
  // An object that is neither a dictionary nor an array is written as a $object marker holding its
  // class name.
  EXPECT_EQ(VariantToJson(rt::Variant(rt::ObjectPtr(std::make_shared<rt::lumo::TextBuilder>()))),
            "{\"$object\": \"TextBuilder\"}");
  rt::Variant args[] = {rt::Variant("x"), rt::Variant(int32_t{5})};
  // The byref array holds each argument's value after the call, in argument order.
  EXPECT_EQ(CallResultToJson(rt::Variant(true), args), "{\"result\": true, \"byref\": [\"x\", 5]}");
  // The CR LF inside the source comes out escaped, and the five fields are written in this order.
  EXPECT_EQ(ErrorToJson(rt::ComError(457, "Op\r\nR7MStdCostPublic.CParse", "dup", "h.chm", 3)),
            "{\"error\": {\"number\": 457, \"source\": \"Op\\r\\nR7MStdCostPublic.CParse\", "
            "\"description\": \"dup\", \"helpFile\": \"h.chm\", \"helpContext\": 3}}");

  // A dictionary that holds itself is written to a bounded depth.
  auto loop = std::make_shared<rt::lumo::Dictionary>();
  // The dictionary holds itself, so writing it would recurse without end; the check only asks that
  // a $object marker cuts the recursion off somewhere.
  loop->SetValue("self", rt::Variant(rt::ObjectPtr(loop)));
  EXPECT_NE(VariantToJson(rt::Variant(rt::ObjectPtr(loop))).find("$object"), std::string::npos);
  // Clearing the self-reference breaks the shared_ptr cycle so that the dictionary is freed when
  // the test ends.
  loop->SetValue("self", rt::Variant());
}

// Decimals keep every digit at their scale through the JSON library, however the
// document nests them; a text that merely looks like the number's wrapping stays text.
TEST(JsonOutputTest, DecimalsKeepTheirDigitsThroughTheJsonLibrary) {
  // DecimalJson writes at the scale it is given: 99814.23 at 10 gains trailing zeros, and -0.104
  // at 2 becomes -0.10. A Decimal passed through VariantJson comes out as 1.5, without its stored
  // trailing zero. NumberJson takes its digits as text.
  nlohmann::ordered_json doc = {
      {"qty", DecimalJson(*rt::Decimal::Parse("123456.1234567891"), 10)},
      {"price", DecimalJson(*rt::Decimal::Parse("99814.23"), 10)},
      {"list", {DecimalJson(*rt::Decimal::Parse("-0.104"), 2), NumberJson("7")}},
      {"text", "\x01#not a number"},
      {"row", VariantJson(rt::Variant(*rt::Decimal::Parse("1.50")))}};
  const std::string text = DumpJson(doc);
  EXPECT_EQ(text,
            "{\"qty\": 123456.1234567891, \"price\": 99814.2300000000, \"list\": [-0.10, 7], "
            "\"text\": \"\\u0001#not a number\", \"row\": 1.5}");
  // Parsing the output back with the library shows that it is valid JSON and that the control byte
  // survives as text.
  const nlohmann::json back = nlohmann::json::parse(text);
  EXPECT_EQ(back.at("text"), "\x01#not a number");
  EXPECT_EQ(back.at("list").at(1), 7);
  // Separators inside texts are left as they are.
  EXPECT_EQ(DumpJson(nlohmann::ordered_json{{"a,b", "c:d"}}), "{\"a,b\": \"c:d\"}");
}

// Builds argv with the program name first, as main receives it; the pointers point into `words`,
// which is held by value until ParseCommandLine returns.
CommandLine Parse(std::vector<std::string> words) {
  std::vector<char*> argv = {const_cast<char*>("stdcost")};
  for (auto& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Global options stand before or after the command; a word after "--" and any word
// that is not exactly a global option belong to the command as they are.
TEST(CommandLineTest, GlobalOptionsThenTheCommandWithItsArgumentsUntouched) {
  // Trace: --db takes the next word, and --lang uses the = form. After the command, -5 is not a
  // global option and stays an argument. The first --json is taken as the global option, and the
  // --json after "--" stays an argument.
  CommandLine line =
      Parse({"--db", "acct.db", "--lang=en", "call", "P", "M", "-5", "--json", "--", "--json"});
  EXPECT_EQ(*line.options.db, "acct.db");
  EXPECT_EQ(line.options.lang, "en");
  EXPECT_TRUE(line.options.json);
  EXPECT_EQ(line.command, "call");
  EXPECT_EQ(line.args, (std::vector<std::string>{"P", "M", "-5", "--json"}));
  // The context built from --db and --lang is a SQLite connection string for the file with the
  // library's own version, then the language, then fixed user and account fields.
  EXPECT_EQ(*ContextString(line.options),
            std::string("ConnectString={Provider=SQLite;Data Source=acct.db};DBMS Name=SQLite;"
                        "DBMS Version=") +
                sqlite3_libversion() + ";LANGUAGE=en;UserName=admin;UserID=16394;AcctType=GY");

  // --dsn is used as the context text itself; without --db or --dsn there is no context, and the
  // language defaults to chs.
  CommandLine dsn = Parse({"--dsn=LANGUAGE=cht", "sql", "select 1"});
  EXPECT_EQ(*ContextString(dsn.options), "LANGUAGE=cht");
  EXPECT_FALSE(ContextString(Parse({"call"}).options).has_value());
  EXPECT_EQ(Parse({"--db", "a.db", "x"}).options.lang, "chs");

  // Refused here: --dsn together with --db, fr as a language, --db with no value, an unknown
  // option, and a file name holding a brace.
  const std::vector<std::vector<std::string>> refused = {{"--dsn", "x", "--db", "y", "call"},
                                                         {"--db", "a.db", "--lang", "fr", "call"},
                                                         {"--db"},
                                                         {"--bogus", "call"},
                                                         {"--db", "a}b.db", "call"}};
  // Options after the command in either form, and --no-changes, which writing
  // commands take before or after it.
  CommandLine after = Parse({"profile", "A", "--lang=cht", "B", "--db=a.db", "--no-changes"});
  // The --lang=cht and --db=a.db forms after the command are taken out of the arguments, and A and
  // B keep their order.
  EXPECT_EQ(after.command, "profile");
  EXPECT_EQ(after.args, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(after.options.lang, "cht");
  EXPECT_EQ(*after.options.db, "a.db");
  EXPECT_TRUE(after.options.no_changes);
  EXPECT_TRUE(Parse({"--no-changes", "close-period"}).options.no_changes);
  EXPECT_TRUE(Parse({"--version"}).options.version);
  EXPECT_TRUE(Parse({"-h"}).options.help);
  // --dry-run, --help and --version after the command are the command's own words.
  EXPECT_EQ(Parse({"sql", "x", "--dry-run", "--help"}).args,
            (std::vector<std::string>{"x", "--dry-run", "--help"}));
  // The refusal message names the nearest known option.
  try {
    Parse({"--jsno", "call"});
    ADD_FAILURE() << "a mistyped option must be refused";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("did you mean --json?"), std::string::npos) << e.what();
  }

  // Refused by the parser: a value given to --json, --db given a second time after the command,
  // and --json together with --csv.
  const std::vector<std::vector<std::string>> more_refused = {
      {"--json=1", "call"}, {"--db", "a.db", "call", "--db", "b.db"}, {"--json", "--csv", "x"}};
  for (const auto& words : more_refused) {
    EXPECT_THROW(Parse(words), UsageError) << words[0] << " " << words.back();
  }
  for (const auto& words : refused) {
    // Parsing and building the context string run in one block, so a UsageError from either one
    // counts.
    EXPECT_THROW(
        {
          CommandLine l = Parse(words);
          ContextString(l.options);
        },
        UsageError)
        << words[0];
  }
}

}  // namespace
}  // namespace stdcost
