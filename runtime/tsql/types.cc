/*
 * Maps T-SQL type names to a kind, parses declared type text into a SqlType with precision and
 * scale, and derives the result type of an average. ParseTypeName is the entry point: it checks a
 * per-thread memo keyed by the exact text and otherwise calls ReadTypeName, which takes its kind
 * from KindOfTypeName.
 */
#include "runtime/tsql/types.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "runtime/com/object.h"
#include "runtime/com/thread_memo.h"

namespace rt::tsql {
// The name is passed through Upper before comparing, so lowercase spellings match; any unlisted
// name, including an empty one, gives kUnknown.
TypeKind KindOfTypeName(std::string_view raw) {
  std::string name = Upper(raw);
  if (name == "INT" || name == "INTEGER" || name == "SMALLINT" || name == "TINYINT") {
    return TypeKind::kInt;
  }
  if (name == "BIGINT") return TypeKind::kBigInt;
  if (name == "BIT") return TypeKind::kBit;
  if (name == "DECIMAL" || name == "NUMERIC" || name == "DEC") return TypeKind::kDecimal;
  if (name == "MONEY" || name == "SMALLMONEY") return TypeKind::kMoney;
  if (name == "FLOAT" || name == "REAL" || name == "DOUBLE") return TypeKind::kFloat;
  if (name == "CHAR" || name == "VARCHAR" || name == "NCHAR" || name == "NVARCHAR" ||
      name == "TEXT" || name == "NTEXT" || name == "UNIQUEIDENTIFIER" || name == "SYSNAME" ||
      name == "CHARACTER") {
    return TypeKind::kText;
  }
  if (name == "DATETIME" || name == "SMALLDATETIME" || name == "DATE" || name == "DATETIME2" ||
      name == "TIME") {
    return TypeKind::kDateTime;
  }
  if (name == "BINARY" || name == "VARBINARY" || name == "IMAGE" || name == "TIMESTAMP" ||
      name == "ROWVERSION" || name == "BLOB") {
    return TypeKind::kBinary;
  }
  return TypeKind::kUnknown;
}

namespace {

// Reads the identifier after leading whitespace, then numbers after the first '(' past it:
// "decimal(10, 2)" gives precision 10 and scale 2, since strtol skips the space before 2.
SqlType ReadTypeName(std::string_view text) {
  SqlType t;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t b = i;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
    ++i;
  t.name = Upper(text.substr(b, i - b));
  t.kind = KindOfTypeName(t.name);
  size_t paren = text.find('(', i);
  if (paren != std::string_view::npos) {
    const char* p = text.data() + paren + 1;
    char* end = nullptr;
    long a = std::strtol(p, &end, 10);
    if (end != p) t.precision = static_cast<int>(a);
    if (end && *end == ',') {
      const char* q = end + 1;
      long s = std::strtol(q, &end, 10);
      if (end != q) t.scale = static_cast<int>(s);
    }
  }
  // Only a DECIMAL written without parentheses defaults to 18,0, while money kinds are set to 19,4
  // even when parenthesized.
  if (t.kind == TypeKind::kDecimal && paren == std::string_view::npos) {
    t.precision = 18;
    t.scale = 0;
  }
  if (t.kind == TypeKind::kMoney) {
    t.precision = 19;
    t.scale = 4;
  }
  return t;
}

}  // namespace

// DECIMAL widens to precision 38 with scale at least 6, so DECIMAL(10,2) gives 38,6 and scale 8
// stays 8; kinds with no case return a default SqlType.
SqlType AverageType(const SqlType& arg) {
  SqlType t;
  switch (arg.kind) {
    case TypeKind::kInt:
    case TypeKind::kBit:
      t.kind = TypeKind::kInt;
      t.name = "INT";
      break;
    case TypeKind::kBigInt:
      t.kind = TypeKind::kBigInt;
      t.name = "BIGINT";
      break;
    case TypeKind::kDecimal:
      t.kind = TypeKind::kDecimal;
      t.name = "DECIMAL";
      t.precision = 38;
      t.scale = arg.scale > 6 ? arg.scale : 6;
      break;
    case TypeKind::kMoney:
      t.kind = TypeKind::kMoney;
      t.name = "MONEY";
      t.precision = 19;
      t.scale = 4;
      break;
    case TypeKind::kFloat:
      if (arg.name != "NUMBER") {
        t.kind = TypeKind::kFloat;
        t.name = "FLOAT";
      }
      break;
    default:
      break;
  }
  return t;
}

// A program reads the same few declared types over and over (a column's type with
// every result), so each thread keeps what it has read.
SqlType ParseTypeName(std::string_view text) {
  constexpr size_t kMemoSize = 256;
  struct Memo {
    std::unordered_map<std::string, SqlType> types;
    std::string key;
  };
  Memo* memo = ThreadMemo<Memo>();
  // Without a memo each call parses afresh.
  if (memo == nullptr) return ReadTypeName(text);
  memo->key.assign(text);
  auto it = memo->types.find(memo->key);
  if (it != memo->types.end()) return it->second;
  SqlType t = ReadTypeName(text);
  // At 256 entries the whole map is cleared rather than evicting one; keys are the exact text, so
  // "int" and "INT" are separate entries.
  if (memo->types.size() >= kMemoSize) memo->types.clear();
  memo->types.emplace(memo->key, t);
  return t;
}

}  // namespace rt::tsql
