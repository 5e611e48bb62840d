/*
 * Loads and checks the server's JSON configuration, then turns its accounts and users into
 * per-call context strings and token checks. LoadConfig refuses a file that its group or others
 * can access, parses it, and rejects unknown keys at every level. It then reads listen, tls,
 * accounts, users and limits, and finally builds one context per dsn so that a bad dsn fails at
 * start. Users must be read after accounts, because ReadUser checks each named account against
 * config.accounts. At serve time, Authenticate maps a token to a User through its SHA-256 hash,
 * and CallContext builds the context string for that user and an account's dsn.
 */
#include "tools/stdcost/serve_config.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/variant.h"
#include "runtime/data/embedded_file.h"
#include "src/context/cparse.h"

namespace stdcost::serve {
namespace {

using Json = nlohmann::json;

// Throws on the first key of object that is not in known, with where as the message prefix; the
// scan is linear per key, which suits these short key lists.
void RejectUnknownKeys(const Json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) throw ConfigError(where + ": unknown key \"" + key + "\"");
  }
}

// Returns a reference into object, so it lives only as long as object; an absent key throws
// instead of yielding null.
const Json& Member(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) throw ConfigError(where + ": \"" + key + "\" is missing");
  return *it;
}

// Only a JSON string with at least one character passes; numbers, null and "" all throw.
std::string Text(const Json& value, const std::string& what) {
  if (!value.is_string() || value.get<std::string>().empty()) {
    throw ConfigError(what + " must be a non-empty text");
  }
  return value.get<std::string>();
}

// Both bounds are inclusive, and a JSON float such as 3.0 fails because nlohmann does not count it
// as an integer.
int64_t Whole(const Json& value, const std::string& what, int64_t low, int64_t high) {
  if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high) {
    throw ConfigError(what + " must be a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high));
  }
  return value.get<int64_t>();
}

// The text is lowercased first, so upper-case digits pass; a non-string becomes "" and fails the
// 64-length check. For example, "0a…" gives bytes[0] = 0*16 + 10 = 10.
std::array<unsigned char, 32> HashFromHex(const Json& value, const std::string& what) {
  std::string hex = value.is_string() ? rt::Lower(value.get<std::string>()) : "";
  std::array<unsigned char, 32> bytes{};
  bool ok = hex.size() == 64;
  for (size_t i = 0; ok && i < 32; ++i) {
    // A non-hex character clears ok, and the loop stops at its next check; the partly filled bytes
    // are discarded because the throw below follows.
    auto digit = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      ok = false;
      return 0;
    };
    bytes[i] = static_cast<unsigned char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  }
  if (!ok) {
    throw ConfigError(what + " must be 64 hexadecimal digits (stdcost serve --hash-token)");
  }
  return bytes;
}

// A value the server writes into a context string itself: it must read back as
// written (no separators, no braces).
std::string ContextValue(const Json& value, const std::string& what) {
  // Text has already ruled out an empty value, so front() and back() are safe here.
  std::string text = Text(value, what);
  if (text.find_first_of(";{}=") != std::string::npos || text.front() == ' ' ||
      text.back() == ' ') {
    throw ConfigError(what + " must not hold ; { } = or blanks at its ends");
  }
  return text;
}

// Every limit is optional: an absent key leaves that Limits field at its default, and a present
// one must fall in the range given beside it.
void ReadLimits(const Json& json, Limits* limits) {
  if (!json.is_object()) throw ConfigError("\"limits\" must be an object");
  RejectUnknownKeys(json,
                    {"workers", "queue", "connections", "max_body_bytes", "max_batch",
                     "read_timeout_ms", "write_timeout_ms", "keep_alive_seconds",
                     "keep_alive_max_requests", "drain_seconds", "retry_after_seconds"},
                    "limits");
  // The checked int64 is cast to the field's own type T, so one lambda serves fields of different
  // widths.
  auto get = [&](const char* key, auto* field, int64_t low, int64_t high) {
    auto it = json.find(key);
    if (it == json.end()) return;
    using T = std::remove_pointer_t<decltype(field)>;
    *field = static_cast<T>(Whole(*it, std::string("limits.") + key, low, high));
  };
  get("workers", &limits->workers, 1, 256);
  get("queue", &limits->queue, 0, 100000);
  get("connections", &limits->connections, 1, 4096);
  get("max_body_bytes", &limits->max_body_bytes, 64, int64_t{1} << 30);
  get("max_batch", &limits->max_batch, 1, 10000);
  get("read_timeout_ms", &limits->read_timeout_ms, 1, 3600000);
  get("write_timeout_ms", &limits->write_timeout_ms, 1, 3600000);
  get("keep_alive_seconds", &limits->keep_alive_seconds, 0, 3600);
  get("keep_alive_max_requests", &limits->keep_alive_max_requests, 1, 1000000);
  get("drain_seconds", &limits->drain_seconds, 0, 86400);
  get("retry_after_seconds", &limits->retry_after_seconds, 1, 3600);
}

// config.accounts must already be filled, since every entry in "accounts" must name a key there.
User ReadUser(const Json& json, size_t index, const Config& config) {
  const std::string where = "users[" + std::to_string(index) + "]";
  if (!json.is_object()) throw ConfigError(where + " must be an object");
  RejectUnknownKeys(json, {"token_sha256", "name", "id", "role", "lang", "accounts"}, where);
  User user;
  user.token_sha256 = HashFromHex(Member(json, "token_sha256", where), where + ".token_sha256");
  user.name = ContextValue(Member(json, "name", where), where + ".name");
  user.id =
      static_cast<int32_t>(Whole(Member(json, "id", where), where + ".id", INT32_MIN, INT32_MAX));
  std::string role = Text(Member(json, "role", where), where + ".role");
  if (role != "read" && role != "write") throw ConfigError(where + ".role must be read or write");
  user.role = role == "write" ? Role::kWrite : Role::kRead;
  // Without "lang", the User keeps its default language; with it, only chs, cht or en are
  // accepted.
  if (json.contains("lang")) {
    user.lang = Text(json["lang"], where + ".lang");
    if (user.lang != "chs" && user.lang != "cht" && user.lang != "en") {
      throw ConfigError(where + ".lang must be chs, cht or en");
    }
  }
  if (json.contains("accounts")) {
    const Json& names = json["accounts"];
    if (!names.is_array()) throw ConfigError(where + ".accounts must be a list of account names");
    // emplace makes the list present even when the JSON list is empty. An empty list therefore
    // reaches no account, while omitting the key reaches every account (see Reaches).
    user.accounts.emplace();
    for (const Json& name : names) {
      std::string text = Text(name, where + ".accounts[]");
      if (!config.accounts.count(text)) {
        throw ConfigError(where + ".accounts names \"" + text + "\", which \"accounts\" lacks");
      }
      user.accounts->push_back(text);
    }
  }
  return user;
}

// Accepts 1 to 64 characters, each a letter, digit, _, - or .; the unsigned char cast keeps
// isalnum defined for bytes above 127.
bool IsAccountName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

// A value of a context string written back so that CParse reads it as it is.
std::string WrittenValue(const std::string& value) {
  // A value stays bare unless it holds ';' or starts with '{'. Such a value is braced, as in "a;b"
  // → "{a;b}", which only works when it holds no '}'.
  const bool plain = value.find(';') == std::string::npos && (value.empty() || value[0] != '{');
  if (plain) return value;
  if (value.find('}') != std::string::npos) {
    throw ConfigError(
        "an account's dsn holds a value with both ; and }, which no context can carry");
  }
  return "{" + value + "}";
}

// A dsn counts as a full context when any of its keys, case ignored, is ConnectString.
bool IsContext(const r7m::CParse& parse) {
  for (const auto& [key, value] : parse.Pairs()) {
    if (rt::Lower(key) == "connectstring") return true;
  }
  return false;
}

}  // namespace

bool User::Reaches(const std::string& account) const {
  // An absent list means the user may reach every account.
  if (!accounts) return true;
  for (const std::string& name : *accounts) {
    if (name == account) return true;
  }
  return false;
}

void ParseListen(const std::string& text, std::string* host, int* port) {
  // Splitting at the last colon lets "[::1]:8080" give host "::1" and port 8080; brackets are
  // stripped only when both are present.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    throw ConfigError("the listening address must be HOST:PORT, not \"" + text + "\"");
  }
  std::string h = text.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::string p = text.substr(colon + 1);
  int value = 0;
  for (char c : p) {
    // The bound is checked before each multiply, so value never exceeds 655359 and cannot
    // overflow. "99999" passes the loop and is caught by the check after it.
    if (!std::isdigit(static_cast<unsigned char>(c)) || value > 65535) {
      throw ConfigError("the port must be a number from 0 to 65535, not \"" + p + "\"");
    }
    value = value * 10 + (c - '0');
  }
  if (value > 65535) throw ConfigError("the port must be a number from 0 to 65535");
  *host = h;
  *port = value;
}

// Loopback means the name localhost, any 127.x.x.x address, or ::1; other host names are not
// resolved and count as not loopback.
bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Config LoadConfig(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    throw ConfigError("cannot read the configuration " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) throw ConfigError("the configuration " + path + " is not a file");
  // It holds the connection texts, passwords included: like --dsn-file, only its
  // owner may read it.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw ConfigError("the configuration " + path +
                      " can be read or written by its group or others; chmod 600 it");
  }
  // Binary mode passes the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError("cannot read the configuration " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  Json json;
  try {
    json = Json::parse(buffer.str());
  } catch (const Json::exception& e) {
    // The parser's message names a byte offset, never the text around it.
    throw ConfigError("the configuration " + path + " is not JSON (" + e.what() + ")");
  }
  if (!json.is_object()) throw ConfigError("the configuration must be a JSON object");
  RejectUnknownKeys(
      json, {"listen", "tls", "accounts", "users", "limits", "allow_plain_http_beyond_loopback"},
      "configuration");
  Config config;
  // An absent listen key leaves the host and port at Config's defaults.
  if (json.contains("listen")) {
    ParseListen(Text(json["listen"], "\"listen\""), &config.host, &config.port);
  }
  if (json.contains("tls")) {
    const Json& tls = json["tls"];
    if (!tls.is_object()) throw ConfigError("\"tls\" must be an object with cert and key");
    RejectUnknownKeys(tls, {"cert", "key"}, "tls");
    config.tls_cert = Text(Member(tls, "cert", "tls"), "tls.cert");
    config.tls_key = Text(Member(tls, "key", "tls"), "tls.key");
  }
  if (json.contains("allow_plain_http_beyond_loopback")) {
    const Json& flag = json["allow_plain_http_beyond_loopback"];
    if (!flag.is_boolean())
      throw ConfigError("allow_plain_http_beyond_loopback must be true or false");
    config.allow_plain_http_beyond_loopback = flag.get<bool>();
  }
  const Json& accounts = Member(json, "accounts", "configuration");
  if (!accounts.is_object() || accounts.empty()) {
    throw ConfigError("\"accounts\" must be an object naming at least one account set");
  }
  for (const auto& [name, account] : accounts.items()) {
    if (!IsAccountName(name)) {
      throw ConfigError("account name \"" + name + "\": letters, digits, _ - . only");
    }
    if (!account.is_object()) throw ConfigError("accounts." + name + " must be an object");
    RejectUnknownKeys(account, {"dsn"}, "accounts." + name);
    // Each dsn is stored as written; whether it parses as a context is checked at the end, once
    // the users are known.
    config.accounts[name] =
        Text(Member(account, "dsn", "accounts." + name), "accounts." + name + ".dsn");
  }
  const Json& users = Member(json, "users", "configuration");
  if (!users.is_array() || users.empty())
    throw ConfigError("\"users\" must list at least one user");
  // Each new user is compared with every earlier one. Rejecting a shared token keeps Authenticate
  // from matching two users.
  for (size_t i = 0; i < users.size(); ++i) {
    config.users.push_back(ReadUser(users[i], i, config));
    for (size_t j = 0; j < i; ++j) {
      if (config.users[j].token_sha256 == config.users[i].token_sha256) {
        throw ConfigError("users[" + std::to_string(j) + "] and users[" + std::to_string(i) +
                          "] have the same token");
      }
    }
  }
  if (json.contains("limits")) ReadLimits(json["limits"], &config.limits);
  // Every dsn is tried once now, so that a mistake shows at start and not at the
  // first call.
  for (const auto& [name, dsn] : config.accounts) {
    try {
      // users.front() exists because users was checked to be non-empty. The result is discarded,
      // since only the throw matters, and CallContext's own ConfigError passes through uncaught.
      CallContext(dsn, config.users.front());
    } catch (const rt::ComError& e) {
      throw ConfigError("accounts." + name + ".dsn is not a context the library reads (error " +
                        std::to_string(e.Number()) + ")");
    }
  }
  return config;
}

// The function-local static is initialised once, even across threads. If the fetch fails, each
// call falls back to EVP_sha256().
std::array<unsigned char, 32> Sha256(const std::string& data) {
  // Looked up once: EVP_sha256() has every digest look the algorithm up again, which
  // costs more than hashing a token.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size,
                 sha256 != nullptr ? sha256 : EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    // A digest of the wrong size is treated like a failed digest.
    throw std::runtime_error("SHA-256 is not available");
  }
  return digest;
}

// Lower-case hex, high nibble first, so 0xA5 gives "a5" and 32 bytes give 64 characters, the form
// HashFromHex reads back.
std::string Hex(const std::array<unsigned char, 32>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

const User* Authenticate(const Config& config, const std::string& token) {
  // An empty token never matches, even if some stored hash came from an empty text.
  if (token.empty()) return nullptr;
  const std::array<unsigned char, 32> digest = Sha256(token);
  const User* found = nullptr;
  // Every stored hash is compared, each in constant time, so the time taken tells
  // nothing of which user (or whether any) came close.
  for (const User& user : config.users) {
    // found keeps the last match; LoadConfig's duplicate check leaves at most one match.
    if (CRYPTO_memcmp(digest.data(), user.token_sha256.data(), digest.size()) == 0) found = &user;
  }
  return found;
}

// Builds the context in one of two shapes, and both end with the user's LANGUAGE, UserName and
// UserID.
std::string CallContext(const std::string& dsn, const User& user) {
  r7m::CParse parse;
  parse.ParseString(dsn);
  const std::string who =
      "LANGUAGE=" + user.lang + ";UserName=" + user.name + ";UserID=" + std::to_string(user.id);
  if (!IsContext(parse)) {
    // A plain connection text is wrapped in ConnectString={…}, so a '}' inside it would end the
    // braces early.
    if (dsn.find('}') != std::string::npos) {
      throw ConfigError("an account's connection text holds }, which no context can carry");
    }
    const std::string lower = rt::Lower(dsn);
    std::string dbms, version;
    // The engine is guessed from substrings, case ignored: "Driver=PostgreSQL Unicode" contains
    // "postgres" and gives PostgreSQL with an empty version. Anything with neither name falls to
    // SQL Server.
    if (lower.find("sqlite") != std::string::npos) {
      dbms = "SQLite";
      version = rt::data::embedded::EngineVersion();
    } else if (lower.find("postgres") != std::string::npos) {
      dbms = "PostgreSQL";
    } else {
      dbms = "Microsoft SQL Server";
    }
    return "ConnectString={" + dsn + "};DBMS Name=" + dbms + ";DBMS Version=" + version + ";" +
           who + ";AcctType=GY";
  }
  std::string context;
  for (const auto& [key, value] : parse.Pairs()) {
    const std::string k = rt::Lower(key);
    // The dsn's own user and language keys are dropped, so the values appended from who are the
    // only ones in the result.
    if (k == "username" || k == "userid" || k == "language") continue;
    context += key + "=" + WrittenValue(value) + ";";
  }
  return context + who;
}

// Returns the ConnectString value of a full context; a plain connection text is returned whole.
std::string ConnectionTextOf(const std::string& dsn) {
  r7m::CParse parse;
  parse.ParseString(dsn);
  for (const auto& [key, value] : parse.Pairs()) {
    if (rt::Lower(key) == "connectstring") return value;
  }
  return dsn;
}

}  // namespace stdcost::serve
