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
//    numbers... are tsql_ functions.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "runtime/com/error.h"
#include "runtime/tsql/generator.h"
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
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Ident(std::string_view name) {
  if (IsPlainIdentifier(name) &&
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

// A "#" table named by `name`: "#t", "TEMPDB..#t", "tempdb.dbo.#t".
bool IsTempName(const Name& name, std::string* bare) {
  if (name.empty()) return false;
  const std::string& last = name.back();
  bool in_tempdb = name.size() > 1 && SameText(name.front(), "tempdb");
  if (!last.empty() && last[0] == '#') {
    std::string b = last.substr(1);
    if (!b.empty() && b[0] == '#') b = b.substr(1);  // "##global" is kept per session too
    if (b.find_first_of("'\"\x01\x02") != std::string::npos) Unsupported(last);
    *bare = b;
    return true;
  }
  if (in_tempdb) {
    *bare = last;
    return true;
  }
  return false;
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
  bool whole = t.find_first_of(".eE") == std::string::npos;
  if (whole) {
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    while (i + 1 < t.size() && t[i] == '0') t.erase(i, 1);
    if (t[0] == '+') t.erase(0, 1);
    return t;
  }
  return t[0] == '+' ? t.substr(1) : t;
}

// The columns that the items of an INSERT's query are stored into (see Stored()).
struct StoreTarget {
  std::string table;                        // a string literal naming the table
  const std::vector<std::string>* columns;  // by name, or by position when empty
};

struct Out {
  SqlText* text;
  const VariableTypes* vars;
  std::map<std::string, int> var_slots;
  std::map<int, int> marker_slots;
  const StoreTarget* store = nullptr;  // for the next query's items, not for nested ones
  // The aliases of the statement's derived tables, lower-cased.
  std::set<std::string> derived = {};
};

// A value that may be a literal written as it is, a sign and all.
bool IsPlainLiteral(const Expr& e) {
  if (IsLiteral(e)) return true;
  return e.kind == ExprKind::kUnary && (e.text == "-" || e.text == "+") &&
         e.args[0]->kind == ExprKind::kNumber;
}

class SqliteGenerator : public Generator {
 public:
  const char* EngineName() const override { return "SQLite"; }

  std::vector<SqlText> Statement(const Stmt& stmt, const VariableTypes& vars) override;
  SqlText Query(const Select& select, const VariableTypes& vars, bool ignore_into) override {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    t.text = SelectSql(select, o);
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
  std::string InsertLiteral(const Expr& expr) override {
    if (!IsLiteral(expr)) return {};
    SqlText t;
    VariableTypes none;
    Out o{&t, &none, {}, {}};
    return E(expr, o);
  }
  SqlText InsertFromQuery(const Name& target, const SqlText& query) override {
    SqlText t = query;
    std::string table = TableName(target, &t);
    t.text = "INSERT INTO " + table + " " + query.text;
    return t;
  }
  SqlType StaticType(const Expr& expr, const VariableTypes& vars) override {
    return ST(expr, vars);
  }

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

 private:
  // ---- names -----------------------------------------------------------------------

  std::string TableName(const Name& name, SqlText* text) {
    std::string bare;
    if (IsTempName(name, &bare)) {
      text->has_temp = true;
      return "temp.\"" + TempMark(bare) + "\"";
    }
    return Ident(name.back());
  }

  // How a qualifier names a table in column references.
  std::string Qualifier(const Name& qualifier, SqlText* text) {
    std::string bare;
    if (IsTempName(qualifier, &bare)) {
      text->has_temp = true;
      return "\"" + TempMark(bare) + "\"";
    }
    return Ident(qualifier.back());
  }

  std::string Param(const ParamRef& ref, Out& o) {
    if (ref.kind == ParamRef::Kind::kVariable) {
      auto it = o.var_slots.find(ref.name);
      if (it != o.var_slots.end()) return "?" + std::to_string(it->second);
      o.text->params.push_back(ref);
      int slot = static_cast<int>(o.text->params.size());
      o.var_slots[ref.name] = slot;
      return "?" + std::to_string(slot);
    }
    auto it = o.marker_slots.find(ref.index);
    if (it != o.marker_slots.end()) return "?" + std::to_string(it->second);
    o.text->params.push_back(ref);
    int slot = static_cast<int>(o.text->params.size());
    o.marker_slots[ref.index] = slot;
    return "?" + std::to_string(slot);
  }

  // The table an INSERT or UPDATE writes, as a string literal for tsql_store.
  std::string StoreTableLiteral(const Name& name, SqlText* text) {
    std::string bare;
    if (IsTempName(name, &bare)) {
      text->has_temp = true;
      return QuoteString(TempMark(bare));
    }
    return QuoteString(name.back());
  }

  // A value written into a column: rounded to a decimal column's scale as SQL Server
  // converts on assignment. Literals are written as they are (a long batch's inserts
  // of literals share one prepared statement; a query's literals are not spared), and
  // so are whole numbers.
  std::string Stored(const Expr& value, std::string sql, const std::string& table,
                     const std::string& column, Out& o, bool literal_as_is = true) {
    if (literal_as_is && IsPlainLiteral(value)) return sql;
    SqlType t = ST(value, *o.vars);
    if (t.IsWhole() || t.kind == TypeKind::kText || t.kind == TypeKind::kDateTime ||
        t.kind == TypeKind::kBinary)
      return sql;
    return "tsql_store(" + sql + ", " + table + ", " + column + ")";
  }

  // ---- static types --------------------------------------------------------------

  static SqlType Kind(TypeKind k, const char* name = "") {
    SqlType t;
    t.kind = k;
    t.name = name;
    return t;
  }

  static SqlType Number() {
    return Kind(TypeKind::kFloat, "NUMBER");
  }  // numeric, exactness unknown

  SqlType ST(const Expr& e, const VariableTypes& vars) {
    switch (e.kind) {
      case ExprKind::kNumber: {
        if (e.text.find_first_of("eE") != std::string::npos) return Kind(TypeKind::kFloat, "FLOAT");
        size_t dot = e.text.find('.');
        if (dot == std::string::npos) {
          return e.text.size() > 10 ? Kind(TypeKind::kBigInt, "BIGINT")
                                    : Kind(TypeKind::kInt, "INT");
        }
        // 1.25 is DECIMAL(3,2), 0.05 is DECIMAL(2,2): leading zeros are no digits.
        SqlType t = Kind(TypeKind::kDecimal, "DECIMAL");
        t.scale = static_cast<int>(e.text.size() - dot - 1);
        size_t first = e.text.find_first_not_of("0.");
        int digits = first == std::string::npos
                         ? 1
                         : static_cast<int>(e.text.size() - first) - (first < dot ? 1 : 0);
        t.precision = std::max({t.scale, digits, 1});
        return t;
      }
      case ExprKind::kString:
        return Kind(TypeKind::kText, e.national ? "NVARCHAR" : "VARCHAR");
      case ExprKind::kVariable: {
        std::string n = Lower(e.text);
        if (n == "@@rowcount" || n == "@@trancount" || n == "@@error" || n == "@@identity" ||
            n == "@@spid") {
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
            op == "<=" || op == ">=") {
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
          if (a.IsExactNumeric() || b.IsExactNumeric()) return ExactArithmetic(op, a, b);
          return a.kind == TypeKind::kBigInt ? a : b;
        }
        if (op == "+" && (a.kind == TypeKind::kText || b.kind == TypeKind::kText)) return SqlType();
        if (a.IsNumeric() || b.IsNumeric() || op != "+") return Number();
        return SqlType();
      }
      case ExprKind::kFunction:
        return FunctionType(e, vars);
      case ExprKind::kCase: {
        std::vector<const Expr*> branches;
        for (size_t i = 1; i < e.args.size(); i += 2) branches.push_back(e.args[i].get());
        if (e.else_expr) branches.push_back(e.else_expr.get());
        return Dominant(branches, vars);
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
    if (f == "ISNULL") {
      // The type of the checked expression; a bare NULL takes the replacement's.
      if (!e.args.empty() && e.args[0]->kind == ExprKind::kNull) return arg(1);
      return arg(0);
    }
    if (f == "COALESCE") {
      std::vector<const Expr*> branches;
      for (const auto& a : e.args) branches.push_back(a.get());
      return Dominant(branches, vars);
    }
    return SqlType();
  }

  // An exact operand as DECIMAL(p,s).
  static SqlType AsDecimal(const SqlType& t) {
    SqlType d = Kind(TypeKind::kDecimal, "DECIMAL");
    switch (t.kind) {
      case TypeKind::kBit:
        d.precision = 1;
        break;
      case TypeKind::kInt:
        d.precision = 10;
        break;
      case TypeKind::kBigInt:
        d.precision = 19;
        break;
      case TypeKind::kMoney:
        d.precision = 19;
        d.scale = 4;
        break;
      default:
        d.precision = t.precision > 0 ? t.precision : 18;
        d.scale = t.scale;
    }
    return d;
  }

  // A decimal result of at most 38 digits: the integral digits are kept and the scale
  // gives way, down to 6 places.
  static SqlType DecimalType(int precision, int scale) {
    SqlType t = Kind(TypeKind::kDecimal, "DECIMAL");
    if (precision > 38) {
      int integral = precision - scale;
      scale = std::max(std::min(scale, 38 - integral), std::min(scale, 6));
      precision = 38;
    }
    t.precision = precision;
    t.scale = scale;
    return t;
  }

  // The type of exact arithmetic with at least one decimal or money operand, by
  // SQL Server's rules. Money with money or whole numbers stays money.
  static SqlType ExactArithmetic(const std::string& op, const SqlType& a, const SqlType& b) {
    if (a.kind != TypeKind::kDecimal && b.kind != TypeKind::kDecimal)
      return a.kind == TypeKind::kMoney ? a : b;
    SqlType x = AsDecimal(a), y = AsDecimal(b);
    int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
    if (op == "*") return DecimalType(p1 + p2 + 1, s1 + s2);
    if (op == "/") {
      int s = std::max(6, s1 + p2 + 1);
      return DecimalType(p1 - s1 + s2 + s, s);
    }
    if (op == "%") {
      int s = std::max(s1, s2);
      return DecimalType(std::min(p1 - s1, p2 - s2) + s, s);
    }
    int s = std::max(s1, s2);
    return DecimalType(std::max(p1 - s1, p2 - s2) + s + 1, s);
  }

  // The type of CASE's branches or COALESCE's arguments: the one of highest
  // precedence (datetime, float, decimal of the widest digits, money, bigint, int,
  // bit, text). NULL branches do not count. With a branch of unknown type (a column)
  // the type is unknown too, unless a known branch already rules out a whole number:
  // then the result is a number of unknown scale, kept as a real.
  SqlType Dominant(const std::vector<const Expr*>& branches, const VariableTypes& vars) {
    std::vector<SqlType> types;
    bool unknown = false;
    for (const Expr* b : branches) {
      if (b->kind == ExprKind::kNull) continue;
      SqlType t = ST(*b, vars);
      if (t.kind == TypeKind::kUnknown)
        unknown = true;
      else
        types.push_back(t);
    }
    if (types.empty()) return SqlType();
    auto any = [&](TypeKind k) {
      for (const auto& t : types)
        if (t.kind == k) return &t;
      return static_cast<const SqlType*>(nullptr);
    };
    if (auto* t = any(TypeKind::kDateTime)) return *t;
    if (unknown) {
      for (const auto& t : types)
        if (t.kind == TypeKind::kFloat && t.name == "NUMBER") return SqlType();
      if (auto* t = any(TypeKind::kFloat)) return *t;
      if (any(TypeKind::kDecimal) || any(TypeKind::kMoney)) return Kind(TypeKind::kFloat, "FLOAT");
      return SqlType();
    }
    for (const auto& t : types)
      if (t.kind == TypeKind::kFloat && t.name == "NUMBER") return t;
    if (auto* t = any(TypeKind::kFloat)) return *t;
    if (any(TypeKind::kDecimal)) {
      int integral = 0, scale = 0;
      for (const auto& t : types) {
        if (!t.IsNumeric()) continue;
        SqlType d = AsDecimal(t);
        integral = std::max(integral, d.precision - d.scale);
        scale = std::max(scale, d.scale);
      }
      return DecimalType(integral + scale, scale);
    }
    for (TypeKind k : {TypeKind::kMoney, TypeKind::kBigInt, TypeKind::kInt, TypeKind::kBit})
      if (auto* t = any(k)) return *t;
    if (auto* t = any(TypeKind::kText)) {
      for (const auto& u : types)
        if (u.kind != TypeKind::kText) return SqlType();
      return *t;
    }
    return types.size() == 1 ? types[0] : SqlType();
  }

  bool IsNumericish(const Expr& e, const VariableTypes& vars) { return ST(e, vars).IsNumeric(); }

  // ---- expressions --------------------------------------------------------------

  std::string E(const Expr& e, Out& o) {
    switch (e.kind) {
      case ExprKind::kNumber:
        return NumberSql(e.text, "");
      case ExprKind::kString:
        if (LooksLikeDateLiteral(e.text)) return QuoteString(*CanonicalDate(e.text));
        return QuoteString(e.text);
      case ExprKind::kNull:
        return "NULL";
      case ExprKind::kVariable:
        return Variable(e, o);
      case ExprKind::kParam:
        return Param(ParamRef{ParamRef::Kind::kMarker, "", e.param_index}, o);
      case ExprKind::kStar:
        return e.parts.empty() ? "*" : Qualifier(e.parts, o.text) + ".*";
      case ExprKind::kColumn:
        return Column(e, o);
      case ExprKind::kParen:
        return "(" + E(*e.args[0], o) + ")";
      case ExprKind::kUnary: {
        if (e.text == "NOT") return "NOT " + E(*e.args[0], o);
        const Expr& x = *e.args[0];
        if (x.kind == ExprKind::kNumber) return NumberSql(x.text, e.text == "-" ? "-" : "");
        SqlType t = ST(x, *o.vars);
        if (e.text == "-" && !t.IsWhole() && !IsFloat(t) && t.kind != TypeKind::kText)
          return "tsql_sub(0, " + E(x, o) + ")";
        return e.text + E(x, o);
      }
      case ExprKind::kBinary:
        return BinarySql(e, o);
      case ExprKind::kFunction:
        return FunctionSql(e, o);
      case ExprKind::kCase: {
        std::string s = "CASE";
        if (e.operand) s += " " + Collated(*e.operand, o);
        for (size_t i = 0; i + 1 < e.args.size(); i += 2)
          s += " WHEN " + E(*e.args[i], o) + " THEN " + E(*e.args[i + 1], o);
        if (e.else_expr) s += " ELSE " + E(*e.else_expr, o);
        return s + " END";
      }
      case ExprKind::kCast:
        return CastSql(e, o);
      case ExprKind::kSubquery:
        return "(" + SelectSql(*e.query, o) + ")";
      case ExprKind::kExists:
        return "EXISTS (" + SelectSql(*e.query, o) + ")";
      case ExprKind::kIn: {
        std::string s = Collated(*e.args[0], o) + (e.negated ? " NOT IN (" : " IN (");
        if (e.query) {
          s += SelectSql(*e.query, o);
        } else {
          for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1) s += ", ";
            s += Operand(*e.args[i], *e.args[0], o);
          }
        }
        return s + ")";
      }
      case ExprKind::kBetween: {
        const Expr& x = *e.args[0];
        SqlType tx = ST(x, *o.vars);
        if (NeedsCompare(x, *e.args[1], tx, ST(*e.args[1], *o.vars)) ||
            NeedsCompare(x, *e.args[2], tx, ST(*e.args[2], *o.vars))) {
          std::string v = E(x, o);
          return std::string(e.negated ? "NOT " : "") + "(tsql_compare(" + v + ", " +
                 E(*e.args[1], o) + ") >= 0 AND tsql_compare(" + v + ", " + E(*e.args[2], o) +
                 ") <= 0)";
        }
        return Collated(x, o) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
               Operand(*e.args[1], x, o) + " AND " + Operand(*e.args[2], x, o);
      }
      case ExprKind::kLike: {
        std::string s = E(*e.args[0], o) + (e.negated ? " NOT LIKE " : " LIKE ") + E(*e.args[1], o);
        if (e.args.size() > 2) s += " ESCAPE " + E(*e.args[2], o);
        return s;
      }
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

  // A number literal. One of more than 15 significant digits with a point is written as
  // its text: SQLite would read it as a double and lose digits, while the decimal
  // functions, decimal columns and their collation read the text exactly.
  static std::string NumberSql(const std::string& text, const char* sign) {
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

  static bool IsFloat(const SqlType& t) { return t.kind == TypeKind::kFloat && t.name != "NUMBER"; }

  // Whether an operand's values may be decimals (a decimal's text included): its type
  // is exact, or unknown, or a number of unknown exactness.
  static bool MayBeDecimal(const SqlType& t) {
    return t.IsExactNumeric() || t.kind == TypeKind::kUnknown ||
           (t.kind == TypeKind::kFloat && t.name == "NUMBER");
  }

  std::string Variable(const Expr& e, Out& o) {
    std::string n = Lower(e.text);
    if (n == "@@identity") return "last_insert_rowid()";
    if (n == "@@error") return "0";
    if (n == "@@version") return "('SQLite ' || sqlite_version())";
    if (n == "@@spid") return "1";
    if (n == "@@rowcount" || n == "@@trancount" || n == "@@fetch_status") {
      return Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o);
    }
    if (n.rfind("@@", 0) == 0) Unsupported(e.text);
    if (!o.vars->count(n)) {
      throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + e.text + "\".");
    }
    std::string p = Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o);
    return p;
  }

  std::string Column(const Expr& e, Out& o) {
    const Name& parts = e.parts;
    if (parts.size() == 1) {
      std::string u = Upper(parts[0]);
      if (u == "CURRENT_TIMESTAMP") return "tsql_getdate()";
      if (u == "CURRENT_USER" || u == "SESSION_USER" || u == "SYSTEM_USER" || u == "USER")
        return "'dbo'";
      return Ident(parts[0]);
    }
    Name qualifier(parts.begin(), parts.end() - 1);
    while (!qualifier.empty() && qualifier.back().empty()) qualifier.pop_back();
    if (qualifier.empty()) return Ident(parts.back());
    return Qualifier(qualifier, o.text) + "." + Ident(parts.back());
  }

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

  // A comparison operand: a text literal that reads as a number compares as that
  // number against a numeric operand, as SQL Server converts it.
  std::string Operand(const Expr& e, const Expr& other, Out& o) {
    if (e.kind == ExprKind::kString && IsNumberText(e.text) && other.kind != ExprKind::kColumn &&
        IsNumericish(other, *o.vars)) {
      return NumberLiteralOf(e.text);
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

  // Whether `e` is a column of one of the statement's derived tables (alias.column).
  static bool IsDerivedColumn(const Expr& e, const Out& o) {
    return e.kind == ExprKind::kColumn && e.parts.size() >= 2 &&
           o.derived.count(Lower(e.parts[e.parts.size() - 2])) > 0;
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

  std::string BinarySql(const Expr& e, Out& o) {
    const std::string& op = e.text;
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    if (op == "AND" || op == "OR") return E(a, o) + " " + op + " " + E(b, o);
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      // SQLite compares by the collation of the left operand's column, and a derived
      // table's column has none of its own (a sum of decimals would compare with a
      // decimal column as text, "15513628.6" < "8315387.3"): a table's column goes left,
      // so that its affinity and collation decide.
      if (IsDerivedColumn(a, o) && IsPlainColumn(b) && b.kind == ExprKind::kColumn &&
          !IsDerivedColumn(b, o)) {
        static const std::map<std::string, const char*> kMirror = {
            {"=", "="}, {"<>", "<>"}, {"<", ">"}, {">", "<"}, {"<=", ">="}, {">=", "<="}};
        return E(b, o) + " " + kMirror.at(op) + " " + E(a, o);
      }
      SqlType ta = ST(a, *o.vars), tb = ST(b, *o.vars);
      if (NeedsCompare(a, b, ta, tb))
        return "tsql_compare(" + E(a, o) + ", " + E(b, o) + ") " + op + " 0";
      std::string left;
      if (a.kind == ExprKind::kString && IsNumberText(a.text) && b.kind != ExprKind::kColumn &&
          IsNumericish(b, *o.vars)) {
        left = NumberLiteralOf(a.text);
      } else if (b.kind == ExprKind::kColumn && IsPlainColumn(b) && MayBeDecimal(ta)) {
        // The column's own affinity and collation decide (a decimal column's by value).
        left = E(a, o);
      } else {
        left = Collated(a, o);
      }
      return left + " " + op + " " + Operand(b, a, o);
    }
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
      // Whole numbers and floats keep SQLite's own arithmetic.
      if ((ta.IsWhole() && tb.IsWhole()) ||
          ((IsFloat(ta) || IsFloat(tb)) && ta.IsNumeric() && tb.IsNumeric()))
        return E(a, o) + " " + op + " " + E(b, o);
      // A "+" that may join texts decides by the values.
      if (op == "+" && (ta.kind == TypeKind::kText || tb.kind == TypeKind::kText ||
                        (ta.kind == TypeKind::kUnknown && tb.kind == TypeKind::kUnknown)))
        return "tsql_add(" + E(a, o) + ", " + E(b, o) + ")";
      static const std::map<std::string, const char*> kNames = {{"+", "tsql_plus"},
                                                                {"-", "tsql_sub"},
                                                                {"*", "tsql_mul"},
                                                                {"/", "tsql_div"},
                                                                {"%", "tsql_mod"}};
      std::string sql = std::string(kNames.at(op)) + "(" + E(a, o) + ", " + E(b, o);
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

  // A datetime moved by a number of days (subtracted when `minus`). A datetime plus
  // 0.5 is noon: days that need not be whole move the date by seconds, rounded.
  std::string AddDaysSql(const Expr& date, const Expr& days, const SqlType& days_type, bool minus,
                         Out& o) {
    std::string n = (minus ? "-(" : "(") + E(days, o) + ")";
    if (days_type.IsWhole()) return "tsql_dateadd('day', " + n + ", " + E(date, o) + ")";
    return "tsql_dateadd('second', round(" + n + " * 86400, 0), " + E(date, o) + ")";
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

  // The date part of DATEADD/DATEDIFF/DATEPART, written as a bare word.
  std::string DatePartArg(const Expr& e) {
    if (e.kind == ExprKind::kColumn && e.parts.size() == 1) return QuoteString(Lower(e.parts[0]));
    if (e.kind == ExprKind::kString) return QuoteString(Lower(e.text));
    Unsupported("date part");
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
      return "(SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = '" +
             TempMark(bare) + "' COLLATE NOCASE)";
    }
    std::string n = QuoteString(name.back());
    return "(SELECT rowid FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = " + n +
           " COLLATE NOCASE UNION ALL SELECT -rowid FROM main.tsql_procedures WHERE name = " + n +
           " LIMIT 1)";
  }

  std::string FunctionSql(const Expr& e, Out& o) {
    const std::string& f = e.text;
    if (e.parts.size() > 1 && !SameText(e.parts[e.parts.size() - 2], "dbo")) Unsupported(f);
    auto simple = [&](const char* name, size_t min, size_t max) {
      ArgCount(e, min, max);
      return std::string(name) + "(" + Args(e, o) + ")";
    };
    // Aggregates and windows keep their names. SQLite's avg() is always a real, so
    // unless the argument is known to be a decimal, money or float, AVG is tsql_avg,
    // which averages whole numbers as SQL Server does.
    if (f == "COUNT" || f == "COUNT_BIG" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX") {
      std::string name = f == "COUNT_BIG" ? "count" : Lower(f);
      if ((f == "AVG" || f == "SUM") && !e.star_arg) {
        // Whole numbers and floats sum as SQLite sums them; anything that may be a
        // decimal sums exactly, and AVG of whole numbers stays whole.
        SqlType t = e.args.empty() ? SqlType() : ST(*e.args[0], *o.vars);
        if (f == "AVG" && !IsFloat(t)) name = "tsql_avg";
        if (f == "SUM" && MayBeDecimal(t)) name = "tsql_sum";
      }
      std::string inner = e.star_arg ? "*" : (e.distinct ? "DISTINCT " : "") + Args(e, o);
      return name + "(" + inner + ")" + Over(e, o);
    }
    if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK") {
      if (!e.has_over) Unsupported(f);
      return Lower(f) + "()" + Over(e, o);
    }
    if (e.has_over) Unsupported(f + " OVER");
    if (f == "ISNULL") return simple("ifnull", 2, 2);
    if (f == "COALESCE") return simple("coalesce", 2, 64);
    if (f == "NULLIF") return simple("nullif", 2, 2);
    if (f == "ABS") return simple("abs", 1, 1);
    if (f == "ROUND") return simple("round", 2, 3);
    if (f == "CEILING") return simple("tsql_ceiling", 1, 1);
    if (f == "FLOOR") return simple("tsql_floor", 1, 1);
    if (f == "SIGN") return simple("tsql_sign", 1, 1);
    if (f == "POWER") return simple("tsql_power", 2, 2);
    if (f == "SQRT") return simple("tsql_sqrt", 1, 1);
    if (f == "LEN") return simple("tsql_len", 1, 1);
    if (f == "DATALENGTH") {
      ArgCount(e, 1, 1);
      return "length(CAST(" + E(*e.args[0], o) + " AS BLOB))";
    }
    if (f == "SUBSTRING") return simple("substr", 3, 3);
    if (f == "LEFT") {
      ArgCount(e, 2, 2);
      return "substr(" + E(*e.args[0], o) + ", 1, " + E(*e.args[1], o) + ")";
    }
    if (f == "RIGHT") return simple("tsql_right", 2, 2);
    if (f == "LTRIM") return simple("ltrim", 1, 1);
    if (f == "RTRIM") return simple("rtrim", 1, 1);
    if (f == "TRIM") return simple("trim", 1, 1);
    if (f == "UPPER") return simple("upper", 1, 1);
    if (f == "LOWER") return simple("lower", 1, 1);
    if (f == "REPLACE") return simple("replace", 3, 3);
    if (f == "CHARINDEX") return simple("tsql_charindex", 2, 3);
    if (f == "REPLICATE") return simple("tsql_replicate", 2, 2);
    if (f == "SPACE") return simple("tsql_space", 1, 1);
    if (f == "CHAR" || f == "NCHAR") return simple("char", 1, 1);
    if (f == "ASCII" || f == "UNICODE") return simple("unicode", 1, 1);
    if (f == "CONCAT") return simple("tsql_concat", 1, 64);
    if (f == "GETDATE" || f == "SYSDATETIME") return simple("tsql_getdate", 0, 0);
    if (f == "GETUTCDATE") return simple("tsql_getutcdate", 0, 0);
    if (f == "NEWID") return simple("tsql_newid", 0, 0);
    if (f == "ISNUMERIC") return simple("tsql_isnumeric", 1, 1);
    if (f == "YEAR" || f == "MONTH" || f == "DAY") {
      ArgCount(e, 1, 1);
      return "tsql_datepart('" + Lower(f) + "', " + E(*e.args[0], o) + ")";
    }
    if (f == "DATEPART") {
      ArgCount(e, 2, 2);
      return "tsql_datepart(" + DatePartArg(*e.args[0]) + ", " + E(*e.args[1], o) + ")";
    }
    if (f == "DATEADD" || f == "DATEDIFF") {
      ArgCount(e, 3, 3);
      return "tsql_" + Lower(f) + "(" + DatePartArg(*e.args[0]) + ", " + E(*e.args[1], o) + ", " +
             E(*e.args[2], o) + ")";
    }
    if (f == "OBJECT_ID") {
      ArgCount(e, 1, 2);
      return ObjectIdSql(e, o);
    }
    if (f == "SCOPE_IDENTITY") return "last_insert_rowid()";
    if (f == "DB_NAME") return "'main'";
    if (f == "USER_NAME" || f == "SUSER_SNAME" || f == "SUSER_NAME") return "'dbo'";
    throw ComError(195, "T-SQL", "'" + f + "' is not a recognized built-in function name.");
  }

  std::string CastSql(const Expr& e, Out& o) {
    const Expr& x = *e.args[0];
    std::string v = E(x, o);
    const SqlType& t = e.type;
    switch (t.kind) {
      case TypeKind::kInt:
      case TypeKind::kBigInt:
        // A text is refused unless whole; a decimal column's text truncates.
        return ST(x, *o.vars).kind == TypeKind::kText ? "tsql_int(" + v + ")"
                                                      : "tsql_int(" + v + ", 1)";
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
        int scale =
            from.kind == TypeKind::kDecimal || from.kind == TypeKind::kMoney ? from.scale : -1;
        std::string s = "tsql_text(" + v + ", " + style + ", " + std::to_string(scale) + ", " +
                        (maybe_date ? "1" : "0") + ")";
        int length = t.precision > 0                           ? t.precision
                     : (t.name == "TEXT" || t.name == "NTEXT") ? 0
                                                               : 30;
        if (t.precision == 0 && t.name != "CHAR" && t.name != "NCHAR" && t.name != "VARCHAR" &&
            t.name != "NVARCHAR") {
          length = 0;
        }
        if (length > 0) s = "substr(" + s + ", 1, " + std::to_string(length) + ")";
        return s;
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
        o.derived.insert(Lower(r.alias));
        return "(" + SelectSql(*r.query, o) + ") AS " + Ident(r.alias);
      case TableRef::Kind::kJoin: {
        std::string right = TableRefSql(*r.right, o);
        if (r.right->kind == TableRef::Kind::kJoin) right = "(" + right + ")";
        std::string s = TableRefSql(*r.left, o) + " " +
                        (r.join_type == "INNER" ? std::string("JOIN") : r.join_type + " JOIN") +
                        " " + right;
        if (r.on) s += " ON " + E(*r.on, o);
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

  static std::string StoreColumn(const StoreTarget& store, size_t i) {
    if (store.columns->empty()) return std::to_string(i);
    return i < store.columns->size() ? QuoteString((*store.columns)[i]) : std::to_string(i);
  }

  std::string CoreSql(const SelectCore& c, Out& o, bool with_limit,
                      const StoreTarget* store = nullptr) {
    if (c.top_percent) Unsupported("TOP PERCENT");
    std::string s = "SELECT ";
    if (c.distinct) s += "DISTINCT ";
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (i) s += ", ";
      const SelectItem& item = c.items[i];
      if (store && item.expr->kind != ExprKind::kStar) {
        s += Stored(*item.expr, E(*item.expr, o), store->table, StoreColumn(*store, i), o, false);
      } else {
        s += E(*item.expr, o);
      }
      if (!item.alias.empty()) {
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
    if (with_limit && c.top) s += " LIMIT " + E(*c.top, o);
    return s;
  }

  std::string SelectSql(const Select& q, Out& o) {
    std::string s;
    bool compound = q.cores.size() > 1;
    const StoreTarget* store = o.store;
    o.store = nullptr;
    for (size_t i = 0; i < q.cores.size(); ++i) {
      if (i) s += " " + q.set_ops[i - 1] + " ";
      const SelectCore& c = q.cores[i];
      if (compound && c.top) {
        // TOP belongs to its own branch: SQLite allows LIMIT only on the whole compound.
        s += "SELECT * FROM (" + CoreSql(c, o, true, store) + ")";
      } else {
        s += CoreSql(c, o, false, store);
      }
    }
    if (!q.order_by.empty()) {
      s += " ORDER BY ";
      for (size_t i = 0; i < q.order_by.size(); ++i) {
        if (i) s += ", ";
        s += E(*q.order_by[i].expr, o) + (q.order_by[i].descending ? " DESC" : "");
      }
    }
    if (!compound && q.cores[0].top) s += " LIMIT " + E(*q.cores[0].top, o);
    return s;
  }

  // ---- definitions ---------------------------------------------------------------

  static std::string ColumnType(const SqlType& t) {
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

  std::string DefaultSql(const Expr& e, Out& o) { return "DEFAULT (" + E(e, o) + ")"; }

  std::vector<SqlText> CreateTableStmt(const Stmt& s, const VariableTypes& vars) {
    SqlText t;
    Out o{&t, &vars, {}, {}};
    std::string table = TableName(s.target, &t);
    const ColumnDef* identity = nullptr;
    for (const auto& c : s.column_defs)
      if (c.identity) identity = &c;
    std::string body;
    for (const auto& c : s.column_defs) {
      if (!body.empty()) body += ", ";
      body += Ident(c.name) + " ";
      if (c.identity) {
        // SQLite numbers rows itself only through INTEGER PRIMARY KEY; another
        // primary key of the table becomes a unique constraint.
        body += "INTEGER PRIMARY KEY AUTOINCREMENT";
        continue;
      }
      body += ColumnType(c.type);
      if (c.not_null) body += " NOT NULL";
      if (c.primary_key) body += identity ? " UNIQUE" : " PRIMARY KEY";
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
          body += (identity ? "UNIQUE (" : "PRIMARY KEY (") + Join(c.columns) + ")";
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
    std::vector<SqlText> out{t};
    if (identity && identity->seed != 1) {
      SqlText seed;
      std::string bare;
      std::string name = IsTempName(s.target, &bare) ? TempMark(bare) : s.target.back();
      seed.has_temp = t.has_temp;
      seed.text = std::string("INSERT INTO ") + (t.has_temp ? "temp." : "main.") +
                  "sqlite_sequence(name, seq) VALUES (" + QuoteString(name) + ", " +
                  std::to_string(identity->seed - 1) + ")";
      out.push_back(seed);
    }
    return out;
  }

  static std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) s += ", ";
      s += Ident(names[i]);
    }
    return s;
  }

  std::string IndexName(const Stmt& s, SqlText* t) {
    std::string bare;
    std::string index = s.index_name;
    if (IsTempName(s.target, &bare)) {
      t->has_temp = true;
      return "temp.\"" + TempMark(bare) + "$" + index + "\"";
    }
    return Ident(s.target.back() + "$" + index);
  }

  // ---- UPDATE and DELETE with FROM ---------------------------------------------------

  struct JoinStep {
    std::string type;  // "" for the first source
    const TableRef* ref;
    const Expr* on;
  };

  // A left-deep join tree as its sources in order.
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

  static bool Names(const TableRef& r, const std::string& name) {
    if (r.kind != TableRef::Kind::kTable) return SameText(r.alias, name);
    if (!r.alias.empty()) return SameText(r.alias, name);
    return SameText(r.name.back(), name);
  }

  // Whether an expression mentions a qualifier.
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

  // Splits an ON condition into its AND terms.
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
    // The target is the FROM entry with that alias, else the entry of that table.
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
    std::string store_table = StoreTableLiteral(target_ref ? target_ref->name : s.target, &t);
    std::string sets;
    for (size_t i = 0; i < s.sets.size(); ++i) {
      if (i) sets += ", ";
      const Assignment& a = s.sets[i];
      std::string col = Ident(a.column.back());
      std::string value = E(*a.value, o);
      if (a.op != "=") {
        std::string qualified = col;
        value = qualified + " " + a.op.substr(0, 1) + " (" + value + ")";
        value =
            "tsql_store(" + value + ", " + store_table + ", " + QuoteString(a.column.back()) + ")";
      } else {
        value = Stored(*a.value, value, store_table, QuoteString(a.column.back()), o);
      }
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
        bool removed_first = false;
        for (size_t k = 0; k < steps.size(); ++k) {
          const JoinStep& st = steps[k];
          bool is_target = st.ref == target_ref;
          if (is_target) {
            if (k > 0 && st.type != "INNER" && st.type != "CROSS")
              Unsupported(st.type + " JOIN to the target of UPDATE");
            if (st.on) where_terms.push_back("(" + E(*st.on, o) + ")");
            if (k == 0) removed_first = true;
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
          if (!on_sql.empty()) piece += " ON " + on_sql;
        }
        (void)removed_first;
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
          ".rowid";
    } else {
      table_sql = TableName(s.target, &t);
      rowid = Qualifier(s.target, &t) + ".rowid";
      from = table_sql + ", " + from;
    }
    t.text = "DELETE FROM " + table_sql + " WHERE rowid IN (SELECT " + rowid + " FROM " + from;
    if (s.where) t.text += " WHERE " + E(*s.where, o);
    t.text += ")";
    return {t};
  }
};

std::vector<SqlText> SqliteGenerator::Statement(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  switch (s.kind) {
    case StmtKind::kSelect:
      t.text = SelectSql(*s.select, o);
      return {t};
    case StmtKind::kInsert: {
      t.text = "INSERT INTO " + TableName(s.target, &t);
      if (!s.columns.empty()) t.text += " (" + Join(s.columns) + ")";
      StoreTarget store{StoreTableLiteral(s.target, &t), &s.columns};
      if (s.default_values) {
        t.text += " DEFAULT VALUES";
      } else if (s.select) {
        o.store = &store;
        t.text += " " + SelectSql(*s.select, o);
      } else {
        t.text += " VALUES ";
        for (size_t r = 0; r < s.rows.size(); ++r) {
          if (r) t.text += ", ";
          t.text += "(";
          for (size_t i = 0; i < s.rows[r].size(); ++i) {
            if (i) t.text += ", ";
            t.text +=
                Stored(*s.rows[r][i], E(*s.rows[r][i], o), store.table, StoreColumn(store, i), o);
          }
          t.text += ")";
        }
      }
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
      t.text = "CREATE VIEW " + name + " AS " + SelectSql(*s.select, o);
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
                 ColumnType(c.type);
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
      std::string bare;
      std::string table =
          IsTempName(s.target, &bare) ? "\"" + TempMark(bare) + "\"" : Ident(s.target.back());
      t.text = std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " + IndexName(s, &t) +
               " ON " + table + " (" + cols + ")";
      return {t};
    }
    case StmtKind::kDropIndex: {
      if (s.target.empty()) Unsupported("DROP INDEX " + s.index_name);
      t.text = std::string("DROP INDEX ") + (s.if_exists ? "IF EXISTS " : "") + IndexName(s, &t);
      return {t};
    }
    case StmtKind::kTruncate:
      t.text = "DELETE FROM " + TableName(s.target, &t);
      return {t};
    default:
      Unsupported("statement");
  }
}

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
