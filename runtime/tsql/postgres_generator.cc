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
#include <functional>
#include <limits>
#include <set>

#include "runtime/com/error.h"
#include "runtime/tsql/values.h"

namespace rt::tsql {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

[[noreturn]] void Unsupported(const std::string& what) {
  throw ComError(102, "T-SQL",
                 "Incorrect syntax near '" + what + "': not supported by this engine.");
}

std::string QuoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

bool IsPlainIdentifier(std::string_view s) {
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

std::string Ident(std::string_view name) {
  std::string lower = Lower(name);
  if (IsPlainIdentifier(name) && !IsPgReserved(lower)) return std::string(name);
  std::string out = "\"";
  for (char c : lower) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A "#" table named by `name`: "#t", "TEMPDB..#t", "tempdb.dbo.#t".
bool IsTempName(const Name& name, std::string* bare) {
  if (name.empty()) return false;
  const std::string& last = name.back();
  bool in_tempdb = name.size() > 1 && SameText(name.front(), "tempdb");
  std::string b;
  if (!last.empty() && last[0] == '#') {
    b = last.substr(1);
    if (!b.empty() && b[0] == '#') b = b.substr(1);
  } else if (in_tempdb) {
    b = last;
  } else {
    return false;
  }
  if (!IsPlainIdentifier(b)) Unsupported(last);
  *bare = Lower(b);
  return true;
}

std::string TempMark(const std::string& bare) {
  return std::string(1, kTempOpen) + bare + std::string(1, kTempClose);
}

bool IsNumberText(std::string_view s) { return ParseNumberText(s).has_value(); }

// The literal of a number written as text ("010" -> 10).
std::string NumberLiteralOf(std::string_view s) {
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

struct Out {
  SqlText* text;
  const VariableTypes* vars;
  std::map<std::string, int> var_slots;
  std::map<int, int> marker_slots;
};

// How an operand is written: typed (a variable carries a cast to its declared type)
// or untyped (a bound value stays a literal of unknown type, so that PostgreSQL gives
// it the type of the column it meets, as T-SQL converts it).
enum class Typing { kTyped, kUntyped };

class PostgresGenerator : public Generator {
 public:
  const char* EngineName() const override { return "PostgreSQL"; }
  bool KeepsExactDecimals() const override { return true; }

  std::vector<SqlText> Statement(const Stmt& stmt, const VariableTypes& vars) override;
  SqlText Query(const Select& select, const VariableTypes& vars, bool ignore_into) override {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    t.text = SelectSql(select, o, true);
    return t;
  }
  SqlText Scalar(const Expr& expr, const VariableTypes& vars) override {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    t.text = "SELECT " + E(expr, o);
    return t;
  }
  SqlText Condition(const Expr& expr, const VariableTypes& vars) override {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    t.text = "SELECT CASE WHEN " + E(expr, o) + " THEN 1 ELSE 0 END";
    return t;
  }
  SqlText CreateTable(const Name& target, const std::vector<OutputColumn>& columns) override;
  SqlText InsertFromQuery(const Name& target, const SqlText& query) override {
    SqlText t = query;
    std::string table = TableName(target, &t);
    t.text = "INSERT INTO " + table + " " + query.text;
    return t;
  }
  SqlType StaticType(const Expr& expr, const VariableTypes& vars) override {
    return ST(expr, vars);
  }
  std::string InsertLiteral(const Expr& expr) override {
    if (!IsLiteral(expr)) return {};
    SqlText t;
    VariableTypes none;
    Out o{&t, &none, {}, {}};
    return InsertValue(expr, o);
  }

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

 private:
  // ---- names -----------------------------------------------------------------------

  std::string TableName(const Name& name, SqlText* text) {
    std::string bare;
    if (IsTempName(name, &bare)) {
      text->has_temp = true;
      return "pg_temp." + TempMark(bare);
    }
    // The standard's catalogue views keep their schema (INFORMATION_SCHEMA.TABLES).
    if (name.size() >= 2 && SameText(name[name.size() - 2], "INFORMATION_SCHEMA"))
      return "information_schema." + Ident(name.back());
    return Ident(name.back());
  }

  std::string Qualifier(const Name& qualifier, SqlText* text) {
    std::string bare;
    if (IsTempName(qualifier, &bare)) {
      text->has_temp = true;
      return TempMark(bare);
    }
    return Ident(qualifier.back());
  }

  std::string Param(const ParamRef& ref, Out& o) {
    if (ref.kind == ParamRef::Kind::kVariable) {
      auto it = o.var_slots.find(ref.name);
      if (it != o.var_slots.end()) return "$" + std::to_string(it->second);
      o.text->params.push_back(ref);
      int slot = static_cast<int>(o.text->params.size());
      o.var_slots[ref.name] = slot;
      return "$" + std::to_string(slot);
    }
    auto it = o.marker_slots.find(ref.index);
    if (it != o.marker_slots.end()) return "$" + std::to_string(it->second);
    o.text->params.push_back(ref);
    int slot = static_cast<int>(o.text->params.size());
    o.marker_slots[ref.index] = slot;
    return "$" + std::to_string(slot);
  }

  // ---- static types --------------------------------------------------------------

  static SqlType Kind(TypeKind k, const char* name = "") {
    SqlType t;
    t.kind = k;
    t.name = name;
    return t;
  }

  static SqlType Number() { return Kind(TypeKind::kFloat, "NUMBER"); }

  SqlType ST(const Expr& e, const VariableTypes& vars) {
    switch (e.kind) {
      case ExprKind::kNumber: {
        if (e.text.find_first_of("eE") != std::string::npos) return Kind(TypeKind::kFloat, "FLOAT");
        size_t dot = e.text.find('.');
        if (dot == std::string::npos) {
          return e.text.size() > 9 ? Kind(TypeKind::kBigInt, "BIGINT")
                                   : Kind(TypeKind::kInt, "INT");
        }
        SqlType t = Kind(TypeKind::kDecimal, "DECIMAL");
        t.scale = static_cast<int>(e.text.size() - dot - 1);
        t.precision = std::max<int>(t.scale, static_cast<int>(e.text.size()) - 1);
        return t;
      }
      case ExprKind::kString:
        return Kind(TypeKind::kText, e.national ? "NVARCHAR" : "VARCHAR");
      case ExprKind::kVariable: {
        std::string n = Lower(e.text);
        if (n == "@@rowcount" || n == "@@trancount" || n == "@@error" || n == "@@identity" ||
            n == "@@spid" || n == "@@fetch_status") {
          return Kind(TypeKind::kInt, "INT");
        }
        auto it = vars.find(n);
        return it == vars.end() ? SqlType() : it->second;
      }
      case ExprKind::kColumn:
        if (e.parts.size() == 1 && SameText(e.parts[0], "CURRENT_TIMESTAMP"))
          return Kind(TypeKind::kDateTime, "DATETIME");
        return SqlType();
      case ExprKind::kUnary:
        if (e.text == "NOT") return Kind(TypeKind::kBit, "BIT");
        return ST(*e.args[0], vars);
      case ExprKind::kParen:
        return ST(*e.args[0], vars);
      case ExprKind::kBinary: {
        const std::string& op = e.text;
        if (op == "AND" || op == "OR" || op == "=" || op == "<>" || op == "<" || op == ">" ||
            op == "<=" || op == ">=" || op == "!=") {
          return Kind(TypeKind::kBit, "BIT");
        }
        SqlType a = ST(*e.args[0], vars), b = ST(*e.args[1], vars);
        if (op == "+" && a.kind == TypeKind::kText && b.kind == TypeKind::kText) return a;
        if ((op == "+" || op == "-") &&
            (a.kind == TypeKind::kDateTime || b.kind == TypeKind::kDateTime))
          return Kind(TypeKind::kDateTime, "DATETIME");
        if (a.IsNumeric() && b.IsNumeric()) {
          if (a.kind == TypeKind::kFloat || b.kind == TypeKind::kFloat)
            return a.kind == TypeKind::kFloat ? a : b;
          if (a.IsExactNumeric() || b.IsExactNumeric()) {
            SqlType t = Kind(TypeKind::kDecimal, "DECIMAL");
            t.scale = std::max(a.scale, b.scale);
            t.precision = 38;
            if (op == "/") t.scale = std::max(t.scale, 6);
            return t;
          }
          return a.kind == TypeKind::kBigInt ? a : b;
        }
        if (op == "+" && (a.kind == TypeKind::kText || b.kind == TypeKind::kText)) return SqlType();
        if (a.IsNumeric() || b.IsNumeric() || op != "+") return Number();
        return SqlType();
      }
      case ExprKind::kFunction:
        return FunctionType(e, vars);
      case ExprKind::kCase: {
        for (size_t i = 1; i < e.args.size(); i += 2) {
          SqlType t = ST(*e.args[i], vars);
          if (t.kind != TypeKind::kUnknown) return t;
        }
        return e.else_expr ? ST(*e.else_expr, vars) : SqlType();
      }
      case ExprKind::kCast:
        return e.type;
      case ExprKind::kSubquery: {
        const auto& items = e.query->cores[0].items;
        return items.empty() || !items[0].expr ? SqlType() : ST(*items[0].expr, vars);
      }
      case ExprKind::kExists:
      case ExprKind::kIn:
      case ExprKind::kBetween:
      case ExprKind::kLike:
      case ExprKind::kIsNull:
        return Kind(TypeKind::kBit, "BIT");
      case ExprKind::kIdentity:
        return Kind(TypeKind::kInt, "INT");
      default:
        return SqlType();
    }
  }

  SqlType FunctionType(const Expr& e, const VariableTypes& vars) {
    const std::string& f = e.text;
    auto arg = [&](size_t i) { return i < e.args.size() ? ST(*e.args[i], vars) : SqlType(); };
    static const std::set<std::string> kInts = {
        "COUNT", "LEN",       "CHARINDEX", "DATEDIFF",   "DATEPART", "YEAR",    "MONTH",
        "DAY",   "ISNUMERIC", "OBJECT_ID", "DATALENGTH", "ASCII",    "UNICODE", "SIGN"};
    static const std::set<std::string> kBigInts = {"ROW_NUMBER", "RANK",           "DENSE_RANK",
                                                   "COUNT_BIG",  "SCOPE_IDENTITY", "NTILE"};
    static const std::set<std::string> kTexts = {
        "SUBSTRING", "LEFT",      "RIGHT",       "LTRIM",      "RTRIM",   "UPPER",  "LOWER",
        "REPLACE",   "REPLICATE", "SPACE",       "CHAR",       "NCHAR",   "CONCAT", "NEWID",
        "DB_NAME",   "USER_NAME", "SUSER_SNAME", "SUSER_NAME", "REVERSE", "STR",    "TRIM"};
    if (kInts.count(f)) return Kind(TypeKind::kInt, "INT");
    if (kBigInts.count(f)) return Kind(TypeKind::kBigInt, "BIGINT");
    if (kTexts.count(f)) return Kind(TypeKind::kText, "NVARCHAR");
    if (f == "GETDATE" || f == "GETUTCDATE" || f == "SYSDATETIME" || f == "DATEADD" ||
        f == "CURRENT_TIMESTAMP") {
      return Kind(TypeKind::kDateTime, "DATETIME");
    }
    if (f == "SUM" || f == "MIN" || f == "MAX" || f == "ABS" || f == "ROUND" || f == "CEILING" ||
        f == "FLOOR" || f == "NULLIF") {
      SqlType t = arg(0);
      if (t.kind == TypeKind::kUnknown &&
          (f == "ROUND" || f == "CEILING" || f == "FLOOR" || f == "ABS"))
        return Number();
      return t;
    }
    if (f == "AVG") {
      SqlType t = AverageType(arg(0));
      return t.kind == TypeKind::kUnknown ? Number() : t;
    }
    if (f == "POWER" || f == "SQRT") return Kind(TypeKind::kFloat, "FLOAT");
    if (f == "ISNULL" || f == "COALESCE") {
      for (size_t i = 0; i < e.args.size(); ++i) {
        SqlType t = arg(i);
        if (t.kind != TypeKind::kUnknown) return t;
      }
    }
    return SqlType();
  }

  // ---- expressions --------------------------------------------------------------

  static bool IsColumn(const Expr& e) {
    return e.kind == ExprKind::kColumn &&
           !(e.parts.size() == 1 &&
             (SameText(e.parts[0], "CURRENT_TIMESTAMP") || SameText(e.parts[0], "CURRENT_USER") ||
              SameText(e.parts[0], "USER")));
  }

  std::string E(const Expr& e, Out& o, Typing typing = Typing::kTyped) {
    switch (e.kind) {
      case ExprKind::kNumber:
        return e.text;
      case ExprKind::kString:
        return QuoteString(e.text);
      case ExprKind::kNull:
        return "NULL";
      case ExprKind::kVariable:
        return Variable(e, o, typing);
      case ExprKind::kParam:
        return Param(ParamRef{ParamRef::Kind::kMarker, "", e.param_index}, o);
      case ExprKind::kStar:
        return e.parts.empty() ? "*" : Qualifier(e.parts, o.text) + ".*";
      case ExprKind::kColumn:
        return Column(e, o);
      case ExprKind::kParen:
        return "(" + E(*e.args[0], o, typing) + ")";
      case ExprKind::kUnary:
        if (e.text == "NOT") return "NOT " + E(*e.args[0], o);
        return e.text + E(*e.args[0], o);
      case ExprKind::kBinary:
        return BinarySql(e, o);
      case ExprKind::kFunction:
        return FunctionSql(e, o);
      case ExprKind::kCase: {
        std::string s = "CASE";
        if (e.operand) {
          // CASE x WHEN v: each WHEN compares as x = v does.
          s = "CASE";
          for (size_t i = 0; i + 1 < e.args.size(); i += 2)
            s += " WHEN " + Comparison(*e.operand, "=", *e.args[i], o) + " THEN " +
                 E(*e.args[i + 1], o);
        } else {
          for (size_t i = 0; i + 1 < e.args.size(); i += 2)
            s += " WHEN " + E(*e.args[i], o) + " THEN " + E(*e.args[i + 1], o);
        }
        if (e.else_expr) s += " ELSE " + E(*e.else_expr, o);
        return s + " END";
      }
      case ExprKind::kCast:
        return CastSql(e, o);
      case ExprKind::kSubquery:
        return "(" + SelectSql(*e.query, o, false) + ")";
      case ExprKind::kExists:
        return "EXISTS (" + SelectSql(*e.query, o, false) + ")";
      case ExprKind::kIn: {
        const Expr& left = *e.args[0];
        std::string s;
        if (e.query) {
          s = Side(left, nullptr, o) + (e.negated ? " NOT IN (" : " IN (") +
              SelectSql(*e.query, o, false);
        } else {
          s = Side(left, e.args.size() > 1 ? e.args[1].get() : nullptr, o) +
              (e.negated ? " NOT IN (" : " IN (");
          for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1) s += ", ";
            s += Side(*e.args[i], &left, o);
          }
        }
        return s + ")";
      }
      case ExprKind::kBetween:
        return Side(*e.args[0], e.args[1].get(), o) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
               Side(*e.args[1], e.args[0].get(), o) + " AND " +
               Side(*e.args[2], e.args[0].get(), o);
      case ExprKind::kLike:
        return LikeSql(e, o);
      case ExprKind::kIsNull:
        return E(*e.args[0], o) + (e.negated ? " IS NOT NULL" : " IS NULL");
      case ExprKind::kIdentity: {
        std::string n = "row_number() OVER ()";
        if (e.step != 1)
          n = "(" + n + " - 1) * " + std::to_string(e.step) + " + " + std::to_string(e.seed);
        else if (e.seed != 1)
          n = "(" + n + " + " + std::to_string(e.seed - 1) + ")";
        return n;
      }
    }
    return "NULL";
  }

  std::string Variable(const Expr& e, Out& o, Typing typing) {
    std::string n = Lower(e.text);
    if (n == "@@identity") return "lastval()";
    if (n == "@@error") return "0";
    if (n == "@@version") return "version()";
    if (n == "@@spid") return "pg_backend_pid()";
    if (n == "@@rowcount" || n == "@@trancount" || n == "@@fetch_status") {
      return Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o);
    }
    if (n.rfind("@@", 0) == 0) Unsupported(e.text);
    auto it = o.vars->find(n);
    if (it == o.vars->end()) {
      throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + e.text + "\".");
    }
    std::string p = Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o);
    if (typing == Typing::kUntyped || it->second.kind == TypeKind::kUnknown) return p;
    return "CAST(" + p + " AS " + PgType(it->second) + ")";
  }

  std::string Column(const Expr& e, Out& o) {
    const Name& parts = e.parts;
    if (parts.size() == 1) {
      std::string u = Upper(parts[0]);
      if (u == "CURRENT_TIMESTAMP") return "CAST(clock_timestamp() AS timestamp(3))";
      if (u == "CURRENT_USER" || u == "SESSION_USER" || u == "SYSTEM_USER" || u == "USER")
        return "'dbo'";
      return Ident(parts[0]);
    }
    Name qualifier(parts.begin(), parts.end() - 1);
    while (!qualifier.empty() && qualifier.back().empty()) qualifier.pop_back();
    if (qualifier.empty()) return Ident(parts.back());
    return Qualifier(qualifier, o.text) + "." + Ident(parts.back());
  }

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
      if (other_type.IsNumeric() && IsNumberText(e.text)) return NumberLiteralOf(e.text);
      if (other && other->kind == ExprKind::kString) return "CAST(" + E(e, o) + " AS citext)";
      if (other_type.kind == TypeKind::kUnknown) return E(e, o);
      return "CAST(" + E(e, o) + " AS citext)";
    }
    if ((e.kind == ExprKind::kVariable || e.kind == ExprKind::kParam) && other_column) {
      return E(e, o, Typing::kUntyped);
    }
    SqlType t = ST(e, *o.vars);
    std::string s = E(e, o);
    if (t.kind == TypeKind::kText && e.kind != ExprKind::kVariable)
      return "CAST(" + s + " AS citext)";
    return s;
  }

  std::string Comparison(const Expr& a, const std::string& op, const Expr& b, Out& o) {
    std::string pg_op = op == "!=" ? "<>" : op == "!<" ? ">=" : op == "!>" ? "<=" : op;
    return Side(a, &b, o) + " " + pg_op + " " + Side(b, &a, o);
  }

  std::string BinarySql(const Expr& e, Out& o) {
    const std::string& op = e.text;
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    if (op == "AND" || op == "OR") return E(a, o) + " " + op + " " + E(b, o);
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
        op == "!=" || op == "!<" || op == "!>") {
      return Comparison(a, op, b, o);
    }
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
        return NumberLiteralOf(a.text) + " + " + E(b, o);
      if (b.kind == ExprKind::kString && ta.IsNumeric() && IsNumberText(b.text))
        return E(a, o) + " + " + NumberLiteralOf(b.text);
      // Otherwise the engine resolves "+" (the set-up's text operators included).
      return E(a, o, Typing::kTyped) + " + " + E(b, o, Typing::kTyped);
    }
    if (op == "-" && ta.kind == TypeKind::kDateTime && tb.IsNumeric()) {
      return "(" + E(a, o) + " - (" + E(b, o) + ") * interval '1 day')";
    }
    if (op == "^") return E(a, o) + " # " + E(b, o);
    return E(a, o) + " " + op + " " + E(b, o);
  }

  std::string LikeSql(const Expr& e, Out& o) {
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

  std::string Args(const Expr& e, Out& o, size_t from = 0) {
    std::string s;
    for (size_t i = from; i < e.args.size(); ++i) {
      if (i > from) s += ", ";
      s += E(*e.args[i], o);
    }
    return s;
  }

  void ArgCount(const Expr& e, size_t min, size_t max) {
    if (e.args.size() < min || e.args.size() > max) {
      throw ComError(174, "T-SQL",
                     "The " + Lower(e.text) + " function requires " + std::to_string(min) +
                         (min == max ? "" : " to " + std::to_string(max)) + " argument(s).");
    }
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

  std::string Over(const Expr& e, Out& o) {
    if (!e.has_over) return "";
    std::string s = " OVER (";
    if (!e.over_partition.empty()) {
      s += "PARTITION BY ";
      for (size_t i = 0; i < e.over_partition.size(); ++i) {
        if (i) s += ", ";
        s += E(*e.over_partition[i], o);
      }
    }
    if (!e.over_order.empty()) {
      if (!e.over_partition.empty()) s += " ";
      s += "ORDER BY ";
      for (size_t i = 0; i < e.over_order.size(); ++i) {
        if (i) s += ", ";
        s += E(*e.over_order[i], o) + (e.over_descending[i] ? " DESC" : "");
      }
    }
    return s + ")";
  }

  std::string ObjectIdSql(const Expr& e, Out& o) {
    if (e.args.empty() || e.args[0]->kind != ExprKind::kString) Unsupported("OBJECT_ID");
    Name name;
    std::string text = e.args[0]->text;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '.') {
        std::string part = text.substr(start, i - start);
        if (part.size() >= 2 && part.front() == '[' && part.back() == ']')
          part = part.substr(1, part.size() - 2);
        name.push_back(part);
        start = i + 1;
      }
    }
    std::string bare;
    if (IsTempName(name, &bare)) {
      o.text->has_temp = true;
      return "(SELECT CAST(oid AS bigint) FROM pg_class WHERE relnamespace = pg_my_temp_schema() "
             "AND "
             "relname = '" +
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

  std::string FunctionSql(const Expr& e, Out& o) {
    const std::string& f = e.text;
    if (e.parts.size() > 1 && !SameText(e.parts[e.parts.size() - 2], "dbo")) Unsupported(f);
    auto simple = [&](const char* name, size_t min, size_t max) {
      ArgCount(e, min, max);
      return std::string(name) + "(" + Args(e, o) + ")";
    };
    if (f == "COUNT" || f == "COUNT_BIG" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX") {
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
    if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK") {
      if (!e.has_over) Unsupported(f);
      return Lower(f) + "()" + Over(e, o);
    }
    if (e.has_over) Unsupported(f + " OVER");
    if (f == "ISNULL") return simple("coalesce", 2, 2);
    if (f == "COALESCE") return simple("coalesce", 2, 64);
    if (f == "NULLIF") return simple("nullif", 2, 2);
    if (f == "ABS") return simple("abs", 1, 1);
    if (f == "ROUND") {
      ArgCount(e, 2, 3);
      std::string x = "CAST(" + E(*e.args[0], o) + " AS numeric)";
      std::string digits = "CAST(" + E(*e.args[1], o) + " AS integer)";
      if (e.args.size() == 3) {
        std::string fn = E(*e.args[2], o);
        return "(CASE WHEN coalesce(" + fn + ", 0) = 0 THEN round(" + x + ", " + digits +
               ") ELSE trunc(" + x + ", " + digits + ") END)";
      }
      return "round(" + x + ", " + digits + ")";
    }
    if (f == "CEILING") return simple("ceil", 1, 1);
    if (f == "FLOOR") return simple("floor", 1, 1);
    if (f == "SIGN") {
      ArgCount(e, 1, 1);
      return "CAST(sign(" + E(*e.args[0], o) + ") AS integer)";
    }
    if (f == "POWER") {
      ArgCount(e, 2, 2);
      return "power(CAST(" + E(*e.args[0], o) + " AS double precision), " + E(*e.args[1], o) + ")";
    }
    if (f == "SQRT") return simple("sqrt", 1, 1);
    if (f == "LEN") {
      ArgCount(e, 1, 1);
      return "length(rtrim(" + TextOf(*e.args[0], o) + "))";
    }
    if (f == "DATALENGTH") {
      ArgCount(e, 1, 1);
      return "octet_length(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "SUBSTRING") {
      ArgCount(e, 3, 3);
      return "substr(" + TextOf(*e.args[0], o) + ", " + E(*e.args[1], o) + ", " + E(*e.args[2], o) +
             ")";
    }
    if (f == "LEFT" || f == "RIGHT") {
      ArgCount(e, 2, 2);
      return Lower(f) + "(" + TextOf(*e.args[0], o) + ", " + E(*e.args[1], o) + ")";
    }
    if (f == "LTRIM" || f == "RTRIM" || f == "UPPER" || f == "LOWER") {
      ArgCount(e, 1, 1);
      return Lower(f) + "(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "TRIM") {
      ArgCount(e, 1, 1);
      return "btrim(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "REVERSE") {
      ArgCount(e, 1, 1);
      return "reverse(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "REPLACE") {
      ArgCount(e, 3, 3);
      return "replace(" + TextOf(*e.args[0], o) + ", " + TextOf(*e.args[1], o) + ", " +
             TextOf(*e.args[2], o) + ")";
    }
    if (f == "CHARINDEX") {
      ArgCount(e, 2, 3);
      std::string find = "lower(" + TextOf(*e.args[0], o) + ")";
      std::string in = "lower(" + TextOf(*e.args[1], o) + ")";
      if (e.args.size() == 2) return "strpos(" + in + ", " + find + ")";
      std::string start = "greatest(CAST(" + E(*e.args[2], o) + " AS integer), 1)";
      std::string pos = "strpos(substr(" + in + ", " + start + "), " + find + ")";
      return "(CASE WHEN " + pos + " = 0 THEN 0 ELSE " + pos + " + " + start + " - 1 END)";
    }
    if (f == "REPLICATE") {
      ArgCount(e, 2, 2);
      return "repeat(" + TextOf(*e.args[0], o) + ", CAST(" + E(*e.args[1], o) + " AS integer))";
    }
    if (f == "SPACE") {
      ArgCount(e, 1, 1);
      return "repeat(' ', CAST(" + E(*e.args[0], o) + " AS integer))";
    }
    if (f == "CHAR" || f == "NCHAR") {
      ArgCount(e, 1, 1);
      return "chr(CAST(" + E(*e.args[0], o) + " AS integer))";
    }
    if (f == "ASCII" || f == "UNICODE") {
      ArgCount(e, 1, 1);
      return "ascii(" + TextOf(*e.args[0], o) + ")";
    }
    if (f == "CONCAT") return simple("concat", 1, 64);
    if (f == "GETDATE" || f == "SYSDATETIME") {
      ArgCount(e, 0, 0);
      return "CAST(clock_timestamp() AS timestamp(3))";
    }
    if (f == "GETUTCDATE") {
      ArgCount(e, 0, 0);
      return "CAST(clock_timestamp() AT TIME ZONE 'UTC' AS timestamp(3))";
    }
    if (f == "NEWID") {
      ArgCount(e, 0, 0);
      return "CAST(gen_random_uuid() AS text)";
    }
    if (f == "ISNUMERIC") {
      ArgCount(e, 1, 1);
      return "(CASE WHEN " + TextOf(*e.args[0], o) +
             " ~ '^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$' THEN 1 ELSE 0 "
             "END)";
    }
    if (f == "YEAR" || f == "MONTH" || f == "DAY") {
      ArgCount(e, 1, 1);
      return "CAST(EXTRACT(" + f + " FROM " + AsTimestamp(*e.args[0], o) + ") AS integer)";
    }
    if (f == "DATEPART") {
      ArgCount(e, 2, 2);
      std::string part = DatePart(*e.args[0]);
      std::string x = AsTimestamp(*e.args[1], o);
      if (part == "dow") return "CAST(EXTRACT(dow FROM " + x + ") AS integer) + 1";
      if (part == "milliseconds")
        return "CAST(EXTRACT(milliseconds FROM " + x + ") AS integer) % 1000";
      return "CAST(trunc(EXTRACT(" + part + " FROM " + x + ")) AS integer)";
    }
    if (f == "DATEADD") {
      ArgCount(e, 3, 3);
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
      ArgCount(e, 3, 3);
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
    if (f == "OBJECT_ID") {
      ArgCount(e, 1, 2);
      return ObjectIdSql(e, o);
    }
    if (f == "SCOPE_IDENTITY") return "lastval()";
    if (f == "DB_NAME") return "current_database()";
    if (f == "USER_NAME" || f == "SUSER_SNAME" || f == "SUSER_NAME") return "'dbo'";
    throw ComError(195, "T-SQL", "'" + f + "' is not a recognized built-in function name.");
  }

  static std::string DateFormatOfStyle(int style) {
    switch (style) {
      case 20:
      case 120:
        return "YYYY-MM-DD HH24:MI:SS";
      case 21:
      case 121:
        return "YYYY-MM-DD HH24:MI:SS.MS";
      case 23:
        return "YYYY-MM-DD";
      case 102:
        return "YYYY.MM.DD";
      case 111:
        return "YYYY/MM/DD";
      case 112:
        return "YYYYMMDD";
      case 108:
      case 8:
        return "HH24:MI:SS";
      case 101:
        return "MM/DD/YYYY";
      case 103:
        return "DD/MM/YYYY";
      default:
        return "Mon DD YYYY HH12:MIAM";
    }
  }

  std::string CastSql(const Expr& e, Out& o) {
    const Expr& x = *e.args[0];
    const SqlType& t = e.type;
    SqlType from = ST(x, *o.vars);
    std::string v = E(x, o);
    switch (t.kind) {
      case TypeKind::kInt:
      case TypeKind::kBigInt: {
        std::string type = t.kind == TypeKind::kBigInt ? "bigint" : PgType(t);
        if (from.IsWhole() || x.kind == ExprKind::kString) return "CAST(" + v + " AS " + type + ")";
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
        if (dated) {
          int style = 0;
          if (e.style) {
            if (e.style->kind != ExprKind::kNumber) Unsupported("CONVERT style");
            style = std::stoi(e.style->text);
          }
          std::string ts = from.kind == TypeKind::kDateTime ? v : "CAST(" + v + " AS timestamp)";
          s = "to_char(" + ts + ", '" + DateFormatOfStyle(style) + "')";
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

  std::string TableRefSql(const TableRef& r, Out& o) {
    switch (r.kind) {
      case TableRef::Kind::kTable: {
        std::string s = TableName(r.name, o.text);
        if (!r.alias.empty()) s += " AS " + Ident(r.alias);
        return s;
      }
      case TableRef::Kind::kSubquery:
        return "(" + SelectSql(*r.query, o, false) + ") AS " + Ident(r.alias);
      case TableRef::Kind::kJoin: {
        std::string right = TableRefSql(*r.right, o);
        if (r.right->kind == TableRef::Kind::kJoin) right = "(" + right + ")";
        std::string s = TableRefSql(*r.left, o) + " " +
                        (r.join_type == "INNER" ? std::string("JOIN") : r.join_type + " JOIN") +
                        " " + right;
        if (r.on)
          s += " ON " + E(*r.on, o);
        else if (r.join_type != "CROSS")
          s += " ON true";
        return s;
      }
    }
    return "";
  }

  std::string FromSql(const std::vector<TableRefPtr>& from, Out& o) {
    std::string s;
    for (size_t i = 0; i < from.size(); ++i) {
      if (i) s += ", ";
      s += TableRefSql(*from[i], o);
    }
    return s;
  }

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

  static std::string QuotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  std::string CoreSql(const SelectCore& c, Out& o, bool assignments, bool named = false) {
    if (c.top_percent) Unsupported("TOP PERCENT");
    std::string s = "SELECT ";
    if (c.distinct) s += "DISTINCT ";
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (i) s += ", ";
      const SelectItem& item = c.items[i];
      if (!item.assign_var.empty() && assignments) {
        s += AssignedItem(item, o) + " AS " + Ident(item.assign_var.substr(1));
        continue;
      }
      s += E(*item.expr, o);
      if (named && !OutputName(item).empty()) {
        s += " AS " + QuotedName(OutputName(item));
      } else if (!item.alias.empty()) {
        s += " AS " + Ident(item.alias);
      } else if (!item.assign_var.empty()) {
        s += " AS " + Ident(item.assign_var.substr(1));
      }
    }
    if (!c.from.empty()) s += " FROM " + FromSql(c.from, o);
    if (c.where) s += " WHERE " + E(*c.where, o);
    if (!c.group_by.empty()) {
      s += " GROUP BY ";
      for (size_t i = 0; i < c.group_by.size(); ++i) {
        if (i) s += ", ";
        s += E(*c.group_by[i], o);
      }
    }
    if (c.having) s += " HAVING " + E(*c.having, o);
    return s;
  }

  std::string Limit(const Expr& top, Out& o) { return " LIMIT " + E(top, o, Typing::kUntyped); }

  // `named`: the statement's own result, whose column names the client sees; they keep
  // the letter case the T-SQL gave them (quoted), and ORDER BY names them so.
  std::string SelectSql(const Select& q, Out& o, bool assignments, bool named = false) {
    std::string s;
    bool compound = q.cores.size() > 1;
    for (size_t i = 0; i < q.cores.size(); ++i) {
      if (i) s += " " + q.set_ops[i - 1] + " ";
      const SelectCore& c = q.cores[i];
      bool core_named = named && i == 0;
      if (compound && c.top) {
        s += "(" + CoreSql(c, o, assignments, core_named) + Limit(*c.top, o) + ")";
      } else {
        s += CoreSql(c, o, assignments, core_named);
      }
    }
    std::map<std::string, std::string> outputs;  // lower case -> as written
    if (named) {
      for (const auto& item : q.cores[0].items) {
        std::string name = OutputName(item);
        if (!name.empty()) outputs.emplace(Lower(name), name);
      }
    }
    if (!q.order_by.empty()) {
      s += " ORDER BY ";
      for (size_t i = 0; i < q.order_by.size(); ++i) {
        if (i) s += ", ";
        const Expr& key = *q.order_by[i].expr;
        // ORDER BY 1: a position, not a constant.
        std::string key_sql = key.kind == ExprKind::kNumber ? key.text : "";
        if (key_sql.empty() && key.kind == ExprKind::kColumn && key.parts.size() == 1) {
          auto it = outputs.find(Lower(key.parts[0]));
          if (it != outputs.end()) key_sql = QuotedName(it->second);
        }
        if (key_sql.empty()) key_sql = E(key, o);
        s += key_sql + (q.order_by[i].descending ? " DESC" : "");
      }
    }
    if (!compound && q.cores[0].top) s += Limit(*q.cores[0].top, o);
    return s;
  }

  // ---- definitions ---------------------------------------------------------------

  std::string DefaultSql(const Expr& e, Out& o) { return "DEFAULT (" + E(e, o) + ")"; }

  static std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) s += ", ";
      s += Ident(names[i]);
    }
    return s;
  }

  // Index names are per schema in PostgreSQL and per table in T-SQL.
  std::string IndexName(const Stmt& s, SqlText* t, bool qualified) {
    std::string bare;
    std::string index = Lower(s.index_name);
    if (IsTempName(s.target, &bare)) {
      t->has_temp = true;
      return std::string(qualified ? "pg_temp." : "") + TempMark(bare + "__" + index);
    }
    std::string name = Lower(s.target.back()) + "__" + index;
    if (name.size() > 63) name = name.substr(0, 63);
    return Ident(name);
  }

  std::vector<SqlText> CreateTableStmt(const Stmt& s, const VariableTypes& vars) {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    std::string table = TableName(s.target, &t);
    std::string body;
    for (const auto& c : s.column_defs) {
      if (!body.empty()) body += ", ";
      body += Ident(c.name) + " ";
      if (c.identity) {
        body += std::string(c.type.kind == TypeKind::kBigInt ? "bigint" : "integer") +
                " GENERATED BY DEFAULT AS IDENTITY (START WITH " + std::to_string(c.seed) +
                " INCREMENT BY " + std::to_string(c.step) + ")";
      } else {
        body += PgType(c.type);
      }
      if (c.not_null || c.identity) body += " NOT NULL";
      if (c.primary_key) body += " PRIMARY KEY";
      if (c.unique) body += " UNIQUE";
      if (c.default_value) body += " " + DefaultSql(*c.default_value, o);
      if (c.check) body += " CHECK (" + E(*c.check, o) + ")";
      if (!c.references.empty()) {
        body += " REFERENCES " + TableName(c.references, &t);
        if (!c.ref_columns.empty()) body += " (" + Join(c.ref_columns) + ")";
      }
    }
    for (const auto& c : s.constraints) {
      body += ", ";
      switch (c.kind) {
        case TableConstraint::Kind::kPrimaryKey:
          body += "PRIMARY KEY (" + Join(c.columns) + ")";
          break;
        case TableConstraint::Kind::kUnique:
          body += "UNIQUE (" + Join(c.columns) + ")";
          break;
        case TableConstraint::Kind::kForeignKey:
          body += "FOREIGN KEY (" + Join(c.columns) + ") REFERENCES " + TableName(c.references, &t);
          if (!c.ref_columns.empty()) body += " (" + Join(c.ref_columns) + ")";
          break;
        case TableConstraint::Kind::kCheck:
          body += "CHECK (" + E(*c.check, o) + ")";
          break;
      }
    }
    t.text = "CREATE TABLE " + table + " (" + body + ")";
    return {t};
  }

  // ---- UPDATE and DELETE with FROM ---------------------------------------------------

  struct JoinStep {
    std::string type;
    const TableRef* ref;
    const Expr* on;
  };

  static bool Flatten(const TableRef& r, std::vector<JoinStep>* steps) {
    if (r.kind != TableRef::Kind::kJoin) {
      steps->push_back({"", &r, nullptr});
      return true;
    }
    if (!Flatten(*r.left, steps)) return false;
    if (r.right->kind == TableRef::Kind::kJoin) return false;
    steps->push_back({r.join_type, r.right.get(), r.on.get()});
    return true;
  }

  static bool Mentions(const Expr& e, const std::string& qualifier, const std::string& table) {
    if (e.kind == ExprKind::kColumn && e.parts.size() >= 2) {
      const std::string& q = e.parts[e.parts.size() - 2];
      if (SameText(q, qualifier) || SameText(q, table)) return true;
    }
    for (const auto& a : e.args)
      if (a && Mentions(*a, qualifier, table)) return true;
    if (e.operand && Mentions(*e.operand, qualifier, table)) return true;
    if (e.else_expr && Mentions(*e.else_expr, qualifier, table)) return true;
    return false;
  }

  static void Terms(const Expr& e, std::vector<const Expr*>* out) {
    if (e.kind == ExprKind::kBinary && e.text == "AND") {
      Terms(*e.args[0], out);
      Terms(*e.args[1], out);
    } else if (e.kind == ExprKind::kParen && e.args[0]->kind == ExprKind::kBinary &&
               e.args[0]->text == "AND") {
      Terms(*e.args[0], out);
    } else {
      out->push_back(&e);
    }
  }

  // SET column = value: a bound value stays untyped so that it takes the column's type.
  std::string SetValue(const Expr& value, Out& o) {
    if (value.kind == ExprKind::kVariable || value.kind == ExprKind::kParam)
      return E(value, o, Typing::kUntyped);
    return E(value, o);
  }

  std::vector<SqlText> UpdateStmt(const Stmt& s, const VariableTypes& vars) {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    for (const auto& a : s.sets)
      if (!a.var.empty()) Unsupported("UPDATE ... SET " + a.var);
    std::string target_word = s.target.back();
    const TableRef* target_ref = nullptr;
    std::vector<std::vector<JoinStep>> sources;
    for (const auto& item : s.from) {
      std::vector<JoinStep> steps;
      if (!Flatten(*item, &steps)) Unsupported("UPDATE ... FROM with a nested join");
      sources.push_back(std::move(steps));
    }
    if (s.target.size() == 1) {
      for (int pass = 0; pass < 2 && !target_ref; ++pass) {
        for (const auto& steps : sources) {
          for (const auto& st : steps) {
            if (st.ref->kind != TableRef::Kind::kTable) continue;
            bool match = pass == 0
                             ? (!st.ref->alias.empty() && SameText(st.ref->alias, target_word))
                             : SameText(st.ref->name.back(), target_word);
            if (match) {
              target_ref = st.ref;
              break;
            }
          }
          if (target_ref) break;
        }
      }
    }
    std::string sets;
    for (size_t i = 0; i < s.sets.size(); ++i) {
      if (i) sets += ", ";
      const Assignment& a = s.sets[i];
      std::string col = Ident(a.column.back());
      std::string value = SetValue(*a.value, o);
      if (a.op != "=") value = col + " " + a.op.substr(0, 1) + " (" + E(*a.value, o) + ")";
      sets += col + " = " + value;
    }
    std::vector<std::string> where_terms;
    std::string from_sql;
    std::string head;
    if (!target_ref) {
      head = "UPDATE " + TableName(s.target, &t);
      if (!s.from.empty()) from_sql = FromSql(s.from, o);
    } else {
      std::string alias = target_ref->alias.empty() ? target_ref->name.back() : target_ref->alias;
      std::string table = target_ref->name.back();
      head = "UPDATE " + TableName(target_ref->name, &t);
      if (!target_ref->alias.empty()) head += " AS " + Ident(target_ref->alias);
      std::vector<std::string> pieces;
      for (const auto& steps : sources) {
        std::string piece;
        for (size_t k = 0; k < steps.size(); ++k) {
          const JoinStep& st = steps[k];
          if (st.ref == target_ref) {
            if (k > 0 && st.type != "INNER" && st.type != "CROSS")
              Unsupported(st.type + " JOIN to the target of UPDATE");
            if (st.on) where_terms.push_back("(" + E(*st.on, o) + ")");
            continue;
          }
          std::string ref_sql = TableRefSql(*st.ref, o);
          if (piece.empty()) {
            // The first source left after the target's removal opens the piece; its own
            // join condition joins the target and so belongs to WHERE.
            piece = ref_sql;
            if (st.on) {
              if (st.type != "INNER" && st.type != "CROSS")
                Unsupported(st.type + " JOIN to the target of UPDATE");
              where_terms.push_back("(" + E(*st.on, o) + ")");
            }
            continue;
          }
          std::string on_sql;
          if (st.on) {
            std::vector<const Expr*> terms;
            Terms(*st.on, &terms);
            std::vector<std::string> keep;
            for (const Expr* term : terms) {
              if (Mentions(*term, alias, table)) {
                if (st.type != "INNER") Unsupported(st.type + " JOIN to the target of UPDATE");
                where_terms.push_back("(" + E(*term, o) + ")");
              } else {
                keep.push_back(E(*term, o));
              }
            }
            for (size_t j = 0; j < keep.size(); ++j) on_sql += (j ? " AND " : "") + keep[j];
          }
          std::string type = st.type == "INNER" ? "JOIN" : st.type + " JOIN";
          if (on_sql.empty() && st.type == "INNER") type = "CROSS JOIN";
          piece += " " + type + " " + ref_sql;
          if (!on_sql.empty())
            piece += " ON " + on_sql;
          else if (type != "CROSS JOIN")
            piece += " ON true";
        }
        if (!piece.empty()) pieces.push_back(piece);
      }
      for (size_t i = 0; i < pieces.size(); ++i) from_sql += (i ? ", " : "") + pieces[i];
    }
    if (s.where) where_terms.push_back("(" + E(*s.where, o) + ")");
    t.text = head + " SET " + sets;
    if (!from_sql.empty()) t.text += " FROM " + from_sql;
    if (!where_terms.empty()) {
      t.text += " WHERE ";
      for (size_t i = 0; i < where_terms.size(); ++i) t.text += (i ? " AND " : "") + where_terms[i];
    }
    return {t};
  }

  std::vector<SqlText> DeleteStmt(const Stmt& s, const VariableTypes& vars) {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    if (s.from.empty()) {
      t.text = "DELETE FROM " + TableName(s.target, &t);
      if (s.where) t.text += " WHERE " + E(*s.where, o);
      return {t};
    }
    // DELETE target FROM ... : the rows of the target that the join selects.
    std::string target_word = s.target.back();
    const TableRef* target_ref = nullptr;
    std::function<void(const TableRef&)> find = [&](const TableRef& r) {
      if (target_ref) return;
      if (r.kind == TableRef::Kind::kJoin) {
        find(*r.left);
        find(*r.right);
      } else if (r.kind == TableRef::Kind::kTable &&
                 ((!r.alias.empty() && SameText(r.alias, target_word)) ||
                  SameText(r.name.back(), target_word))) {
        target_ref = &r;
      }
    };
    for (const auto& item : s.from) find(*item);
    std::string table_sql;
    std::string rowid;
    std::string from = FromSql(s.from, o);
    if (target_ref) {
      table_sql = TableName(target_ref->name, &t);
      rowid =
          (target_ref->alias.empty() ? Qualifier(target_ref->name, &t) : Ident(target_ref->alias)) +
          ".ctid";
    } else {
      table_sql = TableName(s.target, &t);
      rowid = Qualifier(s.target, &t) + ".ctid";
      from = table_sql + ", " + from;
    }
    t.text = "DELETE FROM " + table_sql + " WHERE ctid IN (SELECT " + rowid + " FROM " + from;
    if (s.where) t.text += " WHERE " + E(*s.where, o);
    t.text += ")";
    return {t};
  }

  std::string InsertValue(const Expr& e, Out& o) {
    if (e.kind == ExprKind::kVariable || e.kind == ExprKind::kParam)
      return E(e, o, Typing::kUntyped);
    return E(e, o);
  }
};

std::vector<SqlText> PostgresGenerator::Statement(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  switch (s.kind) {
    case StmtKind::kSelect:
      t.text = SelectSql(*s.select, o, false, true);
      return {t};
    case StmtKind::kInsert: {
      t.text = "INSERT INTO " + TableName(s.target, &t);
      if (!s.columns.empty()) t.text += " (" + Join(s.columns) + ")";
      if (s.default_values) {
        t.text += " DEFAULT VALUES";
      } else if (s.select) {
        t.text += " " + SelectSql(*s.select, o, false);
      } else {
        t.text += " VALUES ";
        for (size_t r = 0; r < s.rows.size(); ++r) {
          if (r) t.text += ", ";
          t.text += "(";
          for (size_t i = 0; i < s.rows[r].size(); ++i) {
            if (i) t.text += ", ";
            t.text += InsertValue(*s.rows[r][i], o);
          }
          t.text += ")";
        }
      }
      std::string bare;
      if (s.select && IsTempName(s.target, &bare)) {
        // A "#" table filled from a query has no statistics yet, and without them the
        // planner may join it with nested loops that read it once per row of the other
        // side: at tens of thousands of items that turns seconds into minutes.
        SqlText analyze;
        analyze.text = "ANALYZE " + TableName(s.target, &analyze);
        return {t, analyze};
      }
      // A permanent table filled from a query: the backend decides after the fact
      // whether its statistics need renewing (Backend::AfterFill).
      if (s.select) t.fills_table = TableName(s.target, &t);
      return {t};
    }
    case StmtKind::kUpdate:
      return UpdateStmt(s, vars);
    case StmtKind::kDelete:
      return DeleteStmt(s, vars);
    case StmtKind::kCreateTable:
      return CreateTableStmt(s, vars);
    case StmtKind::kCreateView: {
      std::string name = TableName(s.target, &t);
      std::vector<SqlText> out;
      if (s.alter) {
        SqlText drop;
        drop.text = "DROP VIEW IF EXISTS " + name;
        drop.has_temp = t.has_temp;
        out.push_back(drop);
      }
      t.text = "CREATE VIEW " + name + " AS " + SelectSql(*s.select, o, false);
      out.push_back(t);
      return out;
    }
    case StmtKind::kAlterTableAdd: {
      std::vector<SqlText> out;
      for (const auto& c : s.column_defs) {
        SqlText a;
        Out ao{&a, &vars, {}, {}};
        if (c.identity || c.primary_key || c.unique) Unsupported("ALTER TABLE ADD " + c.name);
        a.text = "ALTER TABLE " + TableName(s.target, &a) + " ADD COLUMN " + Ident(c.name) + " " +
                 PgType(c.type);
        if (c.not_null) a.text += " NOT NULL";
        if (c.default_value) a.text += " " + DefaultSql(*c.default_value, ao);
        out.push_back(a);
      }
      return out;
    }
    case StmtKind::kDropTable:
    case StmtKind::kDropView: {
      std::vector<SqlText> out;
      for (const auto& n : s.names) {
        SqlText d;
        d.text = std::string(s.kind == StmtKind::kDropTable ? "DROP TABLE " : "DROP VIEW ") +
                 (s.if_exists ? "IF EXISTS " : "") + TableName(n, &d);
        out.push_back(d);
      }
      return out;
    }
    case StmtKind::kCreateIndex: {
      std::string cols;
      for (size_t i = 0; i < s.index_columns.size(); ++i) {
        if (i) cols += ", ";
        cols += Ident(s.index_columns[i].first) + (s.index_columns[i].second ? " DESC" : "");
      }
      t.text = std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " +
               IndexName(s, &t, false) + " ON " + TableName(s.target, &t) + " (" + cols + ")";
      return {t};
    }
    case StmtKind::kDropIndex: {
      if (s.target.empty()) Unsupported("DROP INDEX " + s.index_name);
      t.text =
          std::string("DROP INDEX ") + (s.if_exists ? "IF EXISTS " : "") + IndexName(s, &t, true);
      return {t};
    }
    case StmtKind::kTruncate:
      t.text = "DELETE FROM " + TableName(s.target, &t);
      return {t};
    default:
      Unsupported("statement");
  }
}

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
