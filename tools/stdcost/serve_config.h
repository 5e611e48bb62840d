// The configuration of `stdcost serve`: a JSON file that only its owner may read.
//
//   {"listen": "127.0.0.1:8470",
//    "tls": {"cert": "/etc/stdcost/cert.pem", "key": "/etc/stdcost/key.pem"},
//    "allow_plain_http_beyond_loopback": false,
//    "accounts": {"NAME": {"dsn": "CONTEXT OR CONNECTION TEXT"}},
//    "users": [{"token_sha256": "HEX", "name": "admin", "id": 16394, "role": "write",
//               "lang": "chs", "accounts": ["NAME"]}],
//    "limits": {"workers": 4, "queue": 64, "connections": 64, "max_body_bytes": 1048576,
//               "max_batch": 100, "read_timeout_ms": 5000, "write_timeout_ms": 5000,
//               "keep_alive_seconds": 5, "keep_alive_max_requests": 100,
//               "drain_seconds": 30, "retry_after_seconds": 1}}
//
// Tokens are kept only as SHA-256 hashes. A user's "accounts" (optional) limits the
// account sets the user reaches; without it every account set. Unknown keys are
// refused, so a misspelt limit is not silently ignored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stdcost::serve {

enum class Role { kRead, kWrite };

struct User {
  std::array<unsigned char, 32> token_sha256{};
  std::string name;
  int32_t id = 0;
  Role role = Role::kRead;
  std::string lang = "chs";
  std::optional<std::vector<std::string>> accounts;  // nullopt: every account set

  bool Reaches(const std::string& account) const;
};

struct Limits {
  int workers = 4;       // threads that run calls (each a host transaction)
  int queue = 64;        // requests waiting for a worker; beyond: 503
  int connections = 64;  // threads that read requests and write answers
  size_t max_body_bytes = 1 << 20;
  int max_batch = 100;
  int read_timeout_ms = 5000;
  int write_timeout_ms = 5000;
  int keep_alive_seconds = 5;
  int keep_alive_max_requests = 100;
  int drain_seconds = 30;
  int retry_after_seconds = 1;
};

struct Config {
  std::string host = "127.0.0.1";
  int port = 8470;
  std::optional<std::string> tls_cert, tls_key;
  bool allow_plain_http_beyond_loopback = false;
  std::map<std::string, std::string> accounts;  // name -> dsn as written
  std::vector<User> users;
  Limits limits;
};

// A configuration mistake: reported on stderr, the server does not start.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads and checks `path`. Raises ConfigError when the file can be read or written
// by its group or by others, is not JSON, or a value is missing, of the wrong type
// or out of range. The error text never holds a dsn or a hash.
Config LoadConfig(const std::string& path);

// Splits "HOST:PORT" or "[V6]:PORT" into `host` and `port`. Raises ConfigError.
void ParseListen(const std::string& text, std::string* host, int* port);

// True for an address of the loopback (127.0.0.0/8, ::1, "localhost").
bool IsLoopback(const std::string& host);

// SHA-256 of `data` (OpenSSL's EVP).
std::array<unsigned char, 32> Sha256(const std::string& data);
// Lower-case hexadecimal of `bytes`.
std::string Hex(const std::array<unsigned char, 32>& bytes);

// The user whose token hashes to a stored hash, compared in constant time over all
// users; nullptr when none.
const User* Authenticate(const Config& config, const std::string& token);

// The context property string of a call on account set `dsn` by `user`: a context
// string with its UserName, UserID and LANGUAGE replaced by the user's, or a bare
// connection string wrapped into a context. Raises ConfigError when the dsn cannot
// be written back safely.
std::string CallContext(const std::string& dsn, const User& user);

// "ConnectString" of `dsn` (a context) or `dsn` itself (a bare connection string).
std::string ConnectionTextOf(const std::string& dsn);

}  // namespace stdcost::serve
