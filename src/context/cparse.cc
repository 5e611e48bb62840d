/*
 * Splits a context string into ordered key=value pairs and answers lookups by key with letter case
 * ignored, through a linear scan. NextToken cuts text at a delimiter and consumes it, and ReadKey
 * and ReadValue use it to read one pair. ParseString loops over pairs until no key is left and
 * memoises, on each thread, the last string it parsed whole.
 */
#include "src/context/cparse.h"

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/thread_memo.h"
#include "runtime/com/variant.h"
#include "src/context/error_path.h"
#include "src/context/local_text.h"
#include "src/routines/text_util.h"

namespace r7m {
namespace {

const std::string& Source() {
  static const std::string source = ClassSource("CParse");
  return source;
}

}  // namespace

CParse::~CParse() {
  mProps.reset();
  UnloadResLoader();
}

// Removes the token and its delimiter from `text`: "a=1;b=2" cut at "=" returns "a" and leaves
// "1;b=2". With no delimiter left, the whole rest is the token.
std::string CParse::NextToken(std::string& text, const std::string& delimiter) {
  // The delimiters are punctuation, so matching "without regard to case" is plain find.
  if (text.empty() || delimiter.empty()) {
    text.clear();
    return "";
  }
  size_t at = text.find(delimiter);
  if (at == std::string::npos) {
    std::string token = std::move(text);
    text.clear();
    return token;
  }
  std::string token = text.substr(0, at);
  text.erase(0, at + delimiter.size());
  return token;
}

std::string CParse::ReadKey(std::string& text) {
  return routines::TrimSpaces(NextToken(text, "="));
}

std::string CParse::ReadValue(std::string& text) {
  text = routines::TrimSpaces(text);
  std::string value;
  // A braced value such as "{x;y}z;b=2" yields "x;y", drops "z" and leaves "b=2".
  if (!text.empty() && text[0] == '{') {
    text.erase(0, 1);
    value = NextToken(text, "}");
    // Whatever stands between the brace and the next separator is dropped.
    NextToken(text, ";");
  } else {
    value = NextToken(text, ";");
  }
  return routines::TrimSpaces(value);
}

bool CParse::ParseString(const std::string& sToParse) {
  // Callers parse the same context string call after call (a builder per record), so
  // each thread keeps the pairs of the last string it parsed whole.
  struct Last {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  Last* last = rt::ThreadMemo<Last>();
  mPropsString = sToParse;
  // An empty text is never served from the memo. The memo's pairs are copied in, so this object's
  // pairs stay its own.
  if (last != nullptr && !last->text.empty() && sToParse == last->text) {
    mProps = last->pairs;
    return true;
  }
  mProps.emplace();
  std::string rest = sToParse;
  for (;;) {
    std::string key = ReadKey(rest);
    std::string value = ReadValue(rest);
    // An empty key ends the parse, whether the text ran out or a pair began with "=". Only a parse
    // that ends here is memoised, so a duplicate key leaves the memo as it was.
    if (key.empty()) {
      if (last != nullptr) {
        last->text = sToParse;
        last->pairs = *mProps;
      }
      return true;
    }
    for (const auto& pair : *mProps) {
      if (rt::SameText(pair.first, key)) {
        throw rt::ComError(rt::kErrDuplicateKey, Source(),
                           "This key is already associated with an element of this collection");
      }
    }
    mProps->emplace_back(std::move(key), std::move(value));
  }
}

std::string CParse::GetProperty(const std::string& sPropName) const {
  if (!mProps) {
    throw rt::ComError(rt::kErrObjectNotSet, Source(),
                       "Object variable or With block variable not set");
  }
  for (const auto& pair : *mProps) {
    if (rt::SameText(pair.first, sPropName)) return pair.second;
  }
  throw rt::ComError(rt::kErrInvalidProcCall, Source(), "Invalid procedure call or argument");
}

int32_t CParse::UserID() const {
  std::string text = GetProperty("UserID");
  try {
    return rt::Variant(text).ToLong();
  } catch (const rt::ComError& e) {
    // Keeps the conversion's number and description but reports this class as the source.
    throw rt::ComError(e.Number(), Source(), e.Description());
  }
}

bool CParse::IsIndustry() const {
  std::string value = GetProperty("AcctType");
  return rt::SameText(value, "GY");
}

const std::vector<std::pair<std::string, std::string>>& CParse::Pairs() const {
  // A static empty list gives callers a reference that outlives any parse.
  static const std::vector<std::pair<std::string, std::string>> kNone;
  return mProps ? *mProps : kNone;
}

}  // namespace r7m
