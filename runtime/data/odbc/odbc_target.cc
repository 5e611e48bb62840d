/*
 * Turns the caller's ADO connection string into ODBC connection text, a list of secrets and a
 * server/database label, and names the dialect from the engine's DBMS name. MapConnectionString
 * picks a path from the Provider key, which is MSDASQL when absent. SQL Server providers go to
 * MapSqlServer, which chooses a driver and rebuilds the keys; MSDASQL goes to MapMsdasql, which
 * passes keys on after renaming the ADO spellings. Both paths collect keys in a Builder, where a
 * later Add of the same key (in any case) replaces the value, so the caller's user and password,
 * added last, win.
 */
#include "runtime/data/odbc/odbc_target.h"

#include <algorithm>

#include "runtime/com/error.h"
#include "runtime/com/object.h"

namespace rt::data::odbc {
namespace {

constexpr char kSource[] = "ADODB.Connection";

// An ODBC attribute value: braced when it holds characters that would end it.
std::string OdbcValue(const std::string& value) {
  // A value is plain only when it is non-empty, holds no ';', '{' or '}', and has no leading or
  // trailing space; otherwise it is braced with each '}' doubled, so "a}b" becomes "{a}}b}" and ""
  // becomes "{}".
  bool plain = value.find_first_of(";{}") == std::string::npos && !value.empty() &&
               value.front() != ' ' && value.back() != ' ';
  if (plain) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// Keeps the ODBC keys in insertion order; keys compare with SameText, so "uid" and "UID" are one
// entry, and the first spelling used is the one written.
class Builder {
 public:
  void Add(const std::string& key, const std::string& value) {
    for (auto& [k, v] : pairs_) {
      if (SameText(k, key)) {
        v = value;
        return;
      }
    }
    pairs_.emplace_back(key, value);
  }
  bool Has(const std::string& key) const {
    return std::any_of(pairs_.begin(), pairs_.end(),
                       [&](const auto& p) { return SameText(p.first, key); });
  }
  std::string Get(const std::string& key) const {
    for (const auto& [k, v] : pairs_)
      if (SameText(k, key)) return v;
    // A missing key reads as an empty string, so callers that must tell absent from empty use Has.
    return "";
  }
  std::string Text() const {
    std::string out;
    for (const auto& [k, v] : pairs_) {
      if (!out.empty()) out += ';';
      // The Driver value is always wrapped in braces as it stands; every other value goes through
      // OdbcValue.
      out += k + "=" + (SameText(k, "Driver") ? "{" + v + "}" : OdbcValue(v));
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// The SQL Server driver to use: the one named, else the vendor's newest, else FreeTDS.
std::string SqlServerDriver(const ConnectionString& options,
                            const std::vector<std::string>& installed) {
  // An explicit "ODBC Driver" key wins even if it is not installed; otherwise version 18 is tried
  // before 17, and the installed entry is returned in its own spelling.
  if (auto named = options.Get("ODBC Driver")) return *named;
  for (const char* vendor : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"}) {
    for (const auto& d : installed)
      if (SameText(d, vendor)) return d;
  }
  return "FreeTDS";
}

OdbcTarget MapSqlServer(const ConnectionString& options, const std::string& user,
                        const std::string& password, const std::vector<std::string>& installed) {
  auto source = options.Get("Data Source");
  if (!source) source = options.Get("Server");
  // "Data Source" is preferred to "Server", and an empty value counts as missing.
  if (!source || source->empty()) {
    throw ComError(3001, kSource, "The connection string names no Data Source (the SQL Server).");
  }
  std::string driver = SqlServerDriver(options, installed);
  bool freetds = Lower(driver).find("freetds") != std::string::npos;
  std::string host = *source;
  std::string port;
  // "host,port" splits at the first comma, so "db1,5000" gives host "db1" and port "5000"; a
  // "host\instance" form stays whole in host.
  if (size_t comma = host.find(','); comma != std::string::npos) {
    port = host.substr(comma + 1);
    host = host.substr(0, comma);
  }
  if (host.rfind("tcp:", 0) == 0) host = host.substr(4);
  if (host == "." || SameText(host, "(local)")) host = "127.0.0.1";
  Builder b;
  b.Add("Driver", driver);
  // FreeTDS takes the port as its own key, a TDS version (7.4 unless the string gives TDS_Version)
  // and a UTF-8 client charset; other drivers get "host,port" back in Server.
  if (freetds) {
    b.Add("Server", host);
    if (!port.empty()) b.Add("Port", port);
    b.Add("TDS_Version", options.GetOr("TDS_Version", "7.4"));
    b.Add("ClientCharset", "UTF-8");
  } else {
    b.Add("Server", port.empty() ? host : host + "," + port);
  }
  if (auto db = options.Get("Initial Catalog"))
    b.Add("Database", *db);
  else if (auto db2 = options.Get("Database"))
    b.Add("Database", *db2);
  // The caller's non-empty user and password win; otherwise "User ID" beats "UID" and "Password"
  // beats "PWD".
  std::string uid = options.GetOr("User ID", options.GetOr("UID", user));
  std::string pwd = options.GetOr("Password", options.GetOr("PWD", password));
  if (!user.empty()) uid = user;
  if (!password.empty()) pwd = password;
  auto integrated = options.Get("Integrated Security");
  // SSPI, true or yes, in any case, sends Trusted_Connection and no UID or PWD; any other value
  // falls back to the credentials.
  if (integrated && (SameText(*integrated, "SSPI") || SameText(*integrated, "true") ||
                     SameText(*integrated, "yes"))) {
    b.Add("Trusted_Connection", "Yes");
  } else {
    if (!uid.empty()) b.Add("UID", uid);
    if (!pwd.empty()) b.Add("PWD", pwd);
  }
  for (const char* passed : {"Encrypt", "TrustServerCertificate", "App", "WSID"}) {
    if (auto v = options.Get(passed)) b.Add(passed, *v);
  }
  OdbcTarget t;
  t.odbc_text = b.Text();
  // The password is listed as a secret even under integrated security, where the text does not
  // carry it.
  if (!pwd.empty()) t.secrets.push_back(pwd);
  // The label keeps the original Data Source text with any prefix and port, for example
  // "tcp:db1,5000/Sales".
  t.data_source = *source + (b.Has("Database") ? "/" + b.Get("Database") : "");
  return t;
}

// Passes on each key except Provider, Persist Security Info and Mode, renaming four ADO spellings;
// a renamed key merges with an ODBC spelling already present, and the later value wins.
OdbcTarget MapMsdasql(const ConnectionString& options, const std::string& user,
                      const std::string& password) {
  Builder b;
  std::vector<std::string> secrets;
  for (const auto& [key, value] : options.Pairs()) {
    std::string k = key;
    if (SameText(k, "Provider") || SameText(k, "Persist Security Info") || SameText(k, "Mode"))
      continue;
    if (SameText(k, "Data Source"))
      k = "DSN";
    else if (SameText(k, "User ID"))
      k = "UID";
    else if (SameText(k, "Password"))
      k = "PWD";
    else if (SameText(k, "Initial Catalog"))
      k = "DATABASE";
    if (SameText(k, "PWD")) secrets.push_back(value);
    b.Add(k, value);
  }
  // The check runs before the caller's credentials are added and needs a Driver, DSN or FILEDSN
  // key from the string itself.
  if (!b.Has("Driver") && !b.Has("DSN") && !b.Has("FILEDSN")) {
    throw ComError(3001, kSource,
                   "The connection string names no ODBC Driver or data source (DSN).");
  }
  if (!user.empty()) b.Add("UID", user);
  if (!password.empty()) {
    b.Add("PWD", password);
    secrets.push_back(password);
  }
  // psqlODBC: a failed statement rolls back to a savepoint of its own, so that the
  // transaction stays usable afterwards, as a failed statement leaves it on SQL Server.
  if (Lower(b.Get("Driver")).find("postgres") != std::string::npos && !b.Has("Protocol")) {
    b.Add("Protocol", "7.4-2");
  }
  // ADO's Mode=Read: every transaction of the session is read-only, so the server
  // refuses any write (the links are pooled by their text, apart from writing ones).
  if (auto mode = options.Get("Mode");
      mode && (Lower(*mode) == "read" || *mode == "1") &&
      Lower(b.Get("Driver")).find("postgres") != std::string::npos) {
    // Mode is accepted as "read" in any case, or "1", and takes effect only for a driver whose
    // name contains "postgres".
    b.Add("ConnSettings", "SET default_transaction_read_only=on");
  }
  OdbcTarget t;
  t.odbc_text = b.Text();
  t.secrets = std::move(secrets);
  // Server is used, else DSN; Get compares with SameText, so a DATABASE key counts, and
  // "DSN=Sales;Initial Catalog=db" gives "Sales/db".
  std::string server = b.Get("Server");
  if (server.empty()) server = b.Get("DSN");
  std::string db = b.Get("Database");
  t.data_source = server + (db.empty() ? "" : "/" + db);
  return t;
}

}  // namespace

// Compares lowercased: sqloledb, sqloledb.1, anything starting with sqlncli, msoledbsql and
// msoledbsql19.
bool IsSqlServerProvider(std::string_view provider) {
  std::string p = Lower(provider);
  return p == "sqloledb" || p == "sqloledb.1" || p.rfind("sqlncli", 0) == 0 || p == "msoledbsql" ||
         p == "msoledbsql19";
}

OdbcTarget MapConnectionString(const ConnectionString& options, const std::string& user,
                               const std::string& password,
                               const std::vector<std::string>& installed_drivers) {
  // A provider that is neither one of SQL Server's nor msdasql or msdasql.1 raises 3706.
  std::string provider = options.GetOr("Provider", "MSDASQL");
  if (IsSqlServerProvider(provider))
    return MapSqlServer(options, user, password, installed_drivers);
  std::string p = Lower(provider);
  if (p == "msdasql" || p == "msdasql.1") return MapMsdasql(options, user, password);
  throw ComError(3706, kSource, "Provider cannot be found. It may not be properly installed.");
}

// Substring match on the lowercased name, SQL Server first, so "Microsoft SQL Server" gives
// kSqlServer and "PostgreSQL" gives kPostgres.
std::optional<Dialect> DialectOf(std::string_view dbms_name) {
  std::string n = Lower(dbms_name);
  if (n.find("sql server") != std::string::npos) return Dialect::kSqlServer;
  if (n.find("postgresql") != std::string::npos) return Dialect::kPostgres;
  return std::nullopt;
}

}  // namespace rt::data::odbc
