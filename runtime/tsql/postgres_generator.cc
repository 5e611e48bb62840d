// The PostgreSQL generator. PostgreSQL has most T-SQL meanings natively; the rest:
//  - text compares without regard to case: every text column is citext, and a text
//    operand that is not a column (a literal against a literal, a function's result)
//    is cast to citext. citext still sees trailing blanks ('a ' <> 'a'), unlike SQL
//    Server; docs/engines.md says so.
//  - identifiers are never quoted (they fold to lower case as T-SQL ignores case),
//    except PostgreSQL's reserved words, quoted in lower case;
//  - ROUND works on numeric (exact, halves away from zero); decimal to int truncates
//    with trunc(); dates are timestamp;
//  - "#" tables are pg_temp tables named per logical connection;
//  - LIKE is ILIKE without an escape character, or a case-insensitive regular
//    expression when the pattern has T-SQL's [sets];
//  - "+" of texts and of a timestamp and a number of days are operators that the
//    set-up adds to the database (PostgresSetupSql), for the operands whose types
//    are only known to the engine; so is the function that gives AVG of a column its
//    T-SQL type (an int's average is an int).
#include "runtime/tsql/postgres_generator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "runtime/com/error.h"
#include "runtime/tsql/generator_core.h"
#include "runtime/tsql/values.h"

namespace rt::tsql {
namespace {

using core::IsNumberText;
using core::QuoteString;
using core::TempMark;
using core::Unsupported;

bool IsPlainPgName(std::string_view s) {
  if (s.empty()) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
          static_cast<unsigned char>(c) >= 0x80))
      return false;
  return true;
}

// PostgreSQL's reserved key words (those that cannot name a column unquoted).
bool IsPgReserved(const std::string& lower) {
  static const std::set<std::string> kWords = {"all",
                                               "analyse",
                                               "analyze",
                                               "and",
                                               "any",
                                               "array",
                                               "as",
                                               "asc",
                                               "asymmetric",
                                               "authorization",
                                               "binary",
                                               "both",
                                               "case",
                                               "cast",
                                               "check",
                                               "collate",
                                               "collation",
                                               "column",
                                               "concurrently",
                                               "constraint",
                                               "create",
                                               "cross",
                                               "current_catalog",
                                               "current_date",
                                               "current_role",
                                               "current_schema",
                                               "current_time",
                                               "current_timestamp",
                                               "current_user",
                                               "default",
                                               "deferrable",
                                               "desc",
                                               "distinct",
                                               "do",
                                               "else",
                                               "end",
                                               "except",
                                               "false",
                                               "fetch",
                                               "for",
                                               "foreign",
                                               "freeze",
                                               "from",
                                               "full",
                                               "grant",
                                               "group",
                                               "having",
                                               "ilike",
                                               "in",
                                               "initially",
                                               "inner",
                                               "intersect",
                                               "into",
                                               "is",
                                               "isnull",
                                               "join",
                                               "lateral",
                                               "leading",
                                               "left",
                                               "like",
                                               "limit",
                                               "localtime",
                                               "localtimestamp",
                                               "natural",
                                               "not",
                                               "notnull",
                                               "null",
                                               "offset",
                                               "on",
                                               "only",
                                               "or",
                                               "order",
                                               "outer",
                                               "overlaps",
                                               "placing",
                                               "primary",
                                               "references",
                                               "returning",
                                               "right",
                                               "select",
                                               "session_user",
                                               "similar",
                                               "some",
                                               "symmetric",
                                               "system_user",
                                               "table",
                                               "tablesample",
                                               "then",
                                               "to",
                                               "trailing",
                                               "true",
                                               "union",
                                               "unique",
                                               "user",
                                               "using",
                                               "variadic",
                                               "verbose",
                                               "when",
                                               "where",
                                               "window",
                                               "with"};
  return kWords.count(lower) > 0;
}

// The literal of a number written as text ("010" -> 10).
std::string PgNumberLiteral(std::string_view s) {
  std::string t;
  for (char c : s)
    if (c != ' ' && c != '\t') t += c;
  if (t[0] == '+') t.erase(0, 1);
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  if (t.find_first_of(".eE") == std::string::npos) {
    while (t.size() > 1 && t[0] == '0') t.erase(0, 1);
  } else if (t[0] == '.') {
    t = "0" + t;
  }
  return negative ? "(-" + t + ")" : t;
}

// The PostgreSQL type of a column or cast of a T-SQL type.
std::string PgType(const SqlType& t) {
  switch (t.kind) {
    case TypeKind::kInt:
      return t.name == "SMALLINT" || t.name == "TINYINT" ? "smallint" : "integer";
    case TypeKind::kBigInt:
      return "bigint";
    case TypeKind::kBit:
      return "smallint";
    case TypeKind::kDecimal:
      if (t.precision <= 0) return "numeric";
      return "numeric(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case TypeKind::kMoney:
      return t.name == "SMALLMONEY" ? "numeric(10,4)" : "numeric(19,4)";
    case TypeKind::kFloat:
      return t.name == "REAL" ? "real" : "double precision";
    case TypeKind::kText:
      return "citext";
    case TypeKind::kDateTime:
      // A DATE column is a date: a datetime stored in it loses its time of day.
      return t.name == "DATE" ? "date" : "timestamp(3)";
    case TypeKind::kBinary:
      return "bytea";
    default:
      return "citext";
  }
}

class PostgresGenerator : public CoreGenerator {
 public:
  const char* EngineName() const override { return "PostgreSQL"; }
  bool KeepsExactDecimals() const override { return true; }
  SqlText CreateTable(const Name& target, const std::vector<OutputColumn>& columns) override;

  std::string LoadProcedureSql() const override {
    return "SELECT body FROM tsql_procedures WHERE name = $1";
  }
  std::string SaveProcedureSql() const override {
    return "INSERT INTO tsql_procedures(name, params, body) VALUES ($1, $2, $3) ON CONFLICT (name) "
           "DO UPDATE SET params = EXCLUDED.params, body = EXCLUDED.body";
  }
  std::string DropProcedureSql() const override {
    return "DELETE FROM tsql_procedures WHERE name = $1";
  }
  std::vector<std::string> BeginTransactionSql() const override { return {kPgSavepoint}; }
  std::vector<std::string> CommitTransactionSql() const override { return {kPgRelease}; }
  std::vector<std::string> RollbackTransactionSql() const override {
    return {kPgRollbackTo, kPgRelease};
  }

 protected:
  // ---- names -----------------------------------------------------------------------

  // Identifiers are never quoted (they fold to lower case as T-SQL ignores case), except
  // PostgreSQL's reserved words, quoted in lower case.
  std::string Ident(std::string_view name) const override {
    std::string lower = Lower(name);
    if (IsPlainPgName(name) && !IsPgReserved(lower)) return std::string(name);
    std::string out = "\"";
    for (char c : lower) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  bool TempName(const Name& name, std::string* bare) const override {
    std::string b;
    if (!core::IsTempNameAsWritten(name, &b)) return false;
    if (!IsPlainPgName(b)) Unsupported(name.back());
    *bare = Lower(b);
    return true;
  }

  std::string TableName(const Name& name, SqlText* text) override {
    std::string bare;
    if (TempName(name, &bare)) {
      text->has_temp = true;
      return "pg_temp." + TempMark(bare);
    }
    // The standard's catalogue views keep their schema (INFORMATION_SCHEMA.TABLES).
    if (name.size() >= 2 && SameText(name[name.size() - 2], "INFORMATION_SCHEMA"))
      return "information_schema." + Ident(name.back());
    return Ident(name.back());
  }

  std::string Qualifier(const Name& qualifier, SqlText* text) override {
    std::string bare;
    if (TempName(qualifier, &bare)) {
      text->has_temp = true;
      return TempMark(bare);
    }
    return Ident(qualifier.back());
  }

  char MarkerPrefix() const override { return '$'; }
  const char* RowIdName() const override { return "ctid"; }
  bool JoinNeedsOn() const override { return true; }
  std::string ColumnType(const SqlType& t) const override { return PgType(t); }

  // ---- expressions --------------------------------------------------------------

  static bool IsColumn(const Expr& e) {
    return e.kind == ExprKind::kColumn &&
           !(e.parts.size() == 1 &&
             (SameText(e.parts[0], "CURRENT_TIMESTAMP") || SameText(e.parts[0], "CURRENT_USER") ||
              SameText(e.parts[0], "USER")));
  }

  // An integer constant past INT's range is a decimal (PostgreSQL would make it a
  // bigint and divide it as one).
  std::string NumberSql(const std::string& text, bool negative) override {
    std::string n = negative ? "-" + text : text;
    if (text.find_first_of(".eE") == std::string::npos &&
        core::LiteralType(text).kind == TypeKind::kDecimal)
      return "CAST(" + n + " AS numeric)";
    return n;
  }

  std::string UnarySql(const Expr& e, Out& o) override { return e.text + E(*e.args[0], o); }

  std::string SystemVariableSql(const std::string& n) override {
    if (n == "@@identity") return "lastval()";
    if (n == "@@version") return "version()";
    if (n == "@@spid") return "pg_backend_pid()";
    return {};
  }

  // A variable carries a cast to its declared type, unless it is to take the type of
  // the column it meets.
  std::string VariableSql(const std::string& param, const SqlType& type, Typing typing) override {
    if (typing == Typing::kUntyped || type.kind == TypeKind::kUnknown) return param;
    return "CAST(" + param + " AS " + PgType(type) + ")";
  }

  std::string CurrentTimestampSql() override { return "CAST(clock_timestamp() AS timestamp(3))"; }

  // One operand of a comparison, given the operand it meets:
  //  - against a column, bound values and literals stay untyped (they take the
  //    column's type, as T-SQL converts them);
  //  - a text literal that reads as a number against a number is that number;
  //  - any other text operand is citext, so the comparison ignores letter case.
  std::string Side(const Expr& e, const Expr* other, Out& o) {
    bool other_column = other && IsColumn(*other);
    if (IsColumn(e)) return E(e, o);
    if (e.kind == ExprKind::kNull) return "NULL";
    SqlType other_type = other ? ST(*other, *o.vars) : SqlType();
    if (e.kind == ExprKind::kString) {
      if (other_column || other_type.kind == TypeKind::kDateTime) return E(e, o);
      if (other_type.IsNumeric() && IsNumberText(e.text)) return PgNumberLiteral(e.text);
      if (other && other->kind == ExprKind::kString) return "CAST(" + E(e, o) + " AS citext)";
      if (other_type.kind == TypeKind::kUnknown) return E(e, o);
      return "CAST(" + E(e, o) + " AS citext)";
    }
    if ((e.kind == ExprKind::kVariable || e.kind == ExprKind::kParam) && other_column) {
      return E(e, o, Typing::kUntyped);
    }
    SqlType t = ST(e, *o.vars);
    std::string s = E(e, o);
    // Data type precedence: a text expression against a datetime compares as a datetime,
    // against a number as a number.
    if (t.kind == TypeKind::kText && other_type.kind == TypeKind::kDateTime)
      return "CAST(CAST(" + s + " AS text) AS timestamp)";
    if (t.kind == TypeKind::kText && other_type.IsNumeric())
      return "CAST(CAST(" + s + " AS text) AS numeric)";
    if (t.kind == TypeKind::kText && e.kind != ExprKind::kVariable)
      return "CAST(" + s + " AS citext)";
    return s;
  }

  std::string CompareLeft(const Expr& e, const Expr* other, Out& o) override {
    return Side(e, other, o);
  }
  std::string CompareRight(const Expr& e, const Expr& other, Out& o) override {
    return Side(e, &other, o);
  }

  std::string ComparisonSql(const Expr& a, const std::string& op, const Expr& b,
                            Out& o) override {
    std::string pg_op = op == "!=" ? "<>" : op == "!<" ? ">=" : op == "!>" ? "<=" : op;
    return Side(a, &b, o) + " " + pg_op + " " + Side(b, &a, o);
  }

  // CASE x WHEN v: each WHEN compares as x = v does.
  std::string CaseSql(const Expr& e, Out& o) override {
    if (!e.operand) return CoreGenerator::CaseSql(e, o);
    std::string s = "CASE";
    for (size_t i = 0; i + 1 < e.args.size(); i += 2)
      s += " WHEN " + ComparisonSql(*e.operand, "=", *e.args[i], o) + " THEN " +
           E(*e.args[i + 1], o);
    if (e.else_expr) s += " ELSE " + E(*e.else_expr, o);
    return s + " END";
  }

  // A text operand against a whole number is converted to one (refused unless it is
  // one, 245), as int outranks the text types.
  std::string WholeOperand(const Expr& e, const SqlType& type, const SqlType& other, Out& o) {
    if (type.kind != TypeKind::kText || !other.IsWhole()) return E(e, o);
    if (e.kind == ExprKind::kString && IsNumberText(e.text)) return PgNumberLiteral(e.text);
    return "CAST(CAST(" + E(e, o) + " AS text) AS " +
           std::string(other.kind == TypeKind::kBigInt ? "bigint" : "integer") + ")";
  }

  std::string ArithmeticSql(const Expr& e, Out& o) override {
    const std::string& op = e.text;
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    SqlType ta = ST(a, *o.vars), tb = ST(b, *o.vars);
    if (op == "+") {
      if (ta.kind == TypeKind::kText && tb.kind == TypeKind::kText)
        return E(a, o) + " || " + E(b, o);
      if (ta.kind == TypeKind::kDateTime || tb.kind == TypeKind::kDateTime) {
        const Expr& date = ta.kind == TypeKind::kDateTime ? a : b;
        const Expr& days = ta.kind == TypeKind::kDateTime ? b : a;
        return "(" + E(date, o) + " + (" + E(days, o) + ") * interval '1 day')";
      }
      // A text literal added to a number is that number, as T-SQL converts it.
      if (a.kind == ExprKind::kString && tb.IsNumeric() && IsNumberText(a.text))
        return PgNumberLiteral(a.text) + " + " + E(b, o);
      if (b.kind == ExprKind::kString && ta.IsNumeric() && IsNumberText(b.text))
        return E(a, o) + " + " + PgNumberLiteral(b.text);
      if ((ta.kind == TypeKind::kText && tb.IsWhole()) ||
          (tb.kind == TypeKind::kText && ta.IsWhole()))
        return WholeOperand(a, ta, tb, o) + " + " + WholeOperand(b, tb, ta, o);
      // Otherwise the engine resolves "+" (the set-up's text operators included).
      return E(a, o) + " + " + E(b, o);
    }
    if (op == "-" && ta.kind == TypeKind::kDateTime && tb.IsNumeric()) {
      return "(" + E(a, o) + " - (" + E(b, o) + ") * interval '1 day')";
    }
    if (op == "^") return E(a, o) + " # " + E(b, o);
    return WholeOperand(a, ta, tb, o) + " " + op + " " + WholeOperand(b, tb, ta, o);
  }

  std::string LikeSql(const Expr& e, Out& o) override {
    std::string subject = "CAST(" + E(*e.args[0], o) + " AS text)";
    const Expr& pattern = *e.args[1];
    bool has_escape = e.args.size() > 2;
    if (pattern.kind == ExprKind::kString && pattern.text.find('[') != std::string::npos) {
      std::string escape;
      if (has_escape) {
        if (e.args[2]->kind != ExprKind::kString || e.args[2]->text.size() != 1)
          Unsupported("LIKE ESCAPE");
        escape = e.args[2]->text;
      }
      return subject + (e.negated ? " !~* " : " ~* ") +
             QuoteString(LikeToRegex(pattern.text, escape));
    }
    std::string s = subject + (e.negated ? " NOT ILIKE " : " ILIKE ") + E(pattern, o);
    s += has_escape ? " ESCAPE " + E(*e.args[2], o) : " ESCAPE ''";
    return s;
  }

  // A T-SQL LIKE pattern as an anchored POSIX regular expression.
  static std::string LikeToRegex(const std::string& p, const std::string& escape) {
    std::string r = "^";
    for (size_t i = 0; i < p.size(); ++i) {
      char c = p[i];
      if (!escape.empty() && c == escape[0] && i + 1 < p.size()) {
        char n = p[++i];
        if (std::string(".^$*+?()[]{}|\\").find(n) != std::string::npos) r += '\\';
        r += n;
      } else if (c == '%') {
        r += ".*";
      } else if (c == '_') {
        r += '.';
      } else if (c == '[') {
        size_t close = p.find(']', i + 1);
        if (close == std::string::npos) {
          r += "\\[";
          continue;
        }
        std::string set = p.substr(i + 1, close - i - 1);
        r += "[";
        for (size_t k = 0; k < set.size(); ++k) {
          if (set[k] == '\\')
            r += "\\\\";
          else
            r += set[k];
        }
        r += "]";
        i = close;
      } else {
        if (std::string(".^$*+?(){}|\\]").find(c) != std::string::npos) r += '\\';
        r += c;
      }
    }
    return r + "$";
  }

  // The date part of DATEADD/DATEDIFF/DATEPART, as PostgreSQL names it.
  static std::string DatePart(const Expr& e) {
    std::string word;
    if (e.kind == ExprKind::kColumn && e.parts.size() == 1)
      word = Lower(e.parts[0]);
    else if (e.kind == ExprKind::kString)
      word = Lower(e.text);
    else
      Unsupported("date part");
    static const std::map<std::string, std::string> kParts = {{"year", "year"},
                                                              {"yy", "year"},
                                                              {"yyyy", "year"},
                                                              {"quarter", "quarter"},
                                                              {"qq", "quarter"},
                                                              {"q", "quarter"},
                                                              {"month", "month"},
                                                              {"mm", "month"},
                                                              {"m", "month"},
                                                              {"dayofyear", "doy"},
                                                              {"dy", "doy"},
                                                              {"y", "doy"},
                                                              {"day", "day"},
                                                              {"dd", "day"},
                                                              {"d", "day"},
                                                              {"week", "week"},
                                                              {"wk", "week"},
                                                              {"ww", "week"},
                                                              {"weekday", "dow"},
                                                              {"dw", "dow"},
                                                              {"hour", "hour"},
                                                              {"hh", "hour"},
                                                              {"minute", "minute"},
                                                              {"mi", "minute"},
                                                              {"n", "minute"},
                                                              {"second", "second"},
                                                              {"ss", "second"},
                                                              {"s", "second"},
                                                              {"millisecond", "milliseconds"},
                                                              {"ms", "milliseconds"}};
    auto it = kParts.find(word);
    if (it == kParts.end()) Unsupported(word);
    return it->second;
  }

  std::string AsTimestamp(const Expr& e, Out& o) {
    if (ST(e, *o.vars).kind == TypeKind::kDateTime) return E(e, o);
    return "CAST(" + E(e, o) + " AS timestamp)";
  }

  std::string ObjectIdSql(const Expr& e, Out& o) {
    Name name = ObjectName(e);
    std::string bare;
    if (TempName(name, &bare)) {
      o.text->has_temp = true;
      return "(SELECT CAST(oid AS bigint) FROM pg_class WHERE relnamespace = pg_my_temp_schema() "
             "AND relname = '" +
             TempMark(bare) + "')";
    }
    std::string n = QuoteString(Lower(name.back()));
    return "(SELECT coalesce((SELECT CAST(c.oid AS bigint) FROM pg_class c WHERE c.relnamespace = "
           "CAST(current_schema() AS regnamespace) AND c.relname = " +
           n +
           " AND c.relkind IN ('r', 'v', 'p')), (SELECT -1 FROM tsql_procedures WHERE name = " + n +
           ")))";
  }

  std::string TextOf(const Expr& e, Out& o) { return "CAST(" + E(e, o) + " AS text)"; }

  // PATINDEX of a written pattern: the length of the shortest beginning of the text
  // after which the rest of the pattern matches, plus one; 0 when nothing matches.
  std::string PatIndexSql(const Expr& e, Out& o) {
    const Expr& pattern = *e.args[0];
    if (pattern.kind != ExprKind::kString)
      Unsupported("PATINDEX of a pattern that is not written out");
    std::string p = pattern.text;
    size_t lead = p.find_first_not_of('%');
    std::string rest = lead == std::string::npos ? "" : p.substr(lead);
    std::string regex = LikeToRegex(rest, "");
    regex = regex.substr(1);  // without its "^"
    std::string head = lead > 0 ? "(?i)^(.*?)" : "(?i)^()";
    std::string text = TextOf(*e.args[1], o);
    return "(CASE WHEN " + text + " IS NULL THEN NULL ELSE coalesce(length(substring(" + text +
           " from " + QuoteString(head + regex) + ")) + 1, 0) END)";
  }

  // ---- functions --------------------------------------------------------------------

  std::string AggregateSql(const Expr& e, Out& o) override {
    const std::string& f = e.text;
    std::string name = f == "COUNT_BIG" ? "count" : Lower(f);
    std::string inner = e.star_arg ? "*" : (e.distinct ? "DISTINCT " : "") + Args(e, o);
    std::string s = name + "(" + inner + ")" + Over(e, o);
    // T-SQL counts in int.
    if (f == "COUNT") s = "CAST(" + s + " AS integer)";
    if (f == "AVG" && !e.star_arg) {
      // PostgreSQL averages whole numbers to a numeric; T-SQL to the argument's own
      // whole type, truncated toward zero. Where that type is known only to the engine
      // (a column), tsql_avg_as picks the result by the type of the argument's minimum.
      SqlType t = AverageType(e.args.empty() ? SqlType() : ST(*e.args[0], *o.vars));
      if (t.IsWhole()) {
        s = "CAST(trunc(" + s + ") AS " + PgType(t) + ")";
      } else if (t.kind == TypeKind::kUnknown) {
        s = "tsql_avg_as(" + s + ", min(" + inner + ")" + Over(e, o) + ")";
      }
    }
    return s;
  }

  const char* FunctionRename(const std::string& f) const override {
    static const std::map<std::string, const char*> kRenames = {
        {"ISNULL", "coalesce"}, {"COALESCE", "coalesce"}, {"NULLIF", "nullif"},
        {"ABS", "abs"},         {"CEILING", "ceil"},      {"FLOOR", "floor"},
        {"SQRT", "sqrt"},       {"CONCAT", "concat"},
    };
    auto it = kRenames.find(f);
    return it == kRenames.end() ? nullptr : it->second;
  }

  std::string FunctionOverride(const Expr& e, Out& o) override {
    const std::string& f = e.text;
    if (f == "ISNULL") {
      // The replacement converts to the checked expression's type (coalesce would take
      // the higher of the two): to a whole number it truncates, money rounds.
      SqlType t = ST(*e.args[0], *o.vars), r = ST(*e.args[1], *o.vars);
      if (e.args[0]->kind == ExprKind::kNull || !r.IsNumeric() || r.IsWhole()) return {};
      std::string a = E(*e.args[0], o), b = E(*e.args[1], o);
      if (t.IsWhole() && t.kind != TypeKind::kBit) {
        std::string whole = r.kind == TypeKind::kMoney ? "round(" + b + ")" : "trunc(" + b + ")";
        return "coalesce(" + a + ", CAST(" + whole + " AS " + PgType(t) + "))";
      }
      if ((t.kind == TypeKind::kDecimal && t.precision > 0) || t.kind == TypeKind::kMoney)
        return "coalesce(" + a + ", CAST(" + b + " AS " + PgType(t) + "))";
      return {};
    }
    if (f == "PATINDEX") return PatIndexSql(e, o);
    if (f == "ROUND") {
      std::string x = "CAST(" + E(*e.args[0], o) + " AS numeric)";
      std::string digits = "CAST(" + E(*e.args[1], o) + " AS integer)";
      if (e.args.size() == 3) {
        std::string fn = E(*e.args[2], o);
        return "(CASE WHEN coalesce(" + fn + ", 0) = 0 THEN round(" + x + ", " + digits +
               ") ELSE trunc(" + x + ", " + digits + ") END)";
      }
      return "round(" + x + ", " + digits + ")";
    }
    if (f == "SIGN") {
      return "CAST(sign(" + E(*e.args[0], o) + ") AS integer)";
    }
    if (f == "POWER") {
      return "power(CAST(" + E(*e.args[0], o) + " AS double precision), " + E(*e.args[1], o) + ")";
    }
    if (f == "LEN") {
      return "length(rtrim(" + TextOf(*e.args[0], o) + "))";
    }
    if (f == "DATALENGTH") {
      if (IsNational(*e.args[0], *o.vars)) return "(2 * length(" + TextOf(*e.args[0], o) + "))";
      return "octet_length(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "SUBSTRING") {
      return "substr(" + TextOf(*e.args[0], o) + ", " + E(*e.args[1], o) + ", " + E(*e.args[2], o) +
             ")";
    }
    if (f == "LEFT" || f == "RIGHT") {
      return Lower(f) + "(" + TextOf(*e.args[0], o) + ", " + E(*e.args[1], o) + ")";
    }
    if (f == "LTRIM" || f == "RTRIM" || f == "UPPER" || f == "LOWER") {
      return Lower(f) + "(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "TRIM") {
      return "btrim(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "REVERSE") {
      return "reverse(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "REPLACE") {
      // Found whatever its letter case, as the text columns compare: the text to find
      // as a regular expression of itself, the replacement with its backslashes doubled.
      std::string find = "regexp_replace(" + TextOf(*e.args[1], o) +
                         ", '([.^$*+?()[\\]{}|\\\\])', '\\\\\\1', 'g')";
      std::string with = "replace(" + TextOf(*e.args[2], o) + ", '\\', '\\\\')";
      return "regexp_replace(" + TextOf(*e.args[0], o) + ", " + find + ", " + with + ", 'gi')";
    }
    if (f == "CHARINDEX") {
      std::string find = "lower(" + TextOf(*e.args[0], o) + ")";
      std::string in = "lower(" + TextOf(*e.args[1], o) + ")";
      if (e.args.size() == 2) return "strpos(" + in + ", " + find + ")";
      std::string start = "greatest(CAST(" + E(*e.args[2], o) + " AS integer), 1)";
      std::string pos = "strpos(substr(" + in + ", " + start + "), " + find + ")";
      return "(CASE WHEN " + pos + " = 0 THEN 0 ELSE " + pos + " + " + start + " - 1 END)";
    }
    if (f == "REPLICATE") {
      return "repeat(" + TextOf(*e.args[0], o) + ", CAST(" + E(*e.args[1], o) + " AS integer))";
    }
    if (f == "SPACE") {
      return "repeat(' ', CAST(" + E(*e.args[0], o) + " AS integer))";
    }
    if (f == "CHAR" || f == "NCHAR") {
      return "chr(CAST(" + E(*e.args[0], o) + " AS integer))";
    }
    if (f == "ASCII" || f == "UNICODE") {
      return "ascii(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "GETDATE" || f == "SYSDATETIME") {
      return "CAST(clock_timestamp() AS timestamp(3))";
    }
    if (f == "GETUTCDATE") {
      return "CAST(clock_timestamp() AT TIME ZONE 'UTC' AS timestamp(3))";
    }
    if (f == "NEWID") {
      return "CAST(gen_random_uuid() AS text)";
    }
    if (f == "ISNUMERIC") {
      return "(CASE WHEN " + TextOf(*e.args[0], o) +
             " ~ '^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$' THEN 1 ELSE 0 "
             "END)";
    }
    if (f == "YEAR" || f == "MONTH" || f == "DAY") {
      return "CAST(EXTRACT(" + f + " FROM " + AsTimestamp(*e.args[0], o) + ") AS integer)";
    }
    if (f == "DATEPART") {
      std::string part = DatePart(*e.args[0]);
      std::string x = AsTimestamp(*e.args[1], o);
      if (part == "dow") return "CAST(EXTRACT(dow FROM " + x + ") AS integer) + 1";
      if (part == "milliseconds")
        return "CAST(EXTRACT(milliseconds FROM " + x + ") AS integer) % 1000";
      return "CAST(trunc(EXTRACT(" + part + " FROM " + x + ")) AS integer)";
    }
    if (f == "DATEADD") {
      std::string part = DatePart(*e.args[0]);
      std::string n = "CAST(trunc(" + E(*e.args[1], o) + ") AS integer)";
      std::string x = AsTimestamp(*e.args[2], o);
      std::string unit = part == "quarter"                ? "3 months"
                         : part == "week"                 ? "7 days"
                         : part == "doy" || part == "dow" ? "1 day"
                                                          : "1 " + part;
      return "CAST(" + x + " + " + n + " * interval '" + unit + "' AS timestamp(3))";
    }
    if (f == "DATEDIFF") {
      std::string part = DatePart(*e.args[0]);
      std::string a = AsTimestamp(*e.args[1], o), b = AsTimestamp(*e.args[2], o);
      auto diff = [&](const char* field) {
        return "(EXTRACT(" + std::string(field) + " FROM " + b + ") - EXTRACT(" + field + " FROM " +
               a + "))";
      };
      std::string s;
      if (part == "year")
        s = diff("year");
      else if (part == "quarter")
        s = diff("year") + " * 4 + " + diff("quarter");
      else if (part == "month")
        s = diff("year") + " * 12 + " + diff("month");
      else if (part == "day" || part == "doy" || part == "dow")
        s = "(CAST(" + b + " AS date) - CAST(" + a + " AS date))";
      else if (part == "week")
        s = "((CAST(" + b + " AS date) - CAST(" + a + " AS date) + EXTRACT(dow FROM " + a +
            ")) / 7)";
      else {
        const char* unit = part == "hour"     ? "hour"
                           : part == "minute" ? "minute"
                           : part == "second" ? "second"
                                              : "milliseconds";
        const char* per = part == "hour"     ? "3600"
                          : part == "minute" ? "60"
                          : part == "second" ? "1"
                                             : "0.001";
        std::string trunc_unit = part == "milliseconds" ? "milliseconds" : unit;
        s = "floor(EXTRACT(epoch FROM date_trunc('" + trunc_unit + "', " + b + ") - date_trunc('" +
            trunc_unit + "', " + a + ")) / " + per + ")";
      }
      return "CAST(" + s + " AS integer)";
    }
    if (f == "DATENAME") {
      std::string part = DatePart(*e.args[0]);
      std::string x = AsTimestamp(*e.args[1], o);
      if (part == "month") return "to_char(" + x + ", 'FMMonth')";
      if (part == "dow") return "to_char(" + x + ", 'FMDay')";
      if (part == "milliseconds")
        return "CAST(CAST(EXTRACT(milliseconds FROM " + x + ") AS integer) % 1000 AS text)";
      return "CAST(CAST(trunc(EXTRACT(" + part + " FROM " + x + ")) AS integer) AS text)";
    }
    if (f == "STR") {
      // Right-aligned in `length` characters with `decimals` places, fewer where the whole
      // part needs the room, asterisks where even that does not fit.
      std::string x = "CAST(" + E(*e.args[0], o) + " AS numeric)";
      std::string len = e.args.size() > 1 ? "CAST(" + E(*e.args[1], o) + " AS integer)" : "10";
      std::string dec = e.args.size() > 2 ? "CAST(" + E(*e.args[2], o) + " AS integer)" : "0";
      std::string full = "CAST(round(" + x + ", " + dec + ") AS text)";
      std::string whole = "CAST(round(" + x + ", 0) AS text)";
      std::string fewer = "CAST(round(" + x + ", greatest(" + len + " - length(" + whole +
                          ") - 1, 0)) AS text)";
      return "(CASE WHEN length(" + full + ") <= " + len + " THEN lpad(" + full + ", " + len +
             ") WHEN length(" + whole + ") <= " + len + " THEN lpad(" + fewer + ", " + len +
             ") ELSE repeat('*', " + len + ") END)";
    }
    // PostgreSQL 15 has no conversion that answers instead of failing.
    if (f == "ISDATE") return "tsql_isdate(" + TextOf(*e.args[0], o) + ")";
    if (f == "OBJECT_ID") return ObjectIdSql(e, o);
    if (f == "SCOPE_IDENTITY") return "lastval()";
    if (f == "DB_NAME") return "current_database()";
    if (f == "USER_NAME" || f == "SUSER_SNAME" || f == "SUSER_NAME") return "'dbo'";
    return {};
  }

  // CONVERT's text of a timestamp `ts` in a style, as SQL Server writes it.
  static std::string DateStyleSql(const std::string& ts, int style) {
    auto fmt = [&](const char* f) { return "to_char(" + ts + ", '" + std::string(f) + "')"; };
    switch (style) {
      case 20:
      case 120:
        return fmt("YYYY-MM-DD HH24:MI:SS");
      case 21:
      case 121:
        return fmt("YYYY-MM-DD HH24:MI:SS.MS");
      case 23:
        return fmt("YYYY-MM-DD");
      case 101:
        return fmt("MM/DD/YYYY");
      case 102:
        return fmt("YYYY.MM.DD");
      case 103:
        return fmt("DD/MM/YYYY");
      case 104:
        return fmt("DD.MM.YYYY");
      case 105:
        return fmt("DD-MM-YYYY");
      case 106:
        return fmt("DD Mon YYYY");
      case 107:
        return fmt("Mon DD, YYYY");
      case 8:
      case 108:
        return fmt("HH24:MI:SS");
      case 110:
        return fmt("MM-DD-YYYY");
      case 111:
        return fmt("YYYY/MM/DD");
      case 112:
        return fmt("YYYYMMDD");
      case 126:
        // ISO 8601: the milliseconds only when there are any.
        return "(" + fmt("YYYY-MM-DD\"T\"HH24:MI:SS") + " || CASE WHEN " + fmt("MS") +
               " = '000' THEN '' ELSE " + fmt("\".\"MS") + " END)";
      case 109:
        // "mon dd yyyy hh:mi:ss:mmmAM", day and hour padded with a blank.
        return "(" + fmt("Mon ") + " || lpad(" + fmt("FMDD") + ", 2) || " + fmt(" YYYY ") +
               " || lpad(" + fmt("FMHH12") + ", 2) || " + fmt(":MI:SS:MSAM") + ")";
      case 0:
      case 100:
        // "mon dd yyyy hh:miAM", day and hour padded with a blank.
        return "(" + fmt("Mon ") + " || lpad(" + fmt("FMDD") + ", 2) || " + fmt(" YYYY ") +
               " || lpad(" + fmt("FMHH12") + ", 2) || " + fmt(":MIAM") + ")";
      default:
        Unsupported("CONVERT style " + std::to_string(style));
    }
  }

  // CONVERT of money to a text: style 0 (and CAST) two places, 1 two places with a comma
  // every three digits, 2 (and 126) four places.
  static std::string MoneyStyleSql(const std::string& v, int style) {
    std::string n = "CAST(" + v + " AS numeric)";
    if (style == 2 || style == 126) return "CAST(round(" + n + ", 4) AS text)";
    if (style == 1) return "to_char(" + n + ", 'FM999,999,999,999,999,990.00')";
    return "CAST(round(" + n + ", 2) AS text)";
  }

  std::string CastSql(const Expr& e, Out& o) override {
    const Expr& x = *e.args[0];
    const SqlType& t = e.type;
    SqlType from = ST(x, *o.vars);
    std::string v = E(x, o);
    switch (t.kind) {
      case TypeKind::kInt:
      case TypeKind::kBigInt: {
        std::string type = t.kind == TypeKind::kBigInt ? "bigint" : PgType(t);
        if (from.IsWhole()) return "CAST(" + v + " AS " + type + ")";
        // An empty or blank text is 0, as SQL Server converts it.
        if (from.kind == TypeKind::kText) {
          if (x.kind == ExprKind::kString && x.text.find_first_not_of(" \t") == std::string::npos)
            return "CAST(0 AS " + type + ")";
          std::string text = "CAST(" + v + " AS text)";
          return "CAST(CASE WHEN btrim(" + text + ") = '' THEN '0' ELSE " + text + " END AS " +
                 type + ")";
        }
        // Money rounds to a whole number.
        if (from.kind == TypeKind::kMoney)
          return "CAST(round(CAST(" + v + " AS numeric)) AS " + type + ")";
        // T-SQL truncates a decimal to an int; PostgreSQL would round it.
        return "CAST(trunc(CAST(" + v + " AS numeric)) AS " + type + ")";
      }
      case TypeKind::kBit:
        return "(CASE WHEN (" + v + ") IS NULL THEN NULL WHEN CAST(" + v +
               " AS numeric) <> 0 THEN 1 ELSE 0 END)";
      case TypeKind::kDecimal:
      case TypeKind::kMoney:
      case TypeKind::kFloat:
      case TypeKind::kBinary:
        return "CAST(" + v + " AS " + PgType(t) + ")";
      case TypeKind::kDateTime:
        // A DATE is that day's midnight, as every date value is a timestamp here.
        if (t.name == "DATE") return "CAST(CAST(" + v + " AS date) AS timestamp(3))";
        return "CAST(" + v + " AS timestamp(3))";
      case TypeKind::kText: {
        std::string s;
        bool dated =
            from.kind == TypeKind::kDateTime || (e.style && from.kind == TypeKind::kUnknown);
        int style = 0;
        if (e.style && (dated || from.kind == TypeKind::kMoney)) {
          if (e.style->kind != ExprKind::kNumber) Unsupported("CONVERT style");
          style = std::stoi(e.style->text);
        }
        if (dated) {
          std::string ts = from.kind == TypeKind::kDateTime ? v : "CAST(" + v + " AS timestamp)";
          s = DateStyleSql(ts, style);
        } else if (from.kind == TypeKind::kMoney) {
          s = MoneyStyleSql(v, style);
        } else {
          s = "CAST(" + v + " AS text)";
        }
        int length = t.precision;
        bool sized =
            t.name == "CHAR" || t.name == "NCHAR" || t.name == "VARCHAR" || t.name == "NVARCHAR";
        if (length == 0 && sized) length = 30;
        if (length > 0) {
          s = (t.name == "CHAR" || t.name == "NCHAR")
                  ? "rpad(" + s + ", " + std::to_string(length) + ")"
                  : "substr(" + s + ", 1, " + std::to_string(length) + ")";
        }
        return "CAST(" + s + " AS citext)";
      }
      default:
        Unsupported("CAST AS " + t.name);
    }
  }

  // ---- queries ---------------------------------------------------------------------

  // A select item that assigns a variable is converted here to the variable's type
  // where PostgreSQL would convert differently (a decimal into an int truncates).
  std::string AssignedItem(const SelectItem& item, Out& o) {
    std::string s = E(*item.expr, o);
    auto it = o.vars->find(Lower(item.assign_var));
    if (it == o.vars->end()) return s;
    SqlType from = ST(*item.expr, *o.vars);
    if (it->second.IsWhole() && !from.IsWhole()) {
      return "(CASE WHEN (" + s + ") IS NULL THEN NULL ELSE CAST(trunc(CAST(" + s +
             " AS numeric)) AS bigint) END)";
    }
    return s;
  }

  // The name a client sees for a select item of the statement's own result: the alias
  // or the column as the T-SQL wrote it (PostgreSQL would give it in lower case).
  static std::string OutputName(const SelectItem& item) {
    if (!item.alias.empty()) return item.alias;
    if (item.expr->kind == ExprKind::kColumn && IsColumn(*item.expr))
      return item.expr->parts.back();
    return "";
  }

  // `mode.named`: the statement's own result, whose column names the client sees; they
  // keep the letter case the T-SQL gave them (quoted), and ORDER BY names them so.
  std::string ItemSql(const SelectItem& item, size_t index, Out& o, const SelectMode& mode,
                      bool first, const StoreTarget* store) override {
    if (!item.assign_var.empty() && mode.assignments)
      return AssignedItem(item, o) + " AS " + Ident(item.assign_var.substr(1));
    if (mode.named && first && !OutputName(item).empty())
      return E(*item.expr, o) + " AS " + QuoteName(OutputName(item));
    if (store && store->columns && index < store->columns->size() &&
        item.expr->kind != ExprKind::kStar) {
      std::string s =
          Assigned(*item.expr, E(*item.expr, o), store->table, (*store->columns)[index], o);
      if (!item.alias.empty()) s += " AS " + Ident(item.alias);
      return s;
    }
    return CoreGenerator::ItemSql(item, index, o, mode, first, store);
  }

  // PostgreSQL sorts NULLs last in ascending order; SQL Server first.
  std::string OrderDirectionSql(bool descending) override {
    return descending ? " DESC NULLS LAST" : " NULLS FIRST";
  }

  std::string CompoundTopSql(const std::string& core_with_limit) override {
    return "(" + core_with_limit + ")";
  }

  std::string LimitSql(const Expr& top, Out& o) override {
    return " LIMIT " + E(top, o, Typing::kUntyped);
  }

  std::string OrderKeySql(const Select& q, const Expr& key, Out& o,
                          const SelectMode& mode) override {
    // ORDER BY 1: a position, not a constant.
    if (key.kind == ExprKind::kNumber) return key.text;
    if (mode.named && key.kind == ExprKind::kColumn && key.parts.size() == 1) {
      for (const auto& item : q.cores[0].items) {
        std::string name = OutputName(item);
        if (!name.empty() && SameText(name, key.parts[0])) return QuoteName(name);
      }
    }
    return E(key, o);
  }

  // ---- statements ---------------------------------------------------------------

  // The table whose columns an INSERT names, for Assigned().
  std::string StoreTableLiteral(const Name& name, SqlText* text) override {
    return TableName(name, text);
  }

  // A decimal or float written into a column: PostgreSQL's assignment would round it
  // into a whole-number column, where SQL Server truncates. tsql_store_decimal (and
  // _float), given the column's type by a NULL of it, truncate into integer, smallint and
  // bigint and give the value unchanged to any other column (inlined functions: no cost
  // per row). Literals of INSERT ... VALUES are left as they are (a long batch shares
  // their statement), and so is money, which SQL Server rounds as PostgreSQL does, and
  // a value whose type is not known.
  std::string Assigned(const Expr& value, std::string sql, const std::string& table,
                       const std::string& column, Out& o) {
    if (table.empty()) return sql;
    SqlType t = ST(value, *o.vars);
    const char* store = t.kind == TypeKind::kDecimal ? "tsql_store_decimal"
                        : IsFloat(t)                 ? "tsql_store_float"
                                                     : nullptr;
    if (!store) return sql;
    return std::string(store) + "((CAST(NULL AS " + table + "))." + Ident(column) + ", " + sql +
           ")";
  }

  // A bound value stays untyped so that it takes the column's type, unless it is a
  // number with a fraction, which is converted as SQL Server converts it.
  std::string InsertValueSql(const Expr& value, const StoreTarget& store, size_t index,
                             Out& o) override {
    const std::string column =
        store.columns && index < store.columns->size() ? (*store.columns)[index] : "";
    if (value.kind == ExprKind::kVariable || value.kind == ExprKind::kParam) {
      SqlType t = ST(value, *o.vars);
      if (!column.empty() && (t.kind == TypeKind::kDecimal || IsFloat(t)))
        return Assigned(value, E(value, o), store.table, column, o);
      return E(value, o, Typing::kUntyped);
    }
    if (!core::IsPlainLiteral(value) && !column.empty())
      return Assigned(value, E(value, o), store.table, column, o);
    return E(value, o);
  }

  std::string AssignmentSql(const Assignment& a, const Name& target, Out& o) override {
    std::string table = TableName(target, o.text);
    if (a.op != "=") {
      // The operator's result, as SET c = c op (x) gives it.
      std::string value =
          Ident(a.column.back()) + " " + a.op.substr(0, 1) + " (" + E(*a.value, o) + ")";
      return Assigned(*a.value, value, table, a.column.back(), o);
    }
    // An UPDATE's literal is converted too (no batch shares its statement).
    if (core::IsPlainLiteral(*a.value))
      return Assigned(*a.value, E(*a.value, o), table, a.column.back(), o);
    std::vector<std::string> column{a.column.back()};
    return InsertValueSql(*a.value, StoreTarget{table, &column}, 0, o);
  }

  void AfterInsert(const Stmt& s, std::vector<SqlText>* out) override {
    if (!s.select) return;
    std::string bare;
    if (TempName(s.target, &bare)) {
      // A "#" table filled from a query has no statistics yet, and without them the
      // planner may join it with nested loops that read it once per row of the other
      // side: at tens of thousands of items that turns seconds into minutes.
      SqlText analyze;
      analyze.text = "ANALYZE " + TableName(s.target, &analyze);
      out->push_back(analyze);
      return;
    }
    // A permanent table filled from a query: the backend decides after the fact
    // whether its statistics need renewing (Backend::AfterFill).
    (*out)[0].fills_table = TableName(s.target, &(*out)[0]);
  }

  std::string ColumnDefSql(const ColumnDef& c, bool table_has_identity) override {
    (void)table_has_identity;
    std::string s;
    if (c.identity) {
      s = std::string(c.type.kind == TypeKind::kBigInt ? "bigint" : "integer") +
          " GENERATED ALWAYS AS IDENTITY (START WITH " + std::to_string(c.seed) +
          " INCREMENT BY " + std::to_string(c.step) + ")";
    } else {
      s = PgType(c.type);
    }
    if (c.not_null || c.identity) s += " NOT NULL";
    if (c.primary_key) s += " PRIMARY KEY";
    return s;
  }

  // Index names are per schema in PostgreSQL and per table in T-SQL.
  std::string IndexName(const Stmt& s, SqlText* t, bool qualified) override {
    std::string bare;
    std::string index = Lower(s.index_name);
    if (TempName(s.target, &bare)) {
      t->has_temp = true;
      return std::string(qualified ? "pg_temp." : "") + TempMark(bare + "__" + index);
    }
    std::string name = Lower(s.target.back()) + "__" + index;
    if (name.size() > 63) name = name.substr(0, 63);
    return Ident(name);
  }
};

SqlText PostgresGenerator::CreateTable(const Name& target,
                                       const std::vector<OutputColumn>& columns) {
  SqlText t;
  std::string body;
  for (const auto& c : columns) {
    if (!body.empty()) body += ", ";
    body += Ident(c.name) + " ";
    if (c.identity) {
      body += "bigint GENERATED BY DEFAULT AS IDENTITY";
      continue;
    }
    if (c.type.kind == TypeKind::kUnknown || c.type.name == "NUMBER") {
      body += c.type.name == "NUMBER" ? "numeric" : "citext";
    } else {
      body += PgType(c.type);
    }
  }
  t.text = "CREATE TABLE " + TableName(target, &t) + " (" + body + ")";
  return t;
}

}  // namespace

std::unique_ptr<Generator> MakePostgresGenerator() { return std::make_unique<PostgresGenerator>(); }

namespace {

// A text column compared with a number converts its text to the number's type, as the
// number outranks the text types (refused, 245 or 8114, when it reads as none): one
// operator for each comparison, number type and side.
std::string TextNumberComparisonsSql() {
  static const char* const kOps[][2] = {{"=", "eq"}, {"<>", "ne"}, {"<", "lt"},
                                        {">", "gt"}, {"<=", "le"}, {">=", "ge"}};
  static const char* const kTypes[] = {"integer", "bigint", "numeric"};
  std::string s = "DO $$ BEGIN ";
  for (const char* type : kTypes) {
    for (const auto& op : kOps) {
      for (int text_left = 1; text_left >= 0; --text_left) {
        std::string name = std::string("tsql_") + (text_left ? "citext_" : "") + op[1] + "_" +
                           type + (text_left ? "" : "_citext");
        std::string left = text_left ? "citext" : type, right = text_left ? type : "citext";
        std::string a = text_left ? std::string("CAST(CAST(a AS text) AS ") + type + ")" : "a";
        std::string b = text_left ? "b" : std::string("CAST(CAST(b AS text) AS ") + type + ")";
        s += "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = '" + name + "') THEN " +
             "CREATE FUNCTION " + name + "(a " + left + ", b " + right +
             ") RETURNS boolean LANGUAGE sql IMMUTABLE STRICT AS 'SELECT " + a + " " + op[0] + " " +
             b + "'; END IF; " + "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '" +
             op[0] + "' AND oprleft = '" + left + "'::regtype AND oprright = '" + right +
             "'::regtype) THEN CREATE OPERATOR " + op[0] + " (LEFTARG = " + left +
             ", RIGHTARG = " + right + ", FUNCTION = " + name + "); END IF; ";
      }
    }
  }
  return s + "END $$";
}

}  // namespace

std::vector<std::string> PostgresSetupSql() {
  return {
      "CREATE EXTENSION IF NOT EXISTS citext",
      "CREATE TABLE IF NOT EXISTS tsql_procedures (name citext PRIMARY KEY, params text, body text "
      "NOT "
      "NULL)",
      // "+" of two texts joins them, as T-SQL's "+" does when both sides are texts
      // (the engine chooses it only where it knows both operands are texts). The
      // functions are made only where missing: every process's first connection runs
      // this, and replacing them each time would write the catalogue on every start
      // (and two processes replacing one function at once can fail).
      "DO $$ BEGIN "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_text_add') THEN "
      "CREATE FUNCTION tsql_text_add(a text, b text) RETURNS text LANGUAGE sql IMMUTABLE STRICT "
      "AS 'SELECT a || b'; END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_citext_add') THEN "
      "CREATE FUNCTION tsql_citext_add(a citext, b citext) RETURNS citext LANGUAGE sql IMMUTABLE "
      "STRICT AS 'SELECT CAST(CAST(a AS text) || CAST(b AS text) AS citext)'; END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_days_add') THEN "
      "CREATE FUNCTION tsql_days_add(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT a + b * interval ''1 day'''; END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_days_sub') THEN "
      "CREATE FUNCTION tsql_days_sub(a timestamp, b numeric) RETURNS timestamp LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT a - b * interval ''1 day'''; END IF; "
      // AVG as T-SQL types it: tsql_avg_as(avg(x), min(x)) is the average in the type
      // that T-SQL gives AVG of x's type, which min(x) carries.
      // tsql_store_decimal(column, value) and tsql_store_float: the value as SQL Server
      // stores it in the column whose type the first argument (a NULL of it) carries:
      // truncated into whole numbers, unchanged otherwise.
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_store_decimal') THEN "
      "CREATE FUNCTION tsql_store_decimal(c integer, v numeric) RETURNS integer LANGUAGE sql "
      "IMMUTABLE AS 'SELECT CAST(trunc(v) AS integer)'; "
      "CREATE FUNCTION tsql_store_decimal(c smallint, v numeric) RETURNS smallint LANGUAGE sql "
      "IMMUTABLE AS 'SELECT CAST(trunc(v) AS smallint)'; "
      "CREATE FUNCTION tsql_store_decimal(c bigint, v numeric) RETURNS bigint LANGUAGE sql "
      "IMMUTABLE AS 'SELECT CAST(trunc(v) AS bigint)'; "
      "CREATE FUNCTION tsql_store_decimal(c anyelement, v numeric) RETURNS numeric LANGUAGE sql "
      "IMMUTABLE AS 'SELECT v'; END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_store_float') THEN "
      "CREATE FUNCTION tsql_store_float(c integer, v double precision) RETURNS integer "
      "LANGUAGE sql IMMUTABLE AS 'SELECT CAST(trunc(v) AS integer)'; "
      "CREATE FUNCTION tsql_store_float(c smallint, v double precision) RETURNS smallint "
      "LANGUAGE sql IMMUTABLE AS 'SELECT CAST(trunc(v) AS smallint)'; "
      "CREATE FUNCTION tsql_store_float(c bigint, v double precision) RETURNS bigint "
      "LANGUAGE sql IMMUTABLE AS 'SELECT CAST(trunc(v) AS bigint)'; "
      "CREATE FUNCTION tsql_store_float(c anyelement, v double precision) RETURNS double "
      "precision LANGUAGE sql IMMUTABLE AS 'SELECT v'; END IF; "
      // ISDATE: 1 for a text that converts to a timestamp, 0 otherwise (the words the
      // server reads as dates, such as 'today', are no dates to T-SQL).
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_isdate') THEN "
      "CREATE FUNCTION tsql_isdate(t text) RETURNS integer LANGUAGE plpgsql STABLE AS '"
      "BEGIN IF t IS NULL OR t ~* ''^\\s*[-+]?(now|today|tomorrow|yesterday|epoch|infinity|"
      "allballs)\\s*$'' THEN RETURN 0; END IF; PERFORM CAST(t AS timestamp); RETURN 1; "
      "EXCEPTION WHEN others THEN RETURN 0; END'; END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tsql_avg_as') THEN "
      "CREATE FUNCTION tsql_avg_as(a numeric, b smallint) RETURNS integer LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT CAST(trunc(a) AS integer)'; "
      "CREATE FUNCTION tsql_avg_as(a numeric, b integer) RETURNS integer LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT CAST(trunc(a) AS integer)'; "
      "CREATE FUNCTION tsql_avg_as(a numeric, b bigint) RETURNS bigint LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT CAST(trunc(a) AS bigint)'; "
      "CREATE FUNCTION tsql_avg_as(a numeric, b numeric) RETURNS numeric LANGUAGE sql "
      "IMMUTABLE STRICT AS 'SELECT a'; "
      "CREATE FUNCTION tsql_avg_as(a double precision, b double precision) RETURNS double "
      "precision LANGUAGE sql IMMUTABLE STRICT AS 'SELECT a'; END IF; "
      "END $$",
      "DO $$ BEGIN "
      "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '+' AND oprleft = 'text'::regtype "
      "AND oprright = 'text'::regtype) THEN "
      "CREATE OPERATOR + (LEFTARG = text, RIGHTARG = text, FUNCTION = tsql_text_add); END IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '+' AND oprleft = "
      "'citext'::regtype "
      "AND oprright = 'citext'::regtype) THEN "
      "CREATE OPERATOR + (LEFTARG = citext, RIGHTARG = citext, FUNCTION = tsql_citext_add); END "
      "IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '+' AND oprleft = "
      "'timestamp'::regtype AND oprright = 'numeric'::regtype) THEN "
      "CREATE OPERATOR + (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = tsql_days_add); END "
      "IF; "
      "IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '-' AND oprleft = "
      "'timestamp'::regtype AND oprright = 'numeric'::regtype) THEN "
      "CREATE OPERATOR - (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = tsql_days_sub); END "
      "IF; "
      "END $$",
      TextNumberComparisonsSql(),
  };
}

std::string PostgresLiteral(const Value& value) {
  switch (value.index()) {
    case 0:
      return "NULL";
    case 1: {
      int64_t i = std::get<int64_t>(value);
      return i < 0 ? "(" + std::to_string(i) + ")" : std::to_string(i);
    }
    case 2: {
      double d = std::get<double>(value);
      if (!std::isfinite(d))
        return std::isnan(d) ? "'NaN'::float8"
               : d > 0       ? "'Infinity'::float8"
                             : "'-Infinity'::float8";
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      std::string s(buf, r.ptr);
      if (s.find_first_of(".e") == std::string::npos) s += ".0";  // a decimal, as the double was
      return d < 0 ? "(" + s + ")" : s;
    }
    case 3:
      return QuoteString(std::get<std::string>(value));
    case 5: {
      // Every digit of an exact decimal, as a numeric literal.
      const Decimal& d = std::get<Decimal>(value);
      std::string s = d.ToString();
      if (s.find('.') == std::string::npos) s += ".0";
      return d.IsNegative() ? "(" + s + ")" : s;
    }
    default: {
      const auto& b = std::get<std::vector<uint8_t>>(value);
      static const char kHex[] = "0123456789abcdef";
      std::string s = "'\\x";
      for (uint8_t c : b) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
      }
      return s + "'::bytea";
    }
  }
}

const char* PostgresLiteralType(const Value& value) {
  switch (value.index()) {
    case 1: {
      // A negative number is the negation of its digits, which are int8 from
      // 2147483648 on and numeric beyond int8.
      const int64_t i = std::get<int64_t>(value);
      if (i == std::numeric_limits<int64_t>::min()) return "numeric";
      return i > std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()
                 ? "int4"
                 : "int8";
    }
    case 2:
      return std::isfinite(std::get<double>(value)) ? "numeric" : "float8";
    case 4:
      return "bytea";
    case 5:
      return "numeric";
    default:
      return "unknown";
  }
}

std::vector<PostgresMarker> FindPostgresMarkers(std::string_view sql) {
  std::vector<PostgresMarker> out;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j + 1;
      continue;
    }
    if (c == '$' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])) &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_'))) {
      size_t j = i + 1;
      size_t index = 0;
      while (j < n && std::isdigit(static_cast<unsigned char>(sql[j])))
        index = index * 10 + (sql[j++] - '0');
      out.push_back({i, j, index});
      i = j;
      continue;
    }
    // "$$ ... $$" bodies (the set-up's) pass unchanged.
    if (c == '$' && i + 1 < n && sql[i + 1] == '$') {
      size_t end = sql.find("$$", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      continue;
    }
    ++i;
  }
  return out;
}

std::string BindPostgresValues(const std::string& sql, std::span<const Value> values,
                               bool describe_only) {
  std::string out;
  out.reserve(sql.size() + 16 * values.size());
  size_t at = 0;
  for (const PostgresMarker& m : FindPostgresMarkers(sql)) {
    out.append(sql, at, m.begin - at);
    if (describe_only || m.index == 0 || m.index > values.size()) {
      out += "NULL";
    } else {
      out += PostgresLiteral(values[m.index - 1]);
    }
    at = m.end;
  }
  out.append(sql, at, std::string::npos);
  return out;
}

std::string TsqlTypeOfPostgres(const std::string& pg) {
  std::string t = Lower(pg);
  if (t == "integer") return "INT";
  if (t == "smallint") return "SMALLINT";
  if (t == "bigint") return "BIGINT";
  if (t == "boolean") return "BIT";
  if (t == "double precision") return "FLOAT";
  if (t == "real") return "REAL";
  if (t == "numeric") return "DECIMAL(0,0)";
  if (t.rfind("numeric(", 0) == 0) return "DECIMAL" + t.substr(7);
  if (t == "citext" || t == "text" || t.rfind("character", 0) == 0) {
    size_t paren = t.find('(');
    return paren == std::string::npos ? "NVARCHAR" : "NVARCHAR" + t.substr(paren);
  }
  if (t.rfind("timestamp", 0) == 0 || t == "date") return "DATETIME";
  if (t == "bytea") return "VARBINARY";
  return "";
}

}  // namespace rt::tsql
