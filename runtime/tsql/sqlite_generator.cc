// The SQLite generator. SQLite lacks several T-SQL meanings; they come from the
// provider's own functions and collation (see data/sqlite/functions.h):
//  - text compares with COLLATE TSQL (case and trailing blanks ignored): every text
//    column is declared with it, and a comparison whose left side is not a column
//    gets it explicitly;
//  - DECIMAL/NUMERIC/MONEY columns are declared "DECIMAL TEXT(p,s) COLLATE TSQL_DECIMAL":
//    they hold the decimal's text, every digit of it, and compare, sort, group and index
//    by value; arithmetic that may meet a decimal goes through tsql_add/sub/mul/div/mod
//    and SUM/AVG through tsql_sum/tsql_avg, which compute on exact decimals (a result
//    of up to 15 significant digits is a real, longer ones the decimal's text), and a
//    comparison of a number with a value of unknown type through tsql_compare;
//  - dates are one canonical text 'YYYY-MM-DD HH:MM:SS' ('.fff' after it when there are
//    milliseconds); date literals are written in it, and date columns are declared
//    "DATETIME COLLATE TSQL_DATETIME", which compares the other ISO forms another
//    client may write by the dates they stand for (data/sqlite/date_collation.h);
//  - ROUND, LIKE are overridden; CAST/CONVERT, GETDATE, DATEADD, AVG of whole
//    numbers... are tsql_ functions;
//  - a column refuses what SQL Server would not convert to its type (checks made with
//    the table: tsql_num_, tsql_int_, tsql_whole_, tsql_dec_, tsql_date_, tsql_len_), an
//    identity column an explicit value, and a CHAR(n) column is padded (triggers).
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "runtime/com/error.h"
#include "runtime/tsql/generator_core.h"
#include "runtime/tsql/values.h"

namespace rt::tsql {
namespace {

using core::IsNumberText;
using core::IsPlainLiteral;
using core::QuoteString;
using core::TempMark;
using core::Unsupported;

bool IsPlainSqliteName(std::string_view s) {
  if (s.empty()) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The literal of a number written as text ("010" -> 10).
std::string SqliteNumberLiteral(std::string_view s) {
  std::string t;
  for (char c : s)
    if (c != ' ' && c != '\t') t += c;
  bool whole = t.find_first_of(".eE") == std::string::npos;
  if (whole) {
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    while (i + 1 < t.size() && t[i] == '0') t.erase(i, 1);
    if (t[0] == '+') t.erase(0, 1);
    return t;
  }
  return t[0] == '+' ? t.substr(1) : t;
}

class SqliteGenerator : public CoreGenerator {
 public:
  const char* EngineName() const override { return "SQLite"; }
  SqlText CreateTable(const Name& target, const std::vector<OutputColumn>& columns) override;

  std::string LoadProcedureSql() const override {
    return "SELECT body FROM tsql_procedures WHERE name = ?1";
  }
  std::string SaveProcedureSql() const override {
    return "INSERT OR REPLACE INTO tsql_procedures(name, params, body) VALUES (?1, ?2, ?3)";
  }
  std::string DropProcedureSql() const override {
    return "DELETE FROM tsql_procedures WHERE name = ?1";
  }
  std::vector<std::string> BeginTransactionSql() const override { return {"SAVEPOINT tsql_tran"}; }
  std::vector<std::string> CommitTransactionSql() const override { return {"RELEASE tsql_tran"}; }
  std::vector<std::string> RollbackTransactionSql() const override {
    return {"ROLLBACK TO tsql_tran", "RELEASE tsql_tran"};
  }

 protected:
  // ---- names -----------------------------------------------------------------------

  std::string Ident(std::string_view name) const override {
    if (IsPlainSqliteName(name) &&
        !sqlite3_keyword_check(name.data(), static_cast<int>(name.size()))) {
      return std::string(name);
    }
    std::string out = "\"";
    for (char c : name) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
    return out;
  }

  bool TempName(const Name& name, std::string* bare) const override {
    if (!core::IsTempNameAsWritten(name, bare)) return false;
    if (bare->find_first_of("'\"\x01\x02") != std::string::npos) Unsupported(name.back());
    return true;
  }

  std::string TableName(const Name& name, SqlText* text) override {
    std::string bare;
    if (TempName(name, &bare)) {
      text->has_temp = true;
      return "temp.\"" + TempMark(bare) + "\"";
    }
    return Ident(name.back());
  }

  std::string Qualifier(const Name& qualifier, SqlText* text) override {
    std::string bare;
    if (TempName(qualifier, &bare)) {
      text->has_temp = true;
      return "\"" + TempMark(bare) + "\"";
    }
    return Ident(qualifier.back());
  }

  char MarkerPrefix() const override { return '?'; }
  const char* RowIdName() const override { return "rowid"; }

  // The table an INSERT or UPDATE writes, as a string literal for tsql_store.
  std::string StoreTableLiteral(const Name& name, SqlText* text) override {
    std::string bare;
    if (TempName(name, &bare)) {
      text->has_temp = true;
      return QuoteString(TempMark(bare));
    }
    return QuoteString(name.back());
  }

  // A value written into a column: rounded to a decimal column's scale as SQL Server
  // converts on assignment. Literals are written as they are (a long batch's inserts
  // of literals share one prepared statement; a query's literals are not spared), and
  // so are whole numbers. The call is a store site: the interpreter leaves it out
  // where the column's declared type makes it idle (StoreIdle).
  // The target column of a store site.
  struct SiteTarget {
    const Name* table;
    const std::string* column;  // null: by position
    size_t position;
  };

  std::string Stored(const Expr& value, std::string sql, const std::string& table,
                     const std::string& column, const SiteTarget& target, Out& o,
                     bool literal_as_is = true) {
    if (literal_as_is && IsPlainLiteral(value)) return sql;
    SqlType t = ST(value, *o.vars);
    if (t.IsWhole() || t.kind == TypeKind::kText || t.kind == TypeKind::kDateTime ||
        t.kind == TypeKind::kBinary)
      return sql;
    StoreSite site = SiteOf(target);
    site.value = t;
    Name source;
    if (ColumnSource(value, o, &source)) {
      std::string bare;
      if (TempName(source, &bare)) {
        site.source_table = bare;
        site.source_temp = true;
      } else {
        site.source_table = source.back();
      }
      site.source_column = value.parts.back();
    }
    return StoreCall(sql, table, column, std::move(site), o);
  }

  std::string StoreCall(const std::string& sql, const std::string& table,
                        const std::string& column, StoreSite site, Out& o) {
    o.text->stores.push_back(std::move(site));
    std::string s(1, kStoreOpen);
    s += "tsql_store(";
    s += kStoreValue;
    s += sql;
    s += kStoreTail;
    s += ", " + table + ", " + column + ")";
    s += kStoreClose;
    return s;
  }

  StoreSite SiteOf(const SiteTarget& target) const {
    StoreSite site;
    std::string bare;
    if (target.table == nullptr || target.table->empty()) {
      // No table to look at: the call stays.
    } else if (TempName(*target.table, &bare)) {
      site.table = bare;
      site.temp = true;
    } else {
      site.table = target.table->back();
    }
    if (target.column) {
      site.column = *target.column;
    } else {
      site.position = static_cast<int>(target.position);
    }
    return site;
  }

  static SiteTarget SiteTargetOf(const StoreTarget& store, size_t i) {
    const std::string* column =
        store.columns && i < store.columns->size() ? &(*store.columns)[i] : nullptr;
    return SiteTarget{store.name, column, i};
  }

 public:
  // What tsql_store does by the target column's type (data/sqlite/functions.cc; the two
  // change together): a DECIMAL, NUMERIC, MONEY or SMALLMONEY column takes the value
  // rounded to its scale and checked against its precision, which changes neither a
  // whole number nor a column's own value that the target's scale and precision hold (a
  // narrower decimal, money into money); a whole-number column is left the call unless
  // the value is a whole-number column's; other columns take the value as it is.
  bool StoreIdle(const SqlType& column, const SqlType& value,
                 bool value_is_column) const override {
    if (column.IsWhole()) return value_is_column && value.IsWhole();
    if (column.kind != TypeKind::kDecimal && column.kind != TypeKind::kMoney) return true;
    if (!value_is_column) return false;
    if (value.IsWhole()) return true;
    if (column.kind == TypeKind::kMoney) return value.kind == TypeKind::kMoney;
    if (value.kind != TypeKind::kDecimal) return false;
    // An undeclared precision: the store function allows the most there is.
    const int p = column.precision > 0 ? column.precision : 38;
    const int vp = value.precision > 0 ? value.precision : 38;
    return value.scale <= column.scale && vp - value.scale <= p - column.scale;
  }

 protected:
  // ---- expressions --------------------------------------------------------------

  // A number literal. One of more than 15 significant digits with a point is written as
  // its text: SQLite would read it as a double and lose digits, while the decimal
  // functions, decimal columns and their collation read the text exactly.
  std::string NumberSql(const std::string& text, bool negative) override {
    const char* sign = negative ? "-" : "";
    size_t dot = text.find('.');
    if (dot != std::string::npos && text.find_first_of("eE") == std::string::npos) {
      std::string whole = text.substr(0, dot), fraction = text.substr(dot + 1);
      whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
      fraction.erase(fraction.find_last_not_of('0') + 1);
      if (whole.empty())
        fraction.erase(0, std::min(fraction.find_first_not_of('0'), fraction.size()));
      size_t digits = whole.size() + fraction.size();
      if (digits > 15) return QuoteString(sign + text);
    }
    return sign + text;
  }

  std::string StringSql(const Expr& e) override {
    if (LooksLikeDateLiteral(e.text)) return QuoteString(*CanonicalDate(e.text));
    // The bytes that mark "#" tables and store calls in a generated text are written as
    // char(n), so that no literal holds a mark.
    if (e.text.find_first_of("\x01\x02\x03\x04\x05\x06") == std::string::npos)
      return QuoteString(e.text);
    std::string s = "(''";
    size_t from = 0;
    for (size_t at = e.text.find_first_of("\x01\x02\x03\x04\x05\x06"); at != std::string::npos;
         at = e.text.find_first_of("\x01\x02\x03\x04\x05\x06", from)) {
      if (at > from) s += " || " + QuoteString(e.text.substr(from, at - from));
      s += " || char(" + std::to_string(static_cast<int>(e.text[at])) + ")";
      from = at + 1;
    }
    if (from < e.text.size()) s += " || " + QuoteString(e.text.substr(from));
    return s + ")";
  }

  std::string UnarySql(const Expr& e, Out& o) override {
    const Expr& x = *e.args[0];
    if (x.kind == ExprKind::kNumber) return NumberSql(x.text, e.text == "-");
    SqlType t = ST(x, *o.vars);
    if (e.text == "-" && !t.IsWhole() && !IsFloat(t) && t.kind != TypeKind::kText)
      return "tsql_sub(0, " + E(x, o) + ")";
    return e.text + E(x, o);
  }

  std::string SystemVariableSql(const std::string& n) override {
    if (n == "@@identity") return "last_insert_rowid()";
    if (n == "@@version") return "('SQLite ' || sqlite_version())";
    if (n == "@@spid") return "1";
    return {};
  }

  std::string CurrentTimestampSql() override { return "tsql_getdate()"; }

  // The left side of a comparison: an operand that is not a column compares with
  // the TSQL collation (columns carry it already, and an explicit collation on a
  // numeric column would keep SQLite from using its index).
  std::string Collated(const Expr& e, Out& o) {
    std::string s = E(e, o);
    if (e.kind == ExprKind::kColumn || e.kind == ExprKind::kNull) return s;
    SqlType t = ST(e, *o.vars);
    if (t.IsNumeric() || t.kind == TypeKind::kDateTime) return s;
    return "(" + s + ") COLLATE TSQL";
  }

  std::string CompareLeft(const Expr& e, const Expr* other, Out& o) override {
    (void)other;
    return Collated(e, o);
  }

  // A comparison operand: a text literal that reads as a number compares as that
  // number against a numeric operand, as SQL Server converts it.
  std::string CompareRight(const Expr& e, const Expr& other, Out& o) override {
    if (e.kind == ExprKind::kString && IsNumberText(e.text) && other.kind != ExprKind::kColumn &&
        ST(other, *o.vars).IsNumeric()) {
      return SqliteNumberLiteral(e.text);
    }
    return E(e, o);
  }

  // A comparison operand that SQLite compares by its column's affinity and collation:
  // a decimal column converts the other side to text and orders by value.
  static bool IsPlainColumn(const Expr& e) {
    if (e.kind == ExprKind::kNull) return true;
    return e.kind == ExprKind::kColumn &&
           !(e.parts.size() == 1 && SameText(e.parts[0], "CURRENT_TIMESTAMP"));
  }

  // Whether a comparison of these operands must go through tsql_compare: neither is a
  // column that would give it its affinity, and one may hold a decimal (a real, or a
  // decimal's text, which SQLite alone would order after every number).
  bool NeedsCompare(const Expr& a, const Expr& b, const SqlType& ta, const SqlType& tb) {
    if (IsPlainColumn(a) || IsPlainColumn(b)) return false;
    for (const SqlType* t : {&ta, &tb})
      if (t->kind == TypeKind::kText || t->kind == TypeKind::kDateTime) return false;
    return MayBeDecimal(ta) || MayBeDecimal(tb);
  }

  std::string BetweenSql(const Expr& e, Out& o) override {
    const Expr& x = *e.args[0];
    SqlType tx = ST(x, *o.vars);
    if (NeedsCompare(x, *e.args[1], tx, ST(*e.args[1], *o.vars)) ||
        NeedsCompare(x, *e.args[2], tx, ST(*e.args[2], *o.vars))) {
      std::string v = E(x, o);
      return std::string(e.negated ? "NOT " : "") + "(tsql_compare(" + v + ", " +
             E(*e.args[1], o) + ") >= 0 AND tsql_compare(" + v + ", " + E(*e.args[2], o) +
             ") <= 0)";
    }
    return CoreGenerator::BetweenSql(e, o);
  }

  // Whether `e` is a column of one of the statement's derived tables (alias.column).
  static bool IsDerivedColumn(const Expr& e, const Out& o) {
    return e.kind == ExprKind::kColumn && e.parts.size() >= 2 &&
           o.derived.count(Lower(e.parts[e.parts.size() - 2])) > 0;
  }

  std::string ComparisonSql(const Expr& a, const std::string& op, const Expr& b,
                            Out& o) override {
    // SQLite compares by the collation of the left operand's column, and a derived
    // table's column has none of its own (a sum of decimals would compare with a
    // decimal column as text, "15513628.6" < "8315387.3"): a table's column goes left,
    // so that its affinity and collation decide.
    if (IsDerivedColumn(a, o) && IsPlainColumn(b) && b.kind == ExprKind::kColumn &&
        !IsDerivedColumn(b, o)) {
      static const std::map<std::string, std::string> kMirror = {
          {"=", "="},   {"<>", "<>"}, {"!=", "!="}, {"<", ">"},   {">", "<"},
          {"<=", ">="}, {">=", "<="}, {"!<", "!>"}, {"!>", "!<"}};
      auto mirrored = kMirror.find(op);
      if (mirrored != kMirror.end()) return ComparisonSql(b, mirrored->second, a, o);
    }
    SqlType ta = ST(a, *o.vars), tb = ST(b, *o.vars);
    // Data type precedence: a text expression (a literal is read by the translation
    // already) against a datetime compares as a datetime, against a number as a number.
    bool text_a = ta.kind == TypeKind::kText && a.kind != ExprKind::kString;
    bool text_b = tb.kind == TypeKind::kText && b.kind != ExprKind::kString;
    if ((text_a && tb.kind == TypeKind::kDateTime) || (text_b && ta.kind == TypeKind::kDateTime)) {
      std::string x = E(a, o), y = E(b, o);
      if (text_a) x = "tsql_datetime(" + x + ")";
      if (text_b) y = "tsql_datetime(" + y + ")";
      return x + " " + op + " " + y;
    }
    if ((text_a && tb.IsNumeric()) || (text_b && ta.IsNumeric())) {
      std::string x = E(a, o), y = E(b, o);
      if (text_a) x = "tsql_num(" + x + ")";
      if (text_b) y = "tsql_num(" + y + ")";
      return "tsql_compare(" + x + ", " + y + ") " + op + " 0";
    }
    if (NeedsCompare(a, b, ta, tb))
      return "tsql_compare(" + E(a, o) + ", " + E(b, o) + ") " + op + " 0";
    std::string left;
    if (a.kind == ExprKind::kString && IsNumberText(a.text) && b.kind != ExprKind::kColumn &&
        tb.IsNumeric()) {
      left = SqliteNumberLiteral(a.text);
    } else if (b.kind == ExprKind::kColumn && IsPlainColumn(b) && MayBeDecimal(ta)) {
      // The column's own affinity and collation decide (a decimal column's by value).
      left = E(a, o);
    } else {
      left = Collated(a, o);
    }
    return left + " " + op + " " + CompareRight(b, a, o);
  }

  std::string ArithmeticSql(const Expr& e, Out& o) override {
    const std::string& op = e.text;
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") {
      SqlType ta = ST(a, *o.vars), tb = ST(b, *o.vars);
      if (op == "+") {
        if (ta.kind == TypeKind::kText && tb.kind == TypeKind::kText)
          return E(a, o) + " || " + E(b, o);
        if (ta.kind == TypeKind::kDateTime || tb.kind == TypeKind::kDateTime) {
          bool date_first = ta.kind == TypeKind::kDateTime;
          return AddDaysSql(date_first ? a : b, date_first ? b : a, date_first ? tb : ta, false, o);
        }
      }
      if (op == "-" && ta.kind == TypeKind::kDateTime && tb.IsNumeric())
        return AddDaysSql(a, b, tb, true, o);
      // A text against a whole number is converted to a whole number (refused unless
      // it is one, 245), as int outranks the text types.
      if (ta.kind == TypeKind::kText && tb.IsWhole())
        return ArithmeticOf(op, "tsql_int(" + E(a, o) + ")", E(b, o), b);
      if (tb.kind == TypeKind::kText && ta.IsWhole())
        return ArithmeticOf(op, E(a, o), "tsql_int(" + E(b, o) + ")", b);
      // Whole numbers and floats keep SQLite's own arithmetic; a divisor that may be
      // zero is checked, as SQLite's division would give NULL.
      if ((ta.IsWhole() && tb.IsWhole()) ||
          ((IsFloat(ta) || IsFloat(tb)) && ta.IsNumeric() && tb.IsNumeric())) {
        return ArithmeticOf(op, E(a, o), E(b, o), b);
      }
      // A "+" that may join texts decides by the values.
      if (op == "+" && (ta.kind == TypeKind::kText || tb.kind == TypeKind::kText ||
                        (ta.kind == TypeKind::kUnknown && tb.kind == TypeKind::kUnknown)))
        return "tsql_add(" + E(a, o) + ", " + E(b, o) + ")";
      static const std::map<std::string, const char*> kNames = {{"+", "tsql_plus"},
                                                                {"-", "tsql_sub"},
                                                                {"*", "tsql_mul"},
                                                                {"/", "tsql_div"},
                                                                {"%", "tsql_mod"}};
      std::string sql =
          std::string(kNames.at(op)) + "(" + ExactOperand(a, o) + ", " + ExactOperand(b, o);
      // With both types known the result has SQL Server's scale.
      SqlType r = ST(e, *o.vars);
      bool known = ta.kind != TypeKind::kUnknown && tb.kind != TypeKind::kUnknown &&
                   ta.name != "NUMBER" && tb.name != "NUMBER";
      if (known && (r.kind == TypeKind::kDecimal || r.kind == TypeKind::kMoney))
        sql += ", " + std::to_string(r.kind == TypeKind::kMoney ? 4 : r.scale);
      return sql + ")";
    }
    if (op == "^") {
      std::string x = E(a, o), y = E(b, o);
      return "((" + x + ") | (" + y + ")) - ((" + x + ") & (" + y + "))";
    }
    return E(a, o) + " " + op + " " + E(b, o);
  }

  // An operand of exact arithmetic: an integer constant past INT's range is a decimal,
  // passed as its text so that the decimal functions do not take it for an integer.
  std::string ExactOperand(const Expr& e, Out& o) {
    if (e.kind == ExprKind::kNumber && e.text.find_first_of(".eE") == std::string::npos &&
        core::LiteralType(e.text).kind == TypeKind::kDecimal)
      return QuoteString(e.text);
    return E(e, o);
  }

  // SQLite's own arithmetic of two written operands; a divisor that may be zero is
  // checked.
  static std::string ArithmeticOf(const std::string& op, const std::string& a,
                                  const std::string& b, const Expr& divisor) {
    if ((op == "/" || op == "%") && !IsNonZeroNumber(divisor))
      return a + " " + op + " tsql_divisor(" + b + ")";
    return a + " " + op + " " + b;
  }

  // A number written out that is not zero.
  static bool IsNonZeroNumber(const Expr& e) {
    const Expr* x = &e;
    while (x->kind == ExprKind::kParen ||
           (x->kind == ExprKind::kUnary && (x->text == "-" || x->text == "+")))
      x = x->args[0].get();
    if (x->kind != ExprKind::kNumber) return false;
    auto d = ParseNumberText(x->text);
    return d && *d != 0;
  }

  // A datetime moved by a number of days (subtracted when `minus`). A datetime plus
  // 0.5 is noon: days that need not be whole move the date by seconds, rounded.
  std::string AddDaysSql(const Expr& date, const Expr& days, const SqlType& days_type, bool minus,
                         Out& o) {
    std::string n = (minus ? "-(" : "(") + E(days, o) + ")";
    if (days_type.IsWhole()) return "tsql_dateadd('day', " + n + ", " + E(date, o) + ")";
    return "tsql_dateadd('second', round(" + n + " * 86400, 0), " + E(date, o) + ")";
  }

  // ---- functions --------------------------------------------------------------------

  // The date part of DATEADD/DATEDIFF/DATEPART, written as a bare word.
  std::string DatePartArg(const Expr& e) {
    if (e.kind == ExprKind::kColumn && e.parts.size() == 1) return QuoteString(Lower(e.parts[0]));
    if (e.kind == ExprKind::kString) return QuoteString(Lower(e.text));
    Unsupported("date part");
  }

  // Aggregates keep their names. SQLite's avg() is always a real, so unless the argument
  // is known to be a float, AVG is tsql_avg, which averages whole numbers as SQL Server
  // does; anything that may be a decimal sums exactly.
  std::string AggregateSql(const Expr& e, Out& o) override {
    const std::string& f = e.text;
    std::string name = f == "COUNT_BIG" ? "count" : Lower(f);
    if ((f == "AVG" || f == "SUM") && !e.star_arg) {
      SqlType t = e.args.empty() ? SqlType() : ST(*e.args[0], *o.vars);
      if (f == "AVG" && !IsFloat(t)) name = "tsql_avg";
      if (f == "SUM" && MayBeDecimal(t)) name = "tsql_sum";
    }
    std::string inner = e.star_arg ? "*" : (e.distinct ? "DISTINCT " : "") + Args(e, o);
    return name + "(" + inner + ")" + Over(e, o);
  }

  const char* FunctionRename(const std::string& f) const override {
    static const std::map<std::string, const char*> kRenames = {
        {"ISNULL", "ifnull"},
        {"COALESCE", "coalesce"},
        {"NULLIF", "nullif"},
        {"ABS", "abs"},
        {"ROUND", "round"},
        {"CEILING", "tsql_ceiling"},
        {"FLOOR", "tsql_floor"},
        {"SIGN", "tsql_sign"},
        {"POWER", "tsql_power"},
        {"SQRT", "tsql_sqrt"},
        {"LEN", "tsql_len"},
        {"REVERSE", "tsql_reverse"},
        {"RIGHT", "tsql_right"},
        {"LTRIM", "ltrim"},
        {"RTRIM", "rtrim"},
        {"TRIM", "trim"},
        {"UPPER", "upper"},
        {"LOWER", "lower"},
        {"REPLACE", "tsql_replace"},
        {"CHARINDEX", "tsql_charindex"},
        {"REPLICATE", "tsql_replicate"},
        {"SPACE", "tsql_space"},
        {"CHAR", "char"},
        {"NCHAR", "char"},
        {"ASCII", "unicode"},
        {"UNICODE", "unicode"},
        {"CONCAT", "tsql_concat"},
        {"GETDATE", "tsql_getdate"},
        {"SYSDATETIME", "tsql_getdate"},
        {"GETUTCDATE", "tsql_getutcdate"},
        {"NEWID", "tsql_newid"},
        {"ISNUMERIC", "tsql_isnumeric"},
        {"PATINDEX", "tsql_patindex"},
    };
    auto it = kRenames.find(f);
    return it == kRenames.end() ? nullptr : it->second;
  }

  std::string FunctionOverride(const Expr& e, Out& o) override {
    const std::string& f = e.text;
    if (f == "ISNULL") {
      // The replacement converts to the checked expression's type: to a whole number
      // it truncates (money rounds), to a decimal it rounds to the scale.
      SqlType t = ST(*e.args[0], *o.vars), r = ST(*e.args[1], *o.vars);
      if (e.args[0]->kind == ExprKind::kNull || !r.IsNumeric() || r.IsWhole()) return {};
      std::string a = E(*e.args[0], o), b = E(*e.args[1], o);
      if (t.IsWhole() && t.kind != TypeKind::kBit) {
        if (r.kind == TypeKind::kMoney)
          return "ifnull(" + a + ", tsql_int(round(" + b + ", 0), 1))";
        return "ifnull(" + a + ", tsql_int(" + b + ", 1))";
      }
      if (t.kind == TypeKind::kDecimal && t.precision > 0 &&
          !(r.kind == TypeKind::kDecimal && r.scale <= t.scale))
        return "ifnull(" + a + ", tsql_decimal(" + b + ", " + std::to_string(t.scale) + "))";
      if (t.kind == TypeKind::kMoney && r.kind != TypeKind::kMoney)
        return "ifnull(" + a + ", tsql_money(" + b + "))";
      return {};
    }
    if (f == "DATALENGTH") {
      if (IsNational(*e.args[0], *o.vars)) return "(2 * length(" + E(*e.args[0], o) + "))";
      return "length(CAST(" + E(*e.args[0], o) + " AS BLOB))";
    }
    if (f == "LEFT") return "substr(" + E(*e.args[0], o) + ", 1, " + E(*e.args[1], o) + ")";
    if (f == "SUBSTRING") {
      // A start below 1 counts the positions before the first character (SQLite's substr
      // would count a negative start from the end).
      const Expr& start = *e.args[1];
      std::string x = E(*e.args[0], o), s = E(start, o), n = E(*e.args[2], o);
      if (start.kind == ExprKind::kNumber) return "substr(" + x + ", " + s + ", " + n + ")";
      return "substr(" + x + ", max(" + s + ", 1), max((" + n + ") + min(" + s +
             ", 1) - 1, 0))";
    }
    if (f == "YEAR" || f == "MONTH" || f == "DAY")
      return "tsql_datepart('" + Lower(f) + "', " + E(*e.args[0], o) + ")";
    if (f == "DATEPART")
      return "tsql_datepart(" + DatePartArg(*e.args[0]) + ", " + E(*e.args[1], o) + ")";
    if (f == "DATEADD" || f == "DATEDIFF") {
      return "tsql_" + Lower(f) + "(" + DatePartArg(*e.args[0]) + ", " + E(*e.args[1], o) + ", " +
             E(*e.args[2], o) + ")";
    }
    if (f == "DATENAME") {
      std::string part = DatePartArg(*e.args[0]), x = E(*e.args[1], o);
      if (part == "'month'" || part == "'mm'" || part == "'m'")
        return "tsql_datename('month', " + x + ")";
      if (part == "'weekday'" || part == "'dw'") return "tsql_datename('weekday', " + x + ")";
      return "CAST(tsql_datepart(" + part + ", " + x + ") AS TEXT)";
    }
    if (f == "ISDATE") return "tsql_isdate(" + E(*e.args[0], o) + ")";
    if (f == "STR") {
      return "tsql_str(" + E(*e.args[0], o) + ", " +
             (e.args.size() > 1 ? E(*e.args[1], o) : std::string("10")) + ", " +
             (e.args.size() > 2 ? E(*e.args[2], o) : std::string("0")) + ")";
    }
    if (f == "OBJECT_ID") return ObjectIdSql(e, o);
    if (f == "SCOPE_IDENTITY") return "last_insert_rowid()";
    if (f == "DB_NAME") return "'main'";
    if (f == "USER_NAME" || f == "SUSER_SNAME" || f == "SUSER_NAME") return "'dbo'";
    return {};
  }

  std::string ObjectIdSql(const Expr& e, Out& o) {
    Name name = ObjectName(e);
    std::string bare;
    if (TempName(name, &bare)) {
      o.text->has_temp = true;
      return "(SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = '" +
             TempMark(bare) + "' COLLATE NOCASE)";
    }
    std::string n = QuoteString(name.back());
    return "(SELECT rowid FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = " + n +
           " COLLATE NOCASE UNION ALL SELECT -rowid FROM main.tsql_procedures WHERE name = " + n +
           " LIMIT 1)";
  }

  std::string CastSql(const Expr& e, Out& o) override {
    const Expr& x = *e.args[0];
    std::string v = E(x, o);
    const SqlType& t = e.type;
    switch (t.kind) {
      case TypeKind::kInt:
      case TypeKind::kBigInt: {
        // A text is refused unless whole; a decimal column's text truncates; money rounds.
        SqlType from = ST(x, *o.vars);
        if (from.kind == TypeKind::kText) return "tsql_int(" + v + ")";
        if (from.kind == TypeKind::kMoney) return "tsql_int(round(" + v + ", 0), 1)";
        return "tsql_int(" + v + ", 1)";
      }
      case TypeKind::kBit:
        return "(CASE WHEN (" + v + ") IS NULL THEN NULL WHEN tsql_float(" + v +
               ") <> 0 THEN 1 ELSE 0 END)";
      case TypeKind::kDecimal:
        return "tsql_decimal(" + v + ", " + std::to_string(t.scale) + ")";
      case TypeKind::kMoney: {
        // A number written out reaches the range check as its text: SQLite's double of
        // it might lie inside the range when the number does not.
        const Expr* n = &x;
        bool minus = x.kind == ExprKind::kUnary && x.text == "-";
        if (minus || (x.kind == ExprKind::kUnary && x.text == "+")) n = x.args[0].get();
        if (n->kind == ExprKind::kNumber) v = QuoteString((minus ? "-" : "") + n->text);
        return "tsql_money(" + v + ")";
      }
      case TypeKind::kFloat:
        return "tsql_float(" + v + ")";
      case TypeKind::kDateTime:
        return (t.name == "DATE" ? "tsql_date(" : "tsql_datetime(") + v + ")";
      case TypeKind::kBinary:
        return "CAST(" + v + " AS BLOB)";
      case TypeKind::kText: {
        SqlType from = ST(x, *o.vars);
        std::string style = e.style ? E(*e.style, o) : "NULL";
        bool maybe_date = e.style != nullptr || from.kind == TypeKind::kDateTime;
        if (!e.style && from.kind == TypeKind::kDateTime) style = "0";
        int scale = from.kind == TypeKind::kDecimal ? from.scale : -1;
        std::string s = from.kind == TypeKind::kMoney
                            ? "tsql_money_text(" + v + ", " + style + ")"
                            : "tsql_text(" + v + ", " + style + ", " + std::to_string(scale) +
                                  ", " + (maybe_date ? "1" : "0") + ")";
        int length = t.precision > 0                           ? t.precision
                     : (t.name == "TEXT" || t.name == "NTEXT") ? 0
                                                               : 30;
        if (t.precision == 0 && t.name != "CHAR" && t.name != "NCHAR" && t.name != "VARCHAR" &&
            t.name != "NVARCHAR") {
          length = 0;
        }
        if (length > 0) {
          // CHAR(n) is blank-padded to its length.
          std::string pad = t.name == "CHAR" || t.name == "NCHAR"
                                ? " || '" + std::string(static_cast<size_t>(length), ' ') + "'"
                                : "";
          s = "substr(" + s + pad + ", 1, " + std::to_string(length) + ")";
        }
        return s;
      }
      default:
        Unsupported("CAST AS " + t.name);
    }
  }

  // ---- queries ---------------------------------------------------------------------

  // Whether an expression aggregates or is a window (nested queries aside).
  static bool Aggregates(const Expr& e) {
    if (e.kind == ExprKind::kFunction) {
      if (e.has_over) return true;
      const core::FunctionInfo* f = core::FindFunction(e.text);
      if (f && f->aggregate) return true;
    }
    for (const auto& a : e.args)
      if (a && Aggregates(*a)) return true;
    if (e.operand && Aggregates(*e.operand)) return true;
    return e.else_expr && Aggregates(*e.else_expr);
  }

  // SQLite takes the first row of a subquery used as a value; one that may give more
  // than one passes its value through tsql_single, which refuses a second row (512).
  // A query of one aggregate without GROUP BY, or with TOP, gives one row at most.
  std::string ScalarSubquerySql(const Select& q, Out& o) override {
    const SelectCore& c = q.cores[0];
    if (q.cores.size() != 1 || !q.order_by.empty() || c.distinct || c.top || c.from.empty() ||
        !c.group_by.empty() || c.having || c.items.size() != 1 || !c.items[0].expr ||
        c.items[0].expr->kind == ExprKind::kStar || Aggregates(*c.items[0].expr))
      return CoreGenerator::ScalarSubquerySql(q, o);
    std::string s = "(SELECT tsql_single(" + E(*c.items[0].expr, o) + ") FROM " + FromSql(c.from, o);
    if (c.where) s += " WHERE " + E(*c.where, o);
    return s + ")";
  }

  std::string ItemSql(const SelectItem& item, size_t index, Out& o, const SelectMode& mode,
                      bool first, const StoreTarget* store) override {
    if (!store || item.expr->kind == ExprKind::kStar)
      return CoreGenerator::ItemSql(item, index, o, mode, first, store);
    std::string s = Stored(*item.expr, E(*item.expr, o), store->table, StoreColumn(*store, index),
                           SiteTargetOf(*store, index), o, false);
    if (!item.alias.empty()) {
      s += " AS " + Ident(item.alias);
    } else if (!item.assign_var.empty()) {
      s += " AS " + Ident(item.assign_var.substr(1));
    }
    return s;
  }

  // SQLite allows LIMIT only on the whole compound.
  std::string CompoundTopSql(const std::string& core_with_limit) override {
    return "SELECT * FROM (" + core_with_limit + ")";
  }

  // ---- statements ---------------------------------------------------------------

  std::string InsertValueSql(const Expr& value, const StoreTarget& store, size_t index,
                             Out& o) override {
    return Stored(value, E(value, o), store.table, StoreColumn(store, index),
                  SiteTargetOf(store, index), o);
  }

  std::string AssignmentSql(const Assignment& a, const Name& target, Out& o) override {
    std::string table = StoreTableLiteral(target, o.text);
    std::string value = E(*a.value, o);
    SiteTarget site{&target, &a.column.back(), 0};
    if (a.op != "=") {
      value = Ident(a.column.back()) + " " + a.op.substr(0, 1) + " (" + value + ")";
      return StoreCall(value, table, QuoteString(a.column.back()), SiteOf(site), o);
    }
    // A number with a fraction goes through tsql_store too: an int column truncates it,
    // a decimal column rounds it to its scale (an UPDATE is no batch's shared statement).
    const Expr* v = a.value.get();
    if (v->kind == ExprKind::kUnary && (v->text == "-" || v->text == "+")) v = v->args[0].get();
    bool fraction = v->kind == ExprKind::kNumber && !ST(*v, *o.vars).IsWhole();
    return Stored(*a.value, value, table, QuoteString(a.column.back()), site, o, !fraction);
  }

  std::string ColumnType(const SqlType& t) const override {
    auto args = [&]() -> std::string {
      if (t.kind == TypeKind::kDecimal) {
        return "(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
      }
      return t.precision > 0 ? "(" + std::to_string(t.precision) + ")" : "";
    };
    switch (t.kind) {
      case TypeKind::kInt:
        return t.name.empty() ? "INT" : t.name;
      case TypeKind::kBigInt:
        return "BIGINT";
      case TypeKind::kBit:
        return "BIT";
      case TypeKind::kDecimal:
        return (t.name.empty() ? std::string("DECIMAL") : t.name) + " TEXT" + args() +
               " COLLATE TSQL_DECIMAL";
      case TypeKind::kMoney:
        return (t.name.empty() ? std::string("MONEY") : t.name) + " TEXT COLLATE TSQL_DECIMAL";
      case TypeKind::kFloat:
        return t.name == "REAL" ? "REAL" : "FLOAT";
      case TypeKind::kText:
        return (t.name.empty() ? std::string("NVARCHAR") : t.name) + args() + " COLLATE TSQL";
      case TypeKind::kDateTime:
        return (t.name.empty() ? std::string("DATETIME") : t.name) + " COLLATE TSQL_DATETIME";
      case TypeKind::kBinary:
        return "BLOB";
      default:
        return "COLLATE TSQL";
    }
  }

  // SQLite numbers rows itself only through INTEGER PRIMARY KEY; another primary key
  // of the table becomes a unique constraint.
  bool IdentityTakesKey() const override { return true; }

  std::string ColumnDefSql(const ColumnDef& c, bool table_has_identity) override {
    if (c.identity) return "INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string s = ColumnType(c.type);
    if (c.not_null) s += " NOT NULL";
    if (c.primary_key) s += table_has_identity ? " UNIQUE" : " PRIMARY KEY";
    if (c.type.kind == TypeKind::kInt || c.type.kind == TypeKind::kBigInt) {
      // A whole-number column refuses what SQL Server refuses: a text that is not a number
      // (245; the column's affinity has already made a number of any text that is one, and
      // an empty text is let be) and, for int, smallint and tinyint, a number past the
      // type's range (8115).
      std::string col = Ident(c.name);
      s += " CONSTRAINT " + Ident("tsql_num_" + c.name) + " CHECK (typeof(" + col +
           ") <> 'text' OR trim(" + col + ") = '')";
      if (c.type.kind == TypeKind::kInt) {
        const char* range = c.type.name == "SMALLINT"  ? "-32768 AND 32767"
                            : c.type.name == "TINYINT" ? "0 AND 255"
                                                       : "-2147483648 AND 2147483647";
        s += " CONSTRAINT " + Ident("tsql_int_" + c.name) + " CHECK (" + col + " BETWEEN " +
             range + " OR typeof(" + col + ") = 'text')";
      }
      // A number with a fraction that reaches the column as it was written (a literal of
      // INSERT ... VALUES; every other value is truncated by tsql_store, as SQL Server
      // truncates) stays a real under the column's affinity: refused rather than kept.
      s +=
          " CONSTRAINT " + Ident("tsql_whole_" + c.name) + " CHECK (typeof(" + col + ") <> 'real')";
    }
    if (c.type.kind == TypeKind::kDecimal || c.type.kind == TypeKind::kMoney) {
      // A text that is no number is refused (8114), as SQL Server refuses to convert it.
      std::string col = Ident(c.name);
      s += " CONSTRAINT " + Ident("tsql_dec_" + c.name) + " CHECK (tsql_decimal_check(" + col +
           "))";
    }
    if (c.type.kind == TypeKind::kDateTime) {
      // A text that is no date is refused (241), and so is a date that does not exist
      // (242: '2011-02-30'); tsql_datetime_check raises them in SQL Server's words.
      std::string col = Ident(c.name);
      s += " CONSTRAINT " + Ident("tsql_date_" + c.name) + " CHECK (tsql_datetime_check(" + col +
           "))";
    }
    return s;
  }

  void AfterCreateTable(const Stmt& s, const SqlText& create, std::vector<SqlText>* out) override {
    const ColumnDef* identity = nullptr;
    for (const auto& c : s.column_defs)
      if (c.identity) identity = &c;
    std::string bare;
    std::string name = TempName(s.target, &bare) ? TempMark(bare) : s.target.back();
    const std::string temp = create.has_temp ? "TEMP " : "";
    const std::string table = create.has_temp ? "\"" + name + "\"" : Ident(name);
    // A CHAR(n) or NCHAR(n) column holds its texts padded with blanks to n characters,
    // as SQL Server stores them: what an INSERT or UPDATE writes shorter is padded after it.
    for (const auto& c : s.column_defs) {
      if (c.type.kind != TypeKind::kText || c.type.precision <= 0 ||
          (c.type.name != "CHAR" && c.type.name != "NCHAR"))
        continue;
      std::string col = Ident(c.name), n = std::to_string(c.type.precision);
      std::string pad = "UPDATE " + table + " SET " + col + " = " + col + " || substr(" +
                        QuoteString(std::string(static_cast<size_t>(c.type.precision), ' ')) +
                        ", 1, " + n + " - length(" + col + ")) WHERE rowid = NEW.rowid; END";
      for (const char* when : {"INSERT", "UPDATE OF"}) {
        SqlText t;
        t.has_temp = create.has_temp;
        t.text = "CREATE " + temp + "TRIGGER " +
                 Ident(name + "$tsql_pad_" + c.name + (when[0] == 'I' ? "_i" : "_u")) +
                 " AFTER " + when + (when[0] == 'I' ? "" : " " + col) + " ON " + table +
                 " WHEN length(NEW." + col + ") < " + n + " BEGIN " + pad;
        out->push_back(t);
      }
    }
    if (!identity) return;
    // An explicit value for the identity column is refused (544), as SQL Server refuses
    // it without IDENTITY_INSERT (which this engine does not take). Before the insert,
    // SQLite gives an INTEGER PRIMARY KEY that the statement leaves to it as -1.
    SqlText guard;
    guard.has_temp = create.has_temp;
    guard.text = "CREATE " + temp + "TRIGGER " + Ident(name + "$tsql_identity") +
                 " BEFORE INSERT ON " + table + " WHEN NEW." +
                 Ident(identity->name) + " <> -1 BEGIN SELECT RAISE(ABORT, " +
                 QuoteString("Cannot insert explicit value for identity column in table '" +
                             (create.has_temp ? "#" + bare : name) +
                             "' when IDENTITY_INSERT is set to OFF.") +
                 "); END";
    out->push_back(guard);
    if (identity->seed == 1) return;
    SqlText seed;
    seed.has_temp = create.has_temp;
    seed.text = std::string("INSERT INTO ") + (create.has_temp ? "temp." : "main.") +
                "sqlite_sequence(name, seq) VALUES (" + QuoteString(name) + ", " +
                std::to_string(identity->seed - 1) + ")";
    out->push_back(seed);
  }

  std::string IndexName(const Stmt& s, SqlText* t, bool qualified) override {
    (void)qualified;
    std::string bare;
    if (TempName(s.target, &bare)) {
      t->has_temp = true;
      return "temp.\"" + TempMark(bare) + "$" + s.index_name + "\"";
    }
    return Ident(s.target.back() + "$" + s.index_name);
  }

  std::string IndexTableSql(const Stmt& s, SqlText* t) override {
    (void)t;
    std::string bare;
    return TempName(s.target, &bare) ? "\"" + TempMark(bare) + "\"" : Ident(s.target.back());
  }
};

SqlText SqliteGenerator::CreateTable(const Name& target, const std::vector<OutputColumn>& columns) {
  SqlText t;
  std::string body;
  for (const auto& c : columns) {
    if (!body.empty()) body += ", ";
    body += Ident(c.name) + " ";
    if (c.identity) {
      body += "INTEGER PRIMARY KEY";
      continue;
    }
    switch (c.type.kind) {
      case TypeKind::kText:
      case TypeKind::kDecimal:
      case TypeKind::kMoney:
      case TypeKind::kDateTime:
      case TypeKind::kInt:
      case TypeKind::kBigInt:
      case TypeKind::kBit:
      case TypeKind::kBinary:
        body += ColumnType(c.type);
        break;
      case TypeKind::kFloat:
        body += c.type.name == "NUMBER" ? "COLLATE TSQL" : ColumnType(c.type);
        break;
      default:
        // No affinity: values stay as the query made them (10.0 stays a real).
        body += "COLLATE TSQL";
    }
  }
  t.text = "CREATE TABLE " + TableName(target, &t) + " (" + body + ")";
  return t;
}

}  // namespace

std::unique_ptr<Generator> MakeSqliteGenerator() { return std::make_unique<SqliteGenerator>(); }

}  // namespace rt::tsql
