/*
 * Inspects and creates SQLite files outside any pooled connection. The 100-byte header is read
 * straight from disk to recognise a database and its application id. HoldsTable opens a
 * short-lived read-only connection to look the names up in sqlite_master, and CreateMarked creates
 * the file and stamps the id.
 */
#include "runtime/data/embedded_file.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "runtime/com/error.h"

namespace rt::data::embedded {
namespace {

// The first 100 bytes of a database file: its header. Shorter when unreadable.
std::string HeaderOf(const std::string& file) {
  std::string header(100, '\0');
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return "";
  // A file shorter than 100 bytes gives a shorter header, which IsDatabaseHeader then refuses.
  header.resize(std::fread(header.data(), 1, header.size(), f));
  std::fclose(f);
  return header;
}

bool IsDatabaseHeader(const std::string& header) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
  return header.size() >= 100 && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
}

// A URI for `file` that reads it as it is on disk, with no lock, no side file and
// no write (immutable=1).
std::string ImmutableUri(const std::string& file) {
  std::error_code ignored;
  std::string path = std::filesystem::absolute(file, ignored).string();
  std::string uri = "file:";
  for (unsigned char c : path) {
    // Every other byte, including each byte of a multi-byte UTF-8 character, is percent-encoded: a
    // blank becomes %20.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

std::string EngineVersion() { return sqlite3_libversion(); }

bool IsDatabaseFile(const std::string& file) { return IsDatabaseHeader(HeaderOf(file)); }

uint32_t ApplicationIdOf(const std::string& file) {
  std::string header = HeaderOf(file);
  if (!IsDatabaseHeader(header)) return 0;
  // The application id is the big-endian 32-bit value at header offset 68.
  const auto* b = reinterpret_cast<const unsigned char*>(header.data()) + 68;
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool HoldsTable(const std::string& file, std::initializer_list<std::string_view> names) {
  if (names.size() == 0) return false;
  std::error_code ignored;
  // With a -wal file present, recent commits may be held only there, so the file is opened
  // normally. Otherwise the immutable URI reads it without locks or side files.
  const bool live_log = std::filesystem::exists(file + "-wal", ignored);
  sqlite3* db = nullptr;
  int rc = live_log ? sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr)
                    : sqlite3_open_v2(ImmutableUri(file).c_str(), &db,
                                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  bool found = false;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    std::string sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name IN (";
    for (size_t i = 0; i < names.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      int at = 1;
      for (std::string_view name : names) {
        sqlite3_bind_text(stmt, at++, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      }
      found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    // sqlite3_finalize and sqlite3_close_v2 accept null, so a failed prepare or open needs no
    // separate branch.
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return found;
}

void CreateMarked(const std::string& file, uint32_t application_id) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    // The header holds the id as a signed 32-bit number.
    rc = sqlite3_exec(
        db,
        ("PRAGMA application_id = " + std::to_string(static_cast<int32_t>(application_id))).c_str(),
        nullptr, nullptr, nullptr);
  }
  // The message is read before closing, since the connection's error text goes with it. With no
  // connection at all, the result code's generic text is used.
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) {
    // rc & 0xFF keeps the primary result code and drops the extended bits.
    throw ComError(rc & 0xFF, "SQLite", message);
  }
}

}  // namespace rt::data::embedded
