// ADO-style connection strings: "Provider=SQLite;Data Source=FILE". Keys are matched
// without regard to case; a value may be quoted ("..." or '...', the quote doubled
// inside) or braced ({...}, "}}" inside), so it can hold ";" and "=".
// Thread safety: values; no shared state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::data {

class ConnectionString {
 public:
  // Parses `text`; never raises. Empty pairs are skipped; a later duplicate key
  // replaces the earlier value.
  static ConnectionString Parse(std::string_view text);
  // The same, shared: a thread that opens the same text again gets the same object
  // back without copying its pairs.
  static std::shared_ptr<const ConnectionString> ParseShared(std::string_view text);

  // The value of `key` (letter case ignored), or nullopt.
  std::optional<std::string> Get(std::string_view key) const;
  std::string GetOr(std::string_view key, std::string_view fallback) const;
  const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }
  // True when a value opened with a quote or a brace is not closed: the text was cut
  // or badly nested (a braced driver name inside a braced context value), and the
  // pairs read from it are not what its writer meant.
  bool Malformed() const { return malformed_; }

 private:
  static ConnectionString ParseUncached(std::string_view text);

  std::vector<std::pair<std::string, std::string>> pairs_;
  bool malformed_ = false;
};

// `text` with the values of secret keys (Password, PWD) replaced by "***", for use
// in any message or trace.
std::string RedactConnectionString(std::string_view text);

}  // namespace rt::data
