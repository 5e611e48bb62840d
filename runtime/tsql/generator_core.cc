/*
 * Shared translation of the parsed T-SQL tree into engine SQL, plus the static typing that decides
 * result types without reading any schema. Each entry point (Statement, Query, Scalar, Condition,
 * InsertFromQuery, InsertLiteral) makes one SqlText and an Out that carries it, the variable types
 * and the slot maps; expressions go through E, which dispatches on the node kind, and queries go
 * through SelectSql, CoreSql and TableRefSql. Each variable or marker met along the way is
 * appended once to the text's parameter list and referred to by its slot number, so a fresh Out
 * per text starts numbering at 1. The engine's own spellings come from calls such as Ident,
 * TableName, FunctionOverride, FunctionRename and LimitSql. UPDATE and DELETE with a FROM clause
 * are rewritten into forms that name one target table, moving join conditions into WHERE or a
 * row-id subquery.
 */
#include "runtime/tsql/generator_core.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "runtime/com/error.h"
#include "runtime/tsql/values.h"

namespace rt::tsql::core {

// Always throws (error 102), so callers may treat a call as the end of their path; Statement's
// default case relies on this and returns nothing after it.
void Unsupported(const std::string& what) {
  throw ComError(102, "T-SQL",
                 "Incorrect syntax near '" + what + "': not supported by this engine.");
}

// Doubles every single quote inside the text and wraps the result in quotes: it's becomes 'it''s';
// an empty view gives ''.
std::string QuoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// The marked form "\x01bare\x02" is what the interpreter later replaces with the session's own
// table name, so one translated text serves every session.
std::string TempMark(const std::string& bare) {
  return std::string(1, kTempOpen) + bare + std::string(1, kTempClose);
}

// True exactly when ParseNumberText accepts the whole text.
bool IsNumberText(std::string_view s) { return ParseNumberText(s).has_value(); }

// A literal, or a sign applied directly to a number: -5 counts, while -(5) does not, because its
// operand is a parenthesis node. A unary node is assumed to have its operand in args[0].
bool IsPlainLiteral(const Expr& e) {
  if (IsLiteral(e)) return true;
  return e.kind == ExprKind::kUnary && (e.text == "-" || e.text == "+") &&
         e.args[0]->kind == ExprKind::kNumber;
}

// One or two leading '#' are stripped from the last part: "#t" and "##t" both give "t", and "###t"
// gives "#t". A name of two or more parts whose first part is tempdb also counts, with the last
// part as the bare name. `bare` is written only when the result is true; an empty name gives
// false.
bool IsTempNameAsWritten(const Name& name, std::string* bare) {
  if (name.empty()) return false;
  const std::string& last = name.back();
  if (!last.empty() && last[0] == '#') {
    std::string b = last.substr(1);
    if (!b.empty() && b[0] == '#') b = b.substr(1);  // "##global" is kept per session too
    *bare = b;
    return true;
  }
  if (name.size() > 1 && SameText(name.front(), "tempdb")) {
    *bare = last;
    return true;
  }
  return false;
}

namespace {

// The built-in functions of T-SQL that the dialect engine knows, with their
// arguments and result types. Each engine writes them by rename or override.
const FunctionInfo kFunctions[] = {
    // aggregates and windows
    {"COUNT", 0, 1, Result::kInt, true},
    {"COUNT_BIG", 0, 1, Result::kBigInt, true},
    {"SUM", 1, 1, Result::kFirstArg, true},
    {"AVG", 1, 1, Result::kAverage, true},
    {"MIN", 1, 1, Result::kFirstArg, true},
    {"MAX", 1, 1, Result::kFirstArg, true},
    {"ROW_NUMBER", 0, 0, Result::kBigInt},
    {"RANK", 0, 0, Result::kBigInt},
    {"DENSE_RANK", 0, 0, Result::kBigInt},
    {"NTILE", 1, 1, Result::kBigInt},
    // NULLs
    {"ISNULL", 2, 2, Result::kIsNull},
    {"COALESCE", 2, 64, Result::kDominant},
    {"NULLIF", 2, 2, Result::kFirstArg},
    // numbers
    {"ABS", 1, 1, Result::kFirstArgNumber},
    {"ROUND", 2, 3, Result::kFirstArgNumber},
    {"CEILING", 1, 1, Result::kFirstArgNumber},
    {"FLOOR", 1, 1, Result::kFirstArgNumber},
    {"SIGN", 1, 1, Result::kInt},
    {"POWER", 2, 2, Result::kFloat},
    {"SQRT", 1, 1, Result::kFloat},
    {"ISNUMERIC", 1, 1, Result::kInt},
    // texts
    {"LEN", 1, 1, Result::kInt},
    {"DATALENGTH", 1, 1, Result::kInt},
    {"SUBSTRING", 3, 3, Result::kText},
    {"LEFT", 2, 2, Result::kText},
    {"RIGHT", 2, 2, Result::kText},
    {"LTRIM", 1, 1, Result::kText},
    {"RTRIM", 1, 1, Result::kText},
    {"TRIM", 1, 1, Result::kText},
    {"UPPER", 1, 1, Result::kText},
    {"LOWER", 1, 1, Result::kText},
    {"REPLACE", 3, 3, Result::kText},
    {"REVERSE", 1, 1, Result::kText},
    {"CHARINDEX", 2, 3, Result::kInt},
    {"PATINDEX", 2, 2, Result::kInt},
    {"REPLICATE", 2, 2, Result::kText},
    {"SPACE", 1, 1, Result::kText},
    {"CHAR", 1, 1, Result::kText},
    {"NCHAR", 1, 1, Result::kText},
    {"ASCII", 1, 1, Result::kInt},
    {"UNICODE", 1, 1, Result::kInt},
    {"CONCAT", 1, 64, Result::kText},
    {"STR", 1, 3, Result::kText},
    {"STUFF", 4, 4, Result::kText},
    {"NEWID", 0, 0, Result::kText},
    // dates
    {"GETDATE", 0, 0, Result::kDateTime},
    {"SYSDATETIME", 0, 0, Result::kDateTime},
    {"GETUTCDATE", 0, 0, Result::kDateTime},
    {"CURRENT_TIMESTAMP", 0, 0, Result::kDateTime},
    {"YEAR", 1, 1, Result::kInt},
    {"MONTH", 1, 1, Result::kInt},
    {"DAY", 1, 1, Result::kInt},
    {"DATEPART", 2, 2, Result::kInt},
    {"DATEADD", 3, 3, Result::kDateTime},
    {"DATEDIFF", 3, 3, Result::kInt},
    {"DATENAME", 2, 2, Result::kText},
    {"ISDATE", 1, 1, Result::kInt},
    // the catalogue and the session
    {"OBJECT_ID", 1, 2, Result::kInt},
    {"SCOPE_IDENTITY", 0, 0, Result::kBigInt},
    {"DB_NAME", 0, 1, Result::kText},
    {"USER_NAME", 0, 1, Result::kText},
    {"SUSER_SNAME", 0, 1, Result::kText},
    {"SUSER_NAME", 0, 1, Result::kText},
};

}  // namespace

// The map is built once, on the first call, from kFunctions; its string_view keys point into that
// static table, so they stay valid. The lookup is exact and case-sensitive, and the table's names
// are upper case, so "count" finds nothing unless the caller has upper-cased it. Unknown names
// give null.
const FunctionInfo* FindFunction(std::string_view name) {
  static const std::unordered_map<std::string_view, const FunctionInfo*> kByName = [] {
    std::unordered_map<std::string_view, const FunctionInfo*> m;
    for (const auto& f : kFunctions) m.emplace(f.name, &f);
    return m;
  }();
  auto it = kByName.find(name);
  return it == kByName.end() ? nullptr : it->second;
}

// Any e or E makes the constant FLOAT, whatever else it holds: "1e3" is FLOAT. Otherwise, the
// presence of a decimal point decides between the integer rules and the decimal rules below.
SqlType LiteralType(const std::string& text) {
  SqlType t;
  if (text.find_first_of("eE") != std::string::npos) {
    t.kind = TypeKind::kFloat;
    t.name = "FLOAT";
    return t;
  }
  size_t dot = text.find('.');
  if (dot == std::string::npos) {
    // An integer constant past INT's range is a decimal, not a BIGINT.
    size_t first = std::min(text.find_first_not_of('0'), text.size());
    std::string digits = text.substr(first);
    // Both sides have ten characters here, so the text comparison orders them as numbers:
    // "2147483647" is INT, while "2147483648" is DECIMAL(10). "0" strips to no digits and is INT;
    // leading zeros never count, so "0000000001" is INT.
    if (digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647")) {
      t.kind = TypeKind::kInt;
      t.name = "INT";
      return t;
    }
    t.kind = TypeKind::kDecimal;
    t.name = "DECIMAL";
    // Scale stays at its default, and precision is capped at 38 digits.
    t.precision = std::min<int>(static_cast<int>(digits.size()), 38);
    return t;
  }
  // 1.25 is DECIMAL(3,2), 0.05 is DECIMAL(2,2): leading zeros are no digits.
  t.kind = TypeKind::kDecimal;
  t.name = "DECIMAL";
  // The scale is the count of characters after the point, trailing zeros included: "012.500" has
  // scale 3.
  t.scale = static_cast<int>(text.size() - dot - 1);
  // Counts the digits from the first significant one, less one for the point when that digit lies
  // before it: "012.500" gives 7 - 1 - 1 = 5, so DECIMAL(5,3). "0.0" has no such digit and takes
  // 1, giving DECIMAL(1,1).
  size_t first = text.find_first_not_of("0.");
  int digits = first == std::string::npos
                   ? 1
                   : static_cast<int>(text.size() - first) - (first < dot ? 1 : 0);
  t.precision = std::max({t.scale, digits, 1});
  return t;
}

}  // namespace rt::tsql::core

namespace rt::tsql {

using core::QuoteString;
using core::Unsupported;

// ---- the Generator interface -------------------------------------------------------

SqlText CoreGenerator::Query(const Select& select, const VariableTypes& vars, bool ignore_into) {
  (void)ignore_into;
  // The whole select is translated with mode.assignments set, and the SqlText gathers the
  // parameters met along the way; ignore_into plays no part here.
  SqlText t;
  Out o{&t, &vars, {}, {}};
  SelectMode mode;
  mode.assignments = true;
  t.text = SelectSql(select, o, mode);
  return t;
}

// A query with no FROM, so it yields one row with the expression's value.
SqlText CoreGenerator::Scalar(const Expr& expr, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  t.text = "SELECT " + E(expr, o);
  return t;
}

// A condition that is false or unknown (NULL) falls to ELSE, so the query always gives 1 or 0 and
// never NULL.
SqlText CoreGenerator::Condition(const Expr& expr, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  t.text = "SELECT CASE WHEN " + E(expr, o) + " THEN 1 ELSE 0 END";
  return t;
}

// Copying the query keeps its parameters, store sites and temp flag. Only a prefix is added to the
// text, so its numbered placeholders still match the params; TableName may add the temp flag for a
// "#" target.
SqlText CoreGenerator::InsertFromQuery(const Name& target, const SqlText& query) {
  SqlText t = query;
  std::string table = TableName(target, &t);
  t.text = "INSERT INTO " + table + " " + query.text;
  return t;
}

// Gives empty for anything other than a literal. Otherwise the text is made by the same
// InsertValueSql that writes INSERT ... VALUES lists, with no variables in scope and a store
// target with an empty table and no column list.
std::string CoreGenerator::InsertLiteral(const Expr& expr) {
  if (!IsLiteral(expr)) return {};
  SqlText t;
  VariableTypes none;
  Out o{&t, &none, {}, {}};
  StoreTarget store{"", nullptr};
  return InsertValueSql(expr, store, 0, o);
}

// ---- static types --------------------------------------------------------------------

SqlType CoreGenerator::Kind(TypeKind k, const char* name) {
  SqlType t;
  t.kind = k;
  t.name = name;
  return t;
}

// A FLOAT named "NUMBER" stands for a numeric result whose exact type is not known; Dominant tells
// it from a real FLOAT by that name.
SqlType CoreGenerator::Number() { return Kind(TypeKind::kFloat, "NUMBER"); }

SqlType CoreGenerator::ST(const Expr& e, const VariableTypes& vars) {
  switch (e.kind) {
    case ExprKind::kNumber:
      return core::LiteralType(e.text);
    case ExprKind::kString:
      return Kind(TypeKind::kText, e.national ? "NVARCHAR" : "VARCHAR");
    case ExprKind::kVariable: {
      // The listed @@ variables are INT. Other variables are looked up by their lower-cased name,
      // and an undeclared one is of unknown type.
      std::string n = Lower(e.text);
      if (n == "@@rowcount" || n == "@@trancount" || n == "@@error" || n == "@@identity" ||
          n == "@@spid" || n == "@@fetch_status") {
        return Kind(TypeKind::kInt, "INT");
      }
      auto it = vars.find(n);
      return it == vars.end() ? SqlType() : it->second;
    }
    // Columns are unknown, since the schema is not read; a lone CURRENT_TIMESTAMP is parsed as a
    // column but is a datetime.
    case ExprKind::kColumn:
      if (e.parts.size() == 1 && SameText(e.parts[0], "CURRENT_TIMESTAMP"))
        return Kind(TypeKind::kDateTime, "DATETIME");
      return SqlType();
    // NOT gives a bit; a sign keeps its operand's type.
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
      // Worked cases: INT + DECIMAL(5,2) goes to ExactArithmetic; VARCHAR + VARCHAR keeps the left
      // type; DATETIME - INT is DATETIME; INT * FLOAT is that FLOAT; INT + BIGINT is BIGINT.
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
      // Text + a number or an unknown could be either concatenation or arithmetic, so it stays
      // unknown.
      if (op == "+" && (a.kind == TypeKind::kText || b.kind == TypeKind::kText)) return SqlType();
      // Any other mix with a number, or any operator other than +, is numeric of unknown
      // exactness: '3' * '4' gives NUMBER. Two unknowns joined by + stay unknown.
      if (a.IsNumeric() || b.IsNumeric() || op != "+") return Number();
      return SqlType();
    }
    case ExprKind::kFunction:
      return FunctionType(e, vars);
    case ExprKind::kCase: {
      std::vector<const Expr*> branches;
      // args alternate WHEN and THEN, so the odd indices are the result branches; ELSE is added
      // last.
      for (size_t i = 1; i < e.args.size(); i += 2) branches.push_back(e.args[i].get());
      if (e.else_expr) branches.push_back(e.else_expr.get());
      return Dominant(branches, vars);
    }
    case ExprKind::kCast:
      return e.type;
    case ExprKind::kSubquery: {
      // The type of the first item of the first branch of the subquery; an item with no
      // expression, or no items at all, is unknown.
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

SqlType CoreGenerator::FunctionType(const Expr& e, const VariableTypes& vars) {
  const core::FunctionInfo* f = core::FindFunction(e.text);
  if (!f) return SqlType();
  // An index past the arguments gives unknown, so a function written with too few arguments does
  // not read out of range.
  auto arg = [&](size_t i) { return i < e.args.size() ? ST(*e.args[i], vars) : SqlType(); };
  switch (f->result) {
    case core::Result::kInt:
      return Kind(TypeKind::kInt, "INT");
    case core::Result::kBigInt:
      return Kind(TypeKind::kBigInt, "BIGINT");
    case core::Result::kText:
      return Kind(TypeKind::kText, "NVARCHAR");
    case core::Result::kDateTime:
      return Kind(TypeKind::kDateTime, "DATETIME");
    case core::Result::kFloat:
      return Kind(TypeKind::kFloat, "FLOAT");
    case core::Result::kFirstArg:
      return arg(0);
    case core::Result::kFirstArgNumber: {
      SqlType t = arg(0);
      // ABS(column) has an unknown argument and becomes NUMBER, a number of unknown kind.
      return t.kind == TypeKind::kUnknown ? Number() : t;
    }
    case core::Result::kAverage: {
      // The average's type from AverageType, or NUMBER when that is unknown.
      SqlType t = AverageType(arg(0));
      return t.kind == TypeKind::kUnknown ? Number() : t;
    }
    case core::Result::kIsNull:
      // The type of the checked expression; a bare NULL takes the replacement's.
      if (!e.args.empty() && e.args[0]->kind == ExprKind::kNull) return arg(1);
      return arg(0);
    case core::Result::kDominant: {
      std::vector<const Expr*> branches;
      for (const auto& a : e.args) branches.push_back(a.get());
      return Dominant(branches, vars);
    }
  }
  return SqlType();
}

// Whole types get the digits of their largest value: BIT is DECIMAL(1), INT DECIMAL(10), BIGINT
// DECIMAL(19), MONEY DECIMAL(19,4). Other types keep their precision (18 when none is set) and
// their scale.
SqlType CoreGenerator::AsDecimal(const SqlType& t) {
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
SqlType CoreGenerator::DecimalType(int precision, int scale) {
  SqlType t = Kind(TypeKind::kDecimal, "DECIMAL");
  if (precision > 38) {
    int integral = precision - scale;
    // Integral digits are kept while the scale can shrink down to 6. Precision 40 with scale 10
    // keeps 30 integral digits and gives DECIMAL(38,8). When the integral part alone is over 32
    // digits, the scale still stays at 6.
    scale = std::max(std::min(scale, 38 - integral), std::min(scale, 6));
    precision = 38;
  }
  t.precision = precision;
  t.scale = scale;
  return t;
}

// Exact arithmetic with at least one decimal or money operand, by SQL Server's rules.
// Money with money or whole numbers stays money.
SqlType CoreGenerator::ExactArithmetic(const std::string& op, const SqlType& a,
                                       const SqlType& b) {
  // Neither side is a decimal, so at least one is money (the caller checked for an exact operand),
  // and the result is that money type.
  if (a.kind != TypeKind::kDecimal && b.kind != TypeKind::kDecimal)
    return a.kind == TypeKind::kMoney ? a : b;
  SqlType x = AsDecimal(a), y = AsDecimal(b);
  int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
  // Product: DECIMAL(5,2) * INT (DECIMAL(10)) gives precision 5 + 10 + 1 = 16 and scale 2, so
  // DECIMAL(16,2).
  if (op == "*") return DecimalType(p1 + p2 + 1, s1 + s2);
  if (op == "/") {
    // Quotient: DECIMAL(5,2) / INT has scale max(6, 2 + 10 + 1) = 13 and precision 5 - 2 + 0 + 13
    // = 16, so DECIMAL(16,13).
    int s = std::max(6, s1 + p2 + 1);
    return DecimalType(p1 - s1 + s2 + s, s);
  }
  if (op == "%") {
    // Remainder: DECIMAL(5,2) % INT has scale 2 and precision min(3, 10) + 2 = 5, so DECIMAL(5,2).
    int s = std::max(s1, s2);
    return DecimalType(std::min(p1 - s1, p2 - s2) + s, s);
  }
  // Sum or difference: DECIMAL(5,2) + INT has scale 2 and precision max(3, 10) + 2 + 1 = 13, so
  // DECIMAL(13,2).
  int s = std::max(s1, s2);
  return DecimalType(std::max(p1 - s1, p2 - s2) + s + 1, s);
}

// The type of CASE's branches or COALESCE's arguments: the one of highest precedence
// (datetime, float, decimal of the widest digits, money, bigint, int, bit, text). NULL
// branches do not count. With a branch of unknown type (a column) the type is unknown
// too, unless a known branch already rules out a whole number: then the result is a
// number of unknown scale, kept as a real.
SqlType CoreGenerator::Dominant(const std::vector<const Expr*>& branches,
                                const VariableTypes& vars) {
  std::vector<SqlType> types;
  bool unknown = false;
  for (const Expr* b : branches) {
    // A literal NULL branch adds no type, so CASE WHEN c THEN NULL ELSE 1 END is INT.
    if (b->kind == ExprKind::kNull) continue;
    SqlType t = ST(*b, vars);
    if (t.kind == TypeKind::kUnknown)
      unknown = true;
    else
      types.push_back(t);
  }
  // Every branch is NULL or of unknown type, so nothing can be said.
  if (types.empty()) return SqlType();
  auto any = [&](TypeKind k) {
    for (const auto& t : types)
      if (t.kind == k) return &t;
    return static_cast<const SqlType*>(nullptr);
  };
  // A datetime branch wins even over unknown branches.
  if (auto* t = any(TypeKind::kDateTime)) return *t;
  // With an unknown branch: NUMBER leaves the result unknown, a real FLOAT wins, and a decimal or
  // money gives FLOAT. CASE WHEN c THEN col ELSE 1.5 END is FLOAT; with ELSE 1 instead it stays
  // unknown.
  if (unknown) {
    for (const auto& t : types)
      if (t.kind == TypeKind::kFloat && t.name == "NUMBER") return SqlType();
    if (auto* t = any(TypeKind::kFloat)) return *t;
    if (any(TypeKind::kDecimal) || any(TypeKind::kMoney)) return Kind(TypeKind::kFloat, "FLOAT");
    return SqlType();
  }
  // Without unknown branches, NUMBER wins over FLOAT so that the result is still marked as
  // inexactly typed.
  for (const auto& t : types)
    if (t.kind == TypeKind::kFloat && t.name == "NUMBER") return t;
  if (auto* t = any(TypeKind::kFloat)) return *t;
  // Widest integral part and widest scale over the numeric branches: DECIMAL(5,2) with INT gives
  // integral max(3, 10) = 10 and scale 2, so DECIMAL(12,2). Text branches are skipped here.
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
  // Then the first branch of the highest of money, bigint, int and bit, in that order.
  for (TypeKind k : {TypeKind::kMoney, TypeKind::kBigInt, TypeKind::kInt, TypeKind::kBit})
    if (auto* t = any(k)) return *t;
  // Text is the result only when every branch is text, and it takes the first text branch's type;
  // a text mixed with another kind is unknown.
  if (auto* t = any(TypeKind::kText)) {
    for (const auto& u : types)
      if (u.kind != TypeKind::kText) return SqlType();
    return *t;
  }
  // The single remaining branch of some other kind, or unknown when there are several.
  return types.size() == 1 ? types[0] : SqlType();
}

// ---- names and parameters ---------------------------------------------------------------

std::string CoreGenerator::Param(const ParamRef& ref, Out& o) {
  const std::string prefix(1, MarkerPrefix());
  if (ref.kind == ParamRef::Kind::kVariable) {
    auto it = o.var_slots.find(ref.name);
    if (it != o.var_slots.end()) return prefix + std::to_string(it->second);
    o.text->params.push_back(ref);
    int slot = static_cast<int>(o.text->params.size());
    o.var_slots[ref.name] = slot;
    return prefix + std::to_string(slot);
  }
  auto it = o.marker_slots.find(ref.index);
  if (it != o.marker_slots.end()) return prefix + std::to_string(it->second);
  o.text->params.push_back(ref);
  int slot = static_cast<int>(o.text->params.size());
  o.marker_slots[ref.index] = slot;
  return prefix + std::to_string(slot);
}

// Each name quoted by Ident and separated by ", "; an empty list gives an empty string.
std::string CoreGenerator::Join(const std::vector<std::string>& names) const {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += Ident(names[i]);
  }
  return s;
}

// ---- expressions ----------------------------------------------------------------------

std::string CoreGenerator::E(const Expr& e, Out& o, Typing typing) {
  switch (e.kind) {
    case ExprKind::kNumber:
      return NumberSql(e.text, false);
    case ExprKind::kString:
      return StringSql(e);
    case ExprKind::kNull:
      return "NULL";
    case ExprKind::kVariable:
      return VariableRef(e, o, typing);
    case ExprKind::kParam:
      return Param(ParamRef{ParamRef::Kind::kMarker, "", e.param_index}, o);
    case ExprKind::kStar:
      return e.parts.empty() ? "*" : Qualifier(e.parts, o.text) + ".*";
    case ExprKind::kColumn:
      return ColumnRef(e, o);
    case ExprKind::kParen:
      return "(" + E(*e.args[0], o, typing) + ")";
    case ExprKind::kUnary:
      // Other signs go through the engine's UnarySql.
      if (e.text == "NOT") return "NOT " + E(*e.args[0], o);
      return UnarySql(e, o);
    case ExprKind::kBinary: {
      const std::string& op = e.text;
      const Expr& a = *e.args[0];
      const Expr& b = *e.args[1];
      if (op == "AND" || op == "OR") return E(a, o) + " " + op + " " + E(b, o);
      if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
          op == "!=" || op == "!<" || op == "!>")
        return ComparisonSql(a, op, b, o);
      return ArithmeticSql(e, o);
    }
    case ExprKind::kFunction:
      return FunctionSql(e, o);
    case ExprKind::kCase:
      return CaseSql(e, o);
    case ExprKind::kCast:
      return CastSql(e, o);
    case ExprKind::kSubquery:
      return ScalarSubquerySql(*e.query, o);
    case ExprKind::kExists:
      return "EXISTS (" + SelectSql(*e.query, o, SelectMode{}) + ")";
    case ExprKind::kIn: {
      const Expr& left = *e.args[0];
      // The left side is written against the first item of the list, or against no partner for a
      // subquery or an empty list; each list item is then written against the left side.
      std::string s = CompareLeft(left, e.query || e.args.size() < 2 ? nullptr : e.args[1].get(), o) +
                      (e.negated ? " NOT IN (" : " IN (");
      if (e.query) {
        s += SelectSql(*e.query, o, SelectMode{});
      } else {
        for (size_t i = 1; i < e.args.size(); ++i) {
          if (i > 1) s += ", ";
          s += CompareRight(*e.args[i], left, o);
        }
      }
      return s + ")";
    }
    case ExprKind::kBetween:
      return BetweenSql(e, o);
    case ExprKind::kLike:
      return LikeSql(e, o);
    case ExprKind::kIsNull:
      return E(*e.args[0], o) + (e.negated ? " IS NOT NULL" : " IS NULL");
    case ExprKind::kIdentity: {
      // Identity values from the row's number: seed 100 and step 10 give (n - 1) * 10 + 100, that
      // is 100, 110, 120, ...; seed 5 and step 1 give (n + 4). Seed 1 and step 1 keep the plain
      // row number.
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

// @@error always reads as 0. @@rowcount, @@trancount and @@fetch_status become bound parameters
// under their own names, to be filled by whoever binds the params. Other @@ names need the
// engine's SystemVariableSql or are refused. A declared variable becomes a placeholder, written by
// VariableSql with its declared type; an undeclared one raises error 137.
std::string CoreGenerator::VariableRef(const Expr& e, Out& o, Typing typing) {
  std::string n = Lower(e.text);
  if (n == "@@error") return "0";
  if (n == "@@rowcount" || n == "@@trancount" || n == "@@fetch_status")
    return Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o);
  if (n.rfind("@@", 0) == 0) {
    std::string s = SystemVariableSql(n);
    if (s.empty()) Unsupported(e.text);
    return s;
  }
  auto it = o.vars->find(n);
  if (it == o.vars->end())
    throw ComError(137, "T-SQL", "Must declare the scalar variable \"" + e.text + "\".");
  return VariableSql(Param(ParamRef{ParamRef::Kind::kVariable, n, -1}, o), it->second, typing);
}

std::string CoreGenerator::ColumnRef(const Expr& e, Out& o) {
  const Name& parts = e.parts;
  if (parts.size() == 1) {
    std::string u = Upper(parts[0]);
    // A lone niladic keyword is parsed as a column: CURRENT_TIMESTAMP uses the engine's form, and
    // the user functions read as the literal 'dbo'.
    if (u == "CURRENT_TIMESTAMP") return CurrentTimestampSql();
    if (u == "CURRENT_USER" || u == "SESSION_USER" || u == "SYSTEM_USER" || u == "USER")
      return "'dbo'";
    return Ident(parts[0]);
  }
  Name qualifier(parts.begin(), parts.end() - 1);
  while (!qualifier.empty() && qualifier.back().empty()) qualifier.pop_back();
  if (qualifier.empty()) return Ident(parts.back());
  return Qualifier(qualifier, o.text) + "." + Ident(parts.back());
}

std::string CoreGenerator::CaseSql(const Expr& e, Out& o) {
  std::string s = "CASE";
  // The operand of a simple CASE is written with no comparison partner; args then alternate WHEN
  // and THEN.
  if (e.operand) s += " " + CompareLeft(*e.operand, nullptr, o);
  for (size_t i = 0; i + 1 < e.args.size(); i += 2)
    s += " WHEN " + E(*e.args[i], o) + " THEN " + E(*e.args[i + 1], o);
  if (e.else_expr) s += " ELSE " + E(*e.else_expr, o);
  return s + " END";
}

std::string CoreGenerator::BetweenSql(const Expr& e, Out& o) {
  const Expr& x = *e.args[0];
  // The tested value is written against the low bound, and each bound is written against the
  // tested value.
  return CompareLeft(x, e.args[1].get(), o) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
         CompareRight(*e.args[1], x, o) + " AND " + CompareRight(*e.args[2], x, o);
}

std::string CoreGenerator::LikeSql(const Expr& e, Out& o) {
  std::string s = E(*e.args[0], o) + (e.negated ? " NOT LIKE " : " LIKE ") + E(*e.args[1], o);
  // A third argument is the ESCAPE character.
  if (e.args.size() > 2) s += " ESCAPE " + E(*e.args[2], o);
  return s;
}

std::string CoreGenerator::Args(const Expr& e, Out& o, size_t from) {
  std::string s;
  for (size_t i = from; i < e.args.size(); ++i) {
    if (i > from) s += ", ";
    s += E(*e.args[i], o);
  }
  return s;
}

// Empty without OVER, and "OVER ()" when it has no partition and no order. over_descending is read
// at the same index as over_order, so the two must be the same length.
std::string CoreGenerator::Over(const Expr& e, Out& o) {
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
      s += E(*e.over_order[i], o) + OrderDirectionSql(e.over_descending[i]);
    }
  }
  return s + ")";
}

// A string literal's N prefix decides directly; for variables and casts, a text type whose name
// begins with N counts. Any other expression is never national.
bool CoreGenerator::IsNational(const Expr& e, const VariableTypes& vars) {
  if (e.kind == ExprKind::kString) return e.national;
  if (e.kind != ExprKind::kVariable && e.kind != ExprKind::kCast) return false;
  SqlType t = ST(e, vars);
  return t.kind == TypeKind::kText && !t.name.empty() && t.name[0] == 'N';
}

// STUFF(text, start, length, insert): NULL for a start outside the text or a negative
// length, as SQL Server gives.
std::string CoreGenerator::StuffSql(const Expr& e, Out& o) {
  // Each argument's text appears several times in the result; its parameters reuse their slots, so
  // no extra values are bound. STUFF('abcdef', 2, 3, 'xy') gives 'a' || 'xy' || substr(t, 5) =
  // 'axyef', and a NULL insert adds nothing through coalesce.
  std::string text = E(*e.args[0], o), start = E(*e.args[1], o), length = E(*e.args[2], o),
              insert = E(*e.args[3], o);
  return "(CASE WHEN (" + start + ") < 1 OR (" + start + ") > length(" + text + ") OR (" + length +
         ") < 0 THEN NULL ELSE substr(" + text + ", 1, (" + start + ") - 1) || coalesce(" +
         insert + ", '') || substr(" + text + ", (" + start + ") + (" + length + ")) END)";
}

// Needs a string literal as its first argument. The text is split at each dot, and one enclosing
// pair of brackets is taken off each part: '[dbo].[T]' gives dbo, T, and 'a..b' gives a, "", b.
Name CoreGenerator::ObjectName(const Expr& e) {
  if (e.args.empty() || e.args[0]->kind != ExprKind::kString) Unsupported("OBJECT_ID");
  Name name;
  const std::string& text = e.args[0]->text;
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
  return name;
}

std::string CoreGenerator::FunctionSql(const Expr& e, Out& o) {
  const std::string& f = e.text;
  // A schema other than dbo before the function name is refused.
  if (e.parts.size() > 1 && !SameText(e.parts[e.parts.size() - 2], "dbo")) Unsupported(f);
  const core::FunctionInfo* info = core::FindFunction(f);
  if (!info)
    throw ComError(195, "T-SQL", "'" + f + "' is not a recognized built-in function name.");
  if (info->aggregate) return AggregateSql(e, o);
  if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK") {
    if (!e.has_over) Unsupported(f);
    // Ranking functions must have OVER; any other non-aggregate with OVER is refused.
    return Lower(f) + "()" + Over(e, o);
  }
  if (e.has_over) Unsupported(f + " OVER");
  int n = static_cast<int>(e.args.size());
  // Argument counts from the function table: too many or too few raise error 174, for example "The
  // left function requires 2 argument(s)." or "The round function requires 2 to 3 argument(s)."
  if (n < info->min_args || n > info->max_args) {
    throw ComError(174, "T-SQL",
                   "The " + Lower(f) + " function requires " + std::to_string(info->min_args) +
                       (info->min_args == info->max_args
                            ? ""
                            : " to " + std::to_string(info->max_args)) +
                       " argument(s).");
  }
  // STUFF is built here for every engine; otherwise the engine's override comes first, then a
  // plain rename with the arguments in order. If neither applies, error 195 follows.
  std::string s = f == "STUFF" ? StuffSql(e, o) : FunctionOverride(e, o);
  if (s.empty()) {
    const char* rename = FunctionRename(f);
    if (rename) s = std::string(rename) + "(" + Args(e, o) + ")";
  }
  if (!s.empty() && f == "ISNULL") {
    // The replacement takes the checked expression's type and length.
    SqlType t = ST(*e.args[0], *o.vars);
    // ISNULL(@v, 'abcdef') with @v declared VARCHAR(3) becomes substr(..., 1, 3), so the result
    // keeps the checked value's length.
    if (t.kind == TypeKind::kText && t.precision > 0)
      s = "substr(" + s + ", 1, " + std::to_string(t.precision) + ")";
  }
  if (!s.empty()) return s;
  throw ComError(195, "T-SQL", "'" + f + "' is not a recognized built-in function name.");
}

// ---- queries ------------------------------------------------------------------------------

std::string CoreGenerator::TableRefSql(const TableRef& r, Out& o) {
  switch (r.kind) {
    case TableRef::Kind::kTable: {
      std::string s = TableName(r.name, o.text);
      if (!r.alias.empty()) s += " AS " + Ident(r.alias);
      return s;
    }
    case TableRef::Kind::kSubquery:
      // A derived table's lower-cased alias is recorded in o.derived.
      o.derived.insert(Lower(r.alias));
      return "(" + SelectSql(*r.query, o, SelectMode{}) + ") AS " + Ident(r.alias);
    case TableRef::Kind::kJoin: {
      // The right side is translated before the left. A right side that is itself a join is put in
      // parentheses so that the join nests as written.
      std::string right = TableRefSql(*r.right, o);
      if (r.right->kind == TableRef::Kind::kJoin) right = "(" + right + ")";
      std::string s = TableRefSql(*r.left, o) + " " +
                      (r.join_type == "INNER" ? std::string("JOIN") : r.join_type + " JOIN") +
                      " " + right;
      // INNER is written as plain JOIN. A join with no ON gets "ON true" when the engine needs
      // one, but a CROSS join never does.
      if (r.on)
        s += " ON " + E(*r.on, o);
      else if (JoinNeedsOn() && r.join_type != "CROSS")
        s += " ON true";
      return s;
    }
  }
  return "";
}

std::string CoreGenerator::FromSql(const std::vector<TableRefPtr>& from, Out& o) {
  std::string s;
  for (size_t i = 0; i < from.size(); ++i) {
    if (i) s += ", ";
    s += TableRefSql(*from[i], o);
  }
  return s;
}

// With a column list, the i-th column's name is written as a quoted string; without one, or past
// its end, the position number is written as text. INSERT t (a, b) gives 'a' and 'b'; INSERT t
// gives 0 and 1.
std::string CoreGenerator::StoreColumn(const StoreTarget& store, size_t i) {
  if (!store.columns || store.columns->empty()) return std::to_string(i);
  return i < store.columns->size() ? QuoteString((*store.columns)[i]) : std::to_string(i);
}

// Finds the table whose column a stored value is, for a store site's source. The table sources of
// o.store_from are collected, and derived tables or subqueries in it are noted. An unqualified
// column needs no derived source and, when there is an UPDATE target outside FROM, no table
// sources at all, or, without such a target, exactly one table source; anything else is ambiguous
// and gives false.
bool CoreGenerator::ColumnSource(const Expr& e, const Out& o, Name* table) {
  if (e.kind != ExprKind::kColumn || e.parts.empty()) return false;
  std::vector<const TableRef*> tables;
  bool derived = false;  // a source whose columns are not a table's
  std::function<void(const TableRef&)> walk = [&](const TableRef& r) {
    if (r.kind == TableRef::Kind::kJoin) {
      walk(*r.left);
      walk(*r.right);
    } else if (r.kind == TableRef::Kind::kTable) {
      tables.push_back(&r);
    } else {
      derived = true;
    }
  };
  if (o.store_from)
    for (const auto& r : *o.store_from) walk(*r);
  if (e.parts.size() == 1) {
    if (derived) return false;
    if (o.store_target && tables.empty()) {
      *table = *o.store_target;
      return true;
    }
    if (!o.store_target && tables.size() == 1) {
      *table = tables[0]->name;
      return true;
    }
    return false;
  }
  // A qualified column matches a source's alias, or the last part of its name when it has no
  // alias, case-insensitively; after that it matches the UPDATE target by its last part.
  const std::string& q = e.parts[e.parts.size() - 2];
  for (const TableRef* r : tables) {
    if (r->alias.empty() ? SameText(r->name.back(), q) : SameText(r->alias, q)) {
      *table = r->name;
      return true;
    }
  }
  if (o.store_target && SameText(o.store_target->back(), q)) {
    *table = *o.store_target;
    return true;
  }
  return false;
}

std::string CoreGenerator::ItemSql(const SelectItem& item, size_t index, Out& o,
                                   const SelectMode& mode, bool first, const StoreTarget* store) {
  (void)index;
  (void)mode;
  (void)first;
  (void)store;
  // The position, mode, first flag and store are not used here. An item that assigns a variable is
  // named after it without the "@": SELECT @total = SUM(x) gives SUM(...) AS total.
  std::string s = E(*item.expr, o);
  if (!item.alias.empty()) {
    s += " AS " + Ident(item.alias);
  } else if (!item.assign_var.empty()) {
    s += " AS " + Ident(item.assign_var.substr(1));
  }
  return s;
}

std::string CoreGenerator::CoreSql(const SelectCore& c, Out& o, const SelectMode& mode,
                                   bool first, const StoreTarget* store, bool with_limit) {
  // TOP PERCENT is refused.
  if (c.top_percent) Unsupported("TOP PERCENT");
  std::string s = "SELECT ";
  if (c.distinct) s += "DISTINCT ";
  const std::vector<TableRefPtr>* outer_from = o.store_from;
  // The store's FROM is visible only while the items are translated, and the outer one is restored
  // afterwards. Subqueries in FROM, WHERE and HAVING therefore never see this branch's sources as
  // the store's.
  if (store) o.store_from = &c.from;
  for (size_t i = 0; i < c.items.size(); ++i) {
    if (i) s += ", ";
    s += ItemSql(c.items[i], i, o, mode, first, store);
  }
  o.store_from = outer_from;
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
  // `with_limit` puts the limit inside this branch; SelectSql asks for it only for branches of a
  // compound query.
  if (with_limit && c.top) s += LimitSql(*c.top, o);
  return s;
}

std::string CoreGenerator::SelectSql(const Select& q, Out& o, const SelectMode& mode) {
  std::string s;
  bool compound = q.cores.size() > 1;
  // The store target is taken out of `o` and passed to each branch directly, so nested subqueries
  // translated from here see no store.
  const StoreTarget* store = o.store;
  o.store = nullptr;
  for (size_t i = 0; i < q.cores.size(); ++i) {
    // set_ops[i - 1] joins branch i to the one before it, so it needs one entry fewer than cores;
    // cores must not be empty, since the TOP check reads cores[0].
    if (i) s += " " + q.set_ops[i - 1] + " ";
    const SelectCore& c = q.cores[i];
    if (compound && c.top) {
      // TOP belongs to its own branch.
      s += CompoundTopSql(CoreSql(c, o, mode, i == 0, store, true));
    } else {
      s += CoreSql(c, o, mode, i == 0, store, false);
    }
  }
  if (!q.order_by.empty()) {
    s += " ORDER BY ";
    for (size_t i = 0; i < q.order_by.size(); ++i) {
      if (i) s += ", ";
      s += OrderKeySql(q, *q.order_by[i].expr, o, mode) +
           OrderDirectionSql(q.order_by[i].descending);
    }
  }
  // A single query's TOP goes after ORDER BY, so the limit applies to the ordered rows.
  if (!compound && q.cores[0].top) s += LimitSql(*q.cores[0].top, o);
  return s;
}

// ---- statements ----------------------------------------------------------------------------

std::vector<SqlText> CoreGenerator::Statement(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  switch (s.kind) {
    case StmtKind::kSelect: {
      SelectMode mode;
      // A top-level SELECT is translated with mode.named set.
      mode.named = true;
      t.text = SelectSql(*s.select, o, mode);
      return {t};
    }
    case StmtKind::kInsert:
      return InsertStmt(s, vars);
    case StmtKind::kUpdate:
      return UpdateStmt(s, vars);
    case StmtKind::kDelete:
      return DeleteStmt(s, vars);
    case StmtKind::kCreateTable:
      return CreateTableStmt(s, vars);
    case StmtKind::kCreateView: {
      std::string name = TableName(s.target, &t);
      std::vector<SqlText> out;
      // ALTER VIEW becomes a drop of any existing view followed by a create. The drop binds no
      // values and shares only the temp flag of the name.
      if (s.alter) {
        SqlText drop;
        drop.text = "DROP VIEW IF EXISTS " + name;
        drop.has_temp = t.has_temp;
        out.push_back(drop);
      }
      t.text = "CREATE VIEW " + name + " AS " + SelectSql(*s.select, o, SelectMode{});
      out.push_back(t);
      return out;
    }
    case StmtKind::kAlterTableAdd: {
      std::vector<SqlText> out;
      // One statement per added column, each with its own SqlText and Out, so the parameter
      // numbering of each starts at 1. Identity, primary key and unique columns are refused.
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
      // One DROP per name listed, in the order given.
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
      std::string index = IndexName(s, &t, false);
      t.text = std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " + index + " ON " +
               IndexTableSql(s, &t) + " (" + cols + ")";
      return {t};
    }
    case StmtKind::kDropIndex: {
      // DROP INDEX without a table is refused.
      if (s.target.empty()) Unsupported("DROP INDEX " + s.index_name);
      t.text =
          std::string("DROP INDEX ") + (s.if_exists ? "IF EXISTS " : "") + IndexName(s, &t, true);
      return {t};
    }
    case StmtKind::kTruncate:
      // TRUNCATE is written as a DELETE of every row.
      t.text = "DELETE FROM " + TableName(s.target, &t);
      return {t};
    default:
      Unsupported("statement");
  }
}

std::vector<SqlText> CoreGenerator::InsertStmt(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  t.text = "INSERT INTO " + TableName(s.target, &t);
  if (!s.columns.empty()) t.text += " (" + Join(s.columns) + ")";
  // The store target carries the engine's table literal, the column list and the target name. An
  // INSERT ... SELECT hands it to the query only when that literal is not empty; VALUES lists pass
  // it to every value together with its column position.
  StoreTarget store{StoreTableLiteral(s.target, &t), &s.columns, &s.target};
  if (s.default_values) {
    t.text += " DEFAULT VALUES";
  } else if (s.select) {
    if (!store.table.empty()) o.store = &store;
    t.text += " " + SelectSql(*s.select, o, SelectMode{});
  } else {
    t.text += " VALUES ";
    for (size_t r = 0; r < s.rows.size(); ++r) {
      if (r) t.text += ", ";
      t.text += "(";
      for (size_t i = 0; i < s.rows[r].size(); ++i) {
        if (i) t.text += ", ";
        t.text += InsertValueSql(*s.rows[r][i], store, i, o);
      }
      t.text += ")";
    }
  }
  std::vector<SqlText> out{t};
  // The engine may add or change statements after the INSERT.
  AfterInsert(s, &out);
  return out;
}

std::vector<SqlText> CoreGenerator::CreateTableStmt(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  std::string table = TableName(s.target, &t);
  bool has_identity = false;
  // Found before any column is written, since ColumnDefSql and the PRIMARY KEY constraint both
  // depend on whether an identity column exists.
  for (const auto& c : s.column_defs) has_identity |= c.identity;
  std::string body;
  for (const auto& c : s.column_defs) {
    if (!body.empty()) body += ", ";
    body += Ident(c.name) + " " + ColumnDefSql(c, has_identity);
    // When the identity column takes the key, it gets nothing after its definition: no length
    // check, UNIQUE, default, CHECK or REFERENCES.
    if (c.identity && IdentityTakesKey()) continue;
    // A text longer than its column is refused (2628), as SQL Server refuses it; blanks
    // past the length are no reason to.
    if (c.type.kind == TypeKind::kText && c.type.precision > 0) {
      // For code VARCHAR(5), the value 'abc   ' (six characters) passes through its rtrim length
      // of 3, while 'abcdef' fails both tests. The constraint is named tsql_len_ plus the column
      // name.
      std::string col = Ident(c.name), n = std::to_string(c.type.precision);
      body += " CONSTRAINT " + Ident("tsql_len_" + c.name) + " CHECK (length(" + col + ") <= " +
              n + " OR length(rtrim(" + col + ")) <= " + n + ")";
    }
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
        // With an identity column that takes the key, a table PRIMARY KEY becomes a UNIQUE
        // constraint.
        body += (has_identity && IdentityTakesKey() ? "UNIQUE (" : "PRIMARY KEY (") +
                Join(c.columns) + ")";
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
  AfterCreateTable(s, t, &out);
  return out;
}

// ---- UPDATE and DELETE with FROM -------------------------------------------------------------

// A left-deep join tree as its sources in order.
bool CoreGenerator::Flatten(const TableRef& r, std::vector<JoinStep>* steps) {
  if (r.kind != TableRef::Kind::kJoin) {
    steps->push_back({"", &r, nullptr});
    return true;
  }
  if (!Flatten(*r.left, steps)) return false;
  if (r.right->kind == TableRef::Kind::kJoin) return false;
  steps->push_back({r.join_type, r.right.get(), r.on.get()});
  return true;
}

// Whether an expression mentions a qualifier.
bool CoreGenerator::Mentions(const Expr& e, const std::string& qualifier,
                             const std::string& table) {
  // The qualifier is the second-to-last part, compared case-insensitively with both the alias and
  // the table name. The search descends into args, the CASE operand and ELSE, but not into
  // subqueries or OVER lists.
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
void CoreGenerator::Terms(const Expr& e, std::vector<const Expr*>* out) {
  // a = 1 AND (b = 2 AND c = 3) gives three terms; one level of parentheses around an AND is
  // opened, and an OR stays a single term.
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

std::vector<SqlText> CoreGenerator::UpdateStmt(const Stmt& s, const VariableTypes& vars) {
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
    // The first pass matches aliases, the second bare table names, so an alias wins over a table
    // of the same name. The search runs only for a one-part target.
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
  const Name& target_name = target_ref ? target_ref->name : s.target;
  std::string sets;
  // SET values see the FROM sources for ColumnSource. The target counts as a source of its own
  // only when it is not one of the FROM entries.
  o.store_from = &s.from;
  o.store_target = target_ref ? nullptr : &s.target;
  for (size_t i = 0; i < s.sets.size(); ++i) {
    if (i) sets += ", ";
    const Assignment& a = s.sets[i];
    // Each assigned column is written by the last part of its name.
    sets += Ident(a.column.back()) + " = " + AssignmentSql(a, target_name, o);
  }
  o.store_from = nullptr;
  o.store_target = nullptr;
  std::vector<std::string> where_terms;
  std::string from_sql;
  std::string head;
  // A target outside FROM keeps the FROM clause as written.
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
        // The target leaves the FROM clause: its ON goes to WHERE, and an outer join to it is
        // refused. UPDATE o ... FROM orders o JOIN items i ON i.oid = o.id becomes UPDATE orders
        // AS o ... FROM items AS i WHERE (i.oid = o.id).
        if (st.ref == target_ref) {
          if (k > 0 && st.type != "INNER" && st.type != "CROSS")
            Unsupported(st.type + " JOIN to the target of UPDATE");
          if (st.on) where_terms.push_back("(" + E(*st.on, o) + ")");
          continue;
        }
        std::string ref_sql = TableRefSql(*st.ref, o);
        // The first remaining source of each FROM entry opens its piece; each entry becomes one
        // comma-separated piece.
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
            // ON terms that name the target move to WHERE, which only an INNER join allows; the
            // other terms stay in ON, and an INNER join left with no terms becomes CROSS JOIN.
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
        else if (JoinNeedsOn() && type != "CROSS JOIN")
          piece += " ON true";
      }
      if (!piece.empty()) pieces.push_back(piece);
    }
    for (size_t i = 0; i < pieces.size(); ++i) from_sql += (i ? ", " : "") + pieces[i];
  }
  // The statement's own WHERE comes after the join conditions moved there, and all the terms are
  // joined by AND.
  if (s.where) where_terms.push_back("(" + E(*s.where, o) + ")");
  t.text = head + " SET " + sets;
  if (!from_sql.empty()) t.text += " FROM " + from_sql;
  if (!where_terms.empty()) {
    t.text += " WHERE ";
    for (size_t i = 0; i < where_terms.size(); ++i) t.text += (i ? " AND " : "") + where_terms[i];
  }
  return {t};
}

std::vector<SqlText> CoreGenerator::DeleteStmt(const Stmt& s, const VariableTypes& vars) {
  SqlText t;
  Out o{&t, &vars, {}, {}};
  // Without FROM, a plain DELETE with an optional WHERE.
  if (s.from.empty()) {
    t.text = "DELETE FROM " + TableName(s.target, &t);
    if (s.where) t.text += " WHERE " + E(*s.where, o);
    return {t};
  }
  // DELETE target FROM ... : the rows of the target that the join selects.
  std::string target_word = s.target.back();
  const TableRef* target_ref = nullptr;
  // The first table source in the FROM, left to right, whose alias or last name part matches the
  // target; unlike UPDATE, alias and name are tried in one pass.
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
  const std::string rowid_name = RowIdName();
  std::string table_sql;
  std::string rowid;
  std::string from = FromSql(s.from, o);
  // Rows are chosen by the engine's row id: DELETE o FROM orders o JOIN x ON ... becomes DELETE
  // FROM orders WHERE rowid IN (SELECT o.rowid FROM orders AS o JOIN x ON ...). A target missing
  // from FROM is added as the first source of the subquery.
  if (target_ref) {
    table_sql = TableName(target_ref->name, &t);
    rowid =
        (target_ref->alias.empty() ? Qualifier(target_ref->name, &t) : Ident(target_ref->alias)) +
        "." + rowid_name;
  } else {
    table_sql = TableName(s.target, &t);
    rowid = Qualifier(s.target, &t) + "." + rowid_name;
    from = table_sql + ", " + from;
  }
  // The unqualified row id outside the subquery belongs to the table being deleted from, and the
  // statement's WHERE goes inside the subquery.
  t.text = "DELETE FROM " + table_sql + " WHERE " + rowid_name + " IN (SELECT " + rowid +
           " FROM " + from;
  if (s.where) t.text += " WHERE " + E(*s.where, o);
  t.text += ")";
  return {t};
}

}  // namespace rt::tsql
