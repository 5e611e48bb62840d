// A reader of the context property string (sDsn) for the suite's components:
// key=value pairs separated by ";", a value optionally in braces ("{...}") so that it
// may hold ";" and "=", keys without regard to letter case. The grammar is the one
// the business library's parser reads, so a string it accepts means the same here.
// Thread safety: a value type; no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace suite {

class Dsn {
 public:
  // Parses `text`. Parsing stops at the first empty key. Raises 457 when a key stands
  // twice (letter case ignored), as the library's own parser does.
  explicit Dsn(std::string_view text);

  // The value under `key` (letter case ignored), or nullopt when absent.
  std::optional<std::string> Find(std::string_view key) const;
  // The value under `key`; raises 5 naming the key (never the whole string, which may
  // carry a password) when it is absent or empty. `source` becomes the error's source.
  std::string Require(std::string_view key, const std::string& source) const;

  const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace suite
