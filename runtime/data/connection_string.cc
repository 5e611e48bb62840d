#include "runtime/data/connection_string.h"

#include "runtime/com/object.h"
#include "runtime/com/thread_memo.h"

namespace rt::data {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct RawPair {
  std::string key;
  std::string value;
  size_t value_begin = 0;  // where the value's text starts in the source
  size_t value_end = 0;
  bool unclosed = false;  // a quoted value whose closing quote or brace is missing
};

// Splits the text into pairs, remembering where each value lies so that secrets
// can be masked in place.
std::vector<RawPair> Scan(std::string_view text) {
  std::vector<RawPair> out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A piece without "=": nothing to store.
      if (semi == std::string_view::npos) break;
      i = semi + 1;
      continue;
    }
    RawPair pair;
    pair.key = std::string(TrimSpaces(text.substr(i, eq - i)));
    size_t j = eq + 1;
    while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
    pair.value_begin = j;
    if (j < n && (text[j] == '"' || text[j] == '\'' || text[j] == '{')) {
      char open = text[j];
      char close = open == '{' ? '}' : open;
      ++j;
      std::string value;
      pair.unclosed = true;
      while (j < n) {
        if (text[j] == close) {
          if (j + 1 < n && text[j + 1] == close) {
            value.push_back(close);
            j += 2;
            continue;
          }
          ++j;
          pair.unclosed = false;
          break;
        }
        value.push_back(text[j++]);
      }
      pair.value = std::move(value);
      pair.value_end = j;
      // Anything up to the next ";" after a quoted value is dropped.
      size_t next = text.find(';', j);
      i = next == std::string_view::npos ? n : next + 1;
    } else {
      size_t end = text.find(';', j);
      if (end == std::string_view::npos) end = n;
      pair.value = std::string(TrimSpaces(text.substr(j, end - j)));
      pair.value_end = end;
      i = end == n ? n : end + 1;
    }
    if (!pair.key.empty()) out.push_back(std::move(pair));
  }
  return out;
}

bool IsSecretKey(std::string_view key) { return SameText(key, "Password") || SameText(key, "PWD"); }

}  // namespace

ConnectionString ConnectionString::Parse(std::string_view text) { return *ParseShared(text); }

std::shared_ptr<const ConnectionString> ConnectionString::ParseShared(std::string_view text) {
  // A process opens the same few connection strings again and again: each thread
  // keeps the last one it parsed.
  struct Last {
    std::string text;
    std::shared_ptr<const ConnectionString> parsed;
  };
  Last* last = ThreadMemo<Last>();
  if (last == nullptr) return std::make_shared<const ConnectionString>(ParseUncached(text));
  if (last->parsed && text == last->text) return last->parsed;
  auto parsed = std::make_shared<const ConnectionString>(ParseUncached(text));
  last->text = text;
  last->parsed = parsed;
  return parsed;
}

ConnectionString ConnectionString::ParseUncached(std::string_view text) {
  ConnectionString cs;
  for (auto& raw : Scan(text)) {
    if (raw.unclosed) cs.malformed_ = true;
    bool replaced = false;
    for (auto& [k, v] : cs.pairs_) {
      if (SameText(k, raw.key)) {
        v = raw.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) cs.pairs_.emplace_back(std::move(raw.key), std::move(raw.value));
  }
  return cs;
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  for (const auto& [k, v] : pairs_)
    if (SameText(k, key)) return v;
  return std::nullopt;
}

std::string ConnectionString::GetOr(std::string_view key, std::string_view fallback) const {
  auto v = Get(key);
  return v ? *v : std::string(fallback);
}

std::string RedactConnectionString(std::string_view text) {
  std::string out(text);
  auto pairs = Scan(text);
  // Replace from the back so that earlier offsets stay valid.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (!IsSecretKey(it->key)) continue;
    out.replace(it->value_begin, it->value_end - it->value_begin, "***");
  }
  return out;
}

}  // namespace rt::data
