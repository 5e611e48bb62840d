// Logins with only the rights a database's owner grants them, for running the library
// with least privilege: the cluster of scripts/pg_cluster.sh has r7m_app and r7m_reader
// (the password of R7M_PG_CONNECT's login), which own nothing and may create nothing.
#pragma once

#include <cctype>
#include <string>

#include "tests/pg/pg_database.h"

namespace rt::data::pg_testing {

// `text` with its login (Uid) replaced.
inline std::string WithLogin(const std::string& text, const std::string& login) {
  ConnectionString cs = ConnectionString::Parse(text);
  std::string out;
  for (const auto& [key, value] : cs.Pairs()) {
    std::string k = key;
    for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string v = k == "uid" ? login : value;
    out += key + "=" + (v.find(';') != std::string::npos ? "{" + v + "}" : v) + ";";
  }
  return out;
}

// True when the cluster has the login `name`.
inline bool LoginExists(const std::string& name) {
  auto target =
      odbc::MapConnectionString(ConnectionString::Parse(ClusterConnectionText()), "", "", {});
  auto conn = odbc::PhysicalConnection::Connect(target.odbc_text, target.secrets);
  auto result = conn->Execute("SELECT 1 FROM pg_roles WHERE rolname = '" + name + "'", {}, true);
  return !result.rows.empty();
}

// As the database's owner: `login` may read (and, with `write`, change) the rows of
// every table the database holds now, and create nothing in its schema.
inline void GrantTableRights(const PgDatabase& db, const std::string& login, bool write) {
  db.RunNative("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  db.RunNative("GRANT USAGE ON SCHEMA public TO " + login);
  db.RunNative(std::string("GRANT ") + (write ? "SELECT, INSERT, UPDATE, DELETE" : "SELECT") +
               " ON ALL TABLES IN SCHEMA public TO " + login);
  db.RunNative(std::string("GRANT ") + (write ? "USAGE, SELECT, UPDATE" : "SELECT") +
               " ON ALL SEQUENCES IN SCHEMA public TO " + login);
}

}  // namespace rt::data::pg_testing
