// CParse: the parser of the caller's context property string (sDsn).
//
// The string is a flat list of "key=value" pairs separated by ";". A value may be
// braced ("{...}") so that it can carry ";" and "=" itself (the connection string
// does). Keys are unique and looked up without regard to letter case. Malformed text
// never fails to parse; it only yields odd keys or values, exactly as the suite's
// other components read the same string, so every tier agrees on what a context says.
//
// Thread safety: an apartment object, one thread at a time. Ending a CParse unloads
// the resource loader held in the calling thread's slot (see local_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace r7m {

class CParse {
 public:
  CParse() = default;
  CParse(const CParse&) = delete;
  CParse& operator=(const CParse&) = delete;
  // Releases the collection, then unloads this thread's resource loader.
  ~CParse();

  // Parses `sToParse` into a fresh collection and keeps the text. Returns true when
  // done. Raises 457 when a key stands twice (letter case ignored); the pairs before
  // it stay stored.
  bool ParseString(const std::string& sToParse);

  // The value under `sPropName` (letter case ignored). Raises 5 when the key is not
  // present, 91 before the first ParseString.
  std::string GetProperty(const std::string& sPropName) const;

  // The text given to the last ParseString ("" before the first).
  const std::string& PropsString() const { return mPropsString; }
  std::string UserName() const { return GetProperty("UserName"); }
  // "UserID" as a 32-bit signed integer; raises 13 when it is not a number, 6 when
  // it does not fit.
  int32_t UserID() const;
  std::string ConDBMSName() const { return GetProperty("DBMS Name"); }
  std::string ConDBMSVersion() const { return GetProperty("DBMS Version"); }
  std::string ConStr() const { return GetProperty("ConnectString"); }
  std::string LanguageID() const { return GetProperty("LANGUAGE"); }
  // True when "AcctType", upper-cased, is "GY".
  bool IsIndustry() const;

  // The parsed pairs in their order (empty before the first parse).
  const std::vector<std::pair<std::string, std::string>>& Pairs() const;

 private:
  static std::string NextToken(std::string& text, const std::string& delimiter);
  static std::string ReadKey(std::string& text);
  static std::string ReadValue(std::string& text);

  // Absent until the first ParseString, as the collection object is.
  std::optional<std::vector<std::pair<std::string, std::string>>> mProps;
  std::string mPropsString;
};

}  // namespace r7m
