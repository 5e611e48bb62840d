// The statements a PostgreSQL connection runs again and again, parsed and planned by
// the server once instead of at every run.
//
// The PostgreSQL generator's statements carry their values as literals (see
// postgres_generator.h for why), so the server parses and plans each text anew: for
// the small statements of a per-record call that is most of its work. A statement
// whose shape (its text with the $n markers, and the type of each value's literal)
// comes back on the same connection is prepared there (PREPARE) and from then on run
// with EXECUTE and the same literals as arguments. Each parameter is declared with
// the type its literal has ("unknown" for texts and NULL), so it takes the type of
// its place exactly as the literal did: a text compared with a citext column stays
// case-insensitive, a number keeps its own type.
//
// Preparing happens only while the connection is in autocommit, between two uses of
// it (the pool's hand-back): a statement the server will not prepare then fails on
// its own and is only remembered as such, and no transaction of a caller ever sees
// that failure. Only single SELECT, INSERT, UPDATE, DELETE or WITH statements of up
// to a few thousand characters qualify, each marker standing once for one value; a
// connection keeps at most a few hundred of them, and of the texts it has seen only
// once it forgets all whenever it has a thousand shapes to remember.
//
// Thread safety: one per physical connection, used by its one user at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/tsql/backend.h"

namespace rt::data::odbc {

class PhysicalConnection;

class PgStatements {
 public:
  // The EXECUTE text that runs `sql` with `values` through the statement prepared for
  // its shape, or empty when there is none (yet): a shape seen a second time is
  // marked for preparing.
  std::string ExecuteText(const std::string& sql, std::span<const tsql::Value> values);

  // Prepares the marked shapes on `conn`, which must be in autocommit.
  void PrepareMarked(PhysicalConnection& conn);

  // Forgets the statement of a shape whose EXECUTE found it gone or stale; the shape
  // is not prepared again on this connection.
  void Forget(const std::string& sql, std::span<const tsql::Value> values);

  // True when `message` says the server no longer has a prepared statement, or its
  // plan or the types of its parameters no longer fit the tables (a table changed
  // under it): the statement can be run again as a text.
  static bool IsStale(const std::string& message);

  size_t PreparedCount() const { return prepared_; }

 private:
  enum class State { kSeen, kMarked, kPrepared, kRefused };
  struct Shape {
    State state = State::kSeen;
    std::string types;  // "int4,unknown", the declared parameter types
    std::string name;   // of the prepared statement
  };

  static std::string KeyOf(const std::string& sql, std::span<const tsql::Value> values);

  std::unordered_map<std::string, Shape> shapes_;
  std::vector<std::string> marked_;  // keys
  size_t prepared_ = 0;
  size_t next_name_ = 0;
};

}  // namespace rt::data::odbc
