#include "runtime/data/odbc/pg_statements.h"

#include <cctype>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/tsql/postgres_generator.h"

namespace rt::data::odbc {
namespace {

constexpr size_t kMaxText = 4000;    // longer statements are not of the per-record kind
constexpr size_t kMaxShapes = 1000;  // shapes a connection keeps track of
constexpr size_t kMaxPrepared = 300;

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size() || !SameText(text.substr(0, word.size()), word)) return false;
  return text.size() == word.size() ||
         !(std::isalnum(static_cast<unsigned char>(text[word.size()])) || text[word.size()] == '_');
}

// Whether PREPARE can take `sql` as it stands with one parameter per value: one
// statement of a kind PREPARE accepts, nothing that could end it early, and markers
// $1 .. $n each standing once.
bool Qualifies(const std::string& sql, size_t value_count) {
  if (sql.size() > kMaxText) return false;
  if (sql.find(';') != std::string::npos || sql.find("$$") != std::string::npos) return false;
  size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  const std::string_view head = std::string_view(sql).substr(start);
  bool kind = false;
  for (std::string_view word : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"})
    kind = kind || StartsWithWord(head, word);
  if (!kind) return false;
  const std::vector<tsql::PostgresMarker> markers = tsql::FindPostgresMarkers(sql);
  if (markers.size() != value_count) return false;
  std::vector<bool> used(value_count + 1, false);
  for (const auto& m : markers) {
    if (m.index == 0 || m.index > value_count || used[m.index]) return false;
    used[m.index] = true;
  }
  return true;
}

}  // namespace

std::string PgStatements::KeyOf(const std::string& sql, std::span<const tsql::Value> values) {
  std::string key;
  key.reserve(sql.size() + 8 * values.size() + 1);
  for (const auto& v : values) {
    key += tsql::PostgresLiteralType(v);
    key += ',';
  }
  key += '\n';
  key += sql;
  return key;
}

std::string PgStatements::ExecuteText(const std::string& sql, std::span<const tsql::Value> values) {
  std::string key = KeyOf(sql, values);
  auto found = shapes_.find(key);
  if (found == shapes_.end()) {
    if (shapes_.size() >= kMaxShapes) {
      // Texts seen once (most carry their values) make room; prepared and marked
      // shapes stay.
      std::erase_if(shapes_, [](const auto& entry) {
        return entry.second.state == State::kSeen || entry.second.state == State::kRefused;
      });
      if (shapes_.size() >= kMaxShapes) return {};
    }
    Shape shape;
    if (!Qualifies(sql, values.size())) shape.state = State::kRefused;
    shapes_.emplace(std::move(key), std::move(shape));
    return {};
  }
  Shape& shape = found->second;
  switch (shape.state) {
    case State::kSeen:
      if (prepared_ + marked_.size() < kMaxPrepared) {
        shape.state = State::kMarked;
        for (const auto& v : values) {
          if (!shape.types.empty()) shape.types += ',';
          shape.types += tsql::PostgresLiteralType(v);
        }
        marked_.push_back(found->first);
      }
      return {};
    case State::kPrepared: {
      std::string text = "EXECUTE " + shape.name;
      for (size_t i = 0; i < values.size(); ++i) {
        text += i == 0 ? "(" : ", ";
        text += tsql::PostgresLiteral(values[i]);
      }
      if (!values.empty()) text += ')';
      return text;
    }
    default:
      return {};
  }
}

void PgStatements::PrepareMarked(PhysicalConnection& conn) {
  std::vector<std::string> marked;
  marked.swap(marked_);
  for (const std::string& key : marked) {
    auto found = shapes_.find(key);
    if (found == shapes_.end() || found->second.state != State::kMarked) continue;
    Shape& shape = found->second;
    const std::string name = "r7m_p" + std::to_string(++next_name_);
    std::string text = "PREPARE " + name;
    if (!shape.types.empty()) text += "(" + shape.types + ")";
    text += " AS " + key.substr(key.find('\n') + 1);
    try {
      conn.Execute(text, {}, false);
      shape.state = State::kPrepared;
      shape.name = name;
      ++prepared_;
    } catch (const ComError&) {
      // Not a statement the server prepares (a parameter whose type nothing fixes,
      // a table that is gone): it goes on running as a text.
      shape.state = State::kRefused;
    }
  }
}

void PgStatements::Forget(const std::string& sql, std::span<const tsql::Value> values) {
  auto found = shapes_.find(KeyOf(sql, values));
  if (found == shapes_.end()) return;
  if (found->second.state == State::kPrepared) --prepared_;
  found->second.state = State::kRefused;
}

bool PgStatements::IsStale(const std::string& message) {
  // The types of a prepared statement's parameters were fixed from the tables as they
  // were then: a column whose type changed since no longer fits them ("operator does
  // not exist: integer = citext", "column ... is of type integer but expression is of
  // type citext"). A statement that is wrong as written fails the same way as a text.
  return message.find("cached plan must not change result type") != std::string::npos ||
         (message.find("prepared statement \"r7m_p") != std::string::npos &&
          message.find("does not exist") != std::string::npos) ||
         message.find("operator does not exist") != std::string::npos ||
         (message.find(" is of type ") != std::string::npos &&
          message.find("but expression is of type") != std::string::npos);
}

}  // namespace rt::data::odbc
