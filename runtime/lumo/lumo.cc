/*
 * Implements the library's keyed and positional collections, a text builder, free text and date
 * functions, and a global object that forwards late-bound calls to those functions. Each class's
 * Invoke matches the member name case-insensitively, checks the argument count, converts the
 * arguments and calls the typed method, passing unknown names to the base object. Positions count
 * from 1 and raise a subscript error outside their range. Texts are UTF-8, and characters are
 * counted by their lead bytes.
 */
#include "runtime/lumo/lumo.h"

#include <cstdio>

#include "runtime/com/registry.h"

namespace rt::lumo {
namespace {

[[noreturn]] void OutOfRange(const char* who) {
  throw ComError(kErrSubscript, who, "Subscript out of range");
}

// Byte offset of the code point at `index` (from 0), or text.size().
size_t OffsetOfChar(std::string_view text, int32_t index) {
  size_t i = 0;
  int32_t n = 0;
  while (i < text.size() && n < index) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; a continuation or invalid byte advances one byte
    // and still counts as one character. For "aé" (bytes 61 C3 A9), index 1 gives 1 and index 2
    // gives 3.
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    ++n;
  }
  // Clamped because a sequence cut short at the end of the text would otherwise step past its
  // size.
  return std::min(i, text.size());
}

class GlobalObject : public Object {
 public:
  std::string ClassName() const override { return "Global"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override {
    if (SameText(name, "FillParams") || SameText(name, "FillParamsInto")) {
      bool into = SameText(name, "FillParamsInto");
      CheckArgCount(args, into ? 3 : 2, into ? 3 : 2, "Global");
      std::vector<Variant> values;
      // The values come from an array, or from a single non-empty, non-missing argument as one
      // value; Empty or Missing gives no values, so every placeholder stays as written.
      if (args[1].IsArray()) values = args[1].Array();
      else if (!args[1].IsEmpty() && !args[1].IsMissing()) values.push_back(args[1]);
      std::string text = FillParams(args[0].ToString(), values);
      if (into) {
        // FillParamsInto returns nothing and writes the filled text into its third argument
        // instead.
        args[2] = Variant(text);
        return Variant();
      }
      return Variant(text);
    }
    if (SameText(name, "NullToDefault")) {
      CheckArgCount(args, 2, 2, "Global");
      return NullToDefault(args[0], args[1]);
    }
    if (SameText(name, "MeasureText")) {
      CheckArgCount(args, 1, 1, "Global");
      return Variant(MeasureText(args[0].IsNull() ? "" : args[0].ToString()));
    }
    if (SameText(name, "FormatDate")) {
      CheckArgCount(args, 2, 2, "Global");
      return Variant(FormatDate(args[0].ToDateSerial(), args[1].ToString()));
    }
    return Object::Invoke(name, kind, args);
  }
};

}  // namespace

const std::pair<std::string, Variant>* Dictionary::FindItem(std::string_view key) const {
  for (const auto& item : items_)
    if (SameText(item.first, key)) return &item;
  return nullptr;
}

std::string Dictionary::Name(int32_t position) const {
  if (position < 1 || position > Count()) OutOfRange("Dictionary");
  return items_[position - 1].first;
}

Variant Dictionary::Value(std::string_view key) const {
  if (const auto* item = FindItem(key)) return item->second;
  throw ComError(kErrInvalidProcCall, "Dictionary",
                 "Invalid procedure call or argument: key '" + std::string(key) + "' not found");
}

Variant Dictionary::Value(std::string_view key, const Variant& fallback) const {
  if (const auto* item = FindItem(key)) return item->second;
  return fallback;
}

void Dictionary::SetValue(std::string_view key, Variant value) {
  for (auto& item : items_) {
    if (SameText(item.first, key)) {
      item.second = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(key), std::move(value));
}

bool Dictionary::Lookup(std::string_view key, Variant* value) const {
  const auto* item = FindItem(key);
  // The out value is written only on a hit, so a caller's variable keeps its old value on a miss.
  if (item && value) *value = item->second;
  return item != nullptr;
}

bool Dictionary::Remove(std::string_view key) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameText(it->first, key)) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

// Copies the item list into a new dictionary, so adding or removing keys in either one does not
// reach the other.
std::shared_ptr<Dictionary> Dictionary::Copy() const {
  auto copy = std::make_shared<Dictionary>();
  copy->items_ = items_;
  return copy;
}

Variant Dictionary::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (SameText(name, "Count")) return Variant(Count());
  if (SameText(name, "Name")) {
    CheckArgCount(args, 1, 1, "Dictionary");
    return Variant(Name(args[0].ToLong()));
  }
  if (SameText(name, "Value") || SameText(name, "Item")) {
    // A put takes the key, then the value, and adds or replaces; a get takes the key and an
    // optional fallback, returned instead of raising when the key is absent.
    if (kind == CallKind::kPut) {
      CheckArgCount(args, 2, 2, "Dictionary");
      SetValue(args[0].ToString(), args[1]);
      return Variant();
    }
    CheckArgCount(args, 1, 2, "Dictionary");
    if (HasArg(args, 1)) return Value(args[0].ToString(), args[1]);
    return Value(args[0].ToString());
  }
  if (SameText(name, "Lookup")) {
    CheckArgCount(args, 1, 2, "Dictionary");
    Variant v;
    bool found = Lookup(args[0].ToString(), &v);
    // The second argument, when passed, acts as an out parameter that receives the value only when
    // the key exists.
    if (found && args.size() > 1) args[1] = v;
    return Variant(found);
  }
  if (SameText(name, "Remove")) {
    CheckArgCount(args, 1, 1, "Dictionary");
    return Variant(Remove(args[0].ToString()));
  }
  if (SameText(name, "Copy") || SameText(name, "Clone")) return Variant(ObjectPtr(Copy()));
  return Object::Invoke(name, kind, args);
}

const Variant& Vector::Item(int32_t position) const {
  if (position < 1 || position > Count()) OutOfRange("Vector");
  return items_[position - 1];
}

void Vector::SetItem(int32_t position, Variant value) {
  if (position < 1 || position > Count()) OutOfRange("Vector");
  items_[position - 1] = std::move(value);
}

void Vector::Insert(int32_t position, Variant value) {
  // Count+1 is allowed only here: with three items, position 4 appends and position 5 raises.
  if (position < 1 || position > Count() + 1) OutOfRange("Vector");
  items_.insert(items_.begin() + (position - 1), std::move(value));
}

void Vector::Remove(int32_t position) {
  if (position < 1 || position > Count()) OutOfRange("Vector");
  items_.erase(items_.begin() + (position - 1));
}

Variant Vector::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (SameText(name, "Count")) return Variant(Count());
  if (SameText(name, "Item")) {
    if (kind == CallKind::kPut) {
      CheckArgCount(args, 2, 2, "Vector");
      SetItem(args[0].ToLong(), args[1]);
      return Variant();
    }
    CheckArgCount(args, 1, 1, "Vector");
    return Item(args[0].ToLong());
  }
  if (SameText(name, "Add")) {
    CheckArgCount(args, 1, 1, "Vector");
    Add(args[0]);
    return Variant();
  }
  if (SameText(name, "Insert")) {
    CheckArgCount(args, 2, 2, "Vector");
    Insert(args[0].ToLong(), args[1]);
    return Variant();
  }
  if (SameText(name, "Remove")) {
    CheckArgCount(args, 1, 1, "Vector");
    Remove(args[0].ToLong());
    return Variant();
  }
  if (SameText(name, "Clear")) {
    Clear();
    return Variant();
  }
  return Object::Invoke(name, kind, args);
}

int32_t TextBuilder::Length() const { return CharLength(text_); }

void TextBuilder::Remove(int32_t start, int32_t length) {
  if (start < 1 || length < 0) throw ComError(kErrInvalidProcCall, "TextBuilder", "Invalid procedure call or argument");
  // Character positions become byte offsets, and both clamp to the end, so a range running past it
  // trims to the end and a start beyond it removes nothing. For "héllo", Remove(2, 2) erases bytes
  // 1 to 4 and leaves "hlo".
  size_t from = OffsetOfChar(text_, start - 1);
  size_t to = OffsetOfChar(text_, start - 1 + length);
  text_.erase(from, to - from);
}

Variant TextBuilder::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (SameText(name, "Append")) {
    CheckArgCount(args, 1, 1, "TextBuilder");
    Append(args[0].ToString());
    return Variant();
  }
  if (SameText(name, "Text")) return Variant(text_);
  if (SameText(name, "Length")) return Variant(Length());
  if (SameText(name, "Remove")) {
    CheckArgCount(args, 2, 2, "TextBuilder");
    Remove(args[0].ToLong(), args[1].ToLong());
    return Variant();
  }
  return Object::Invoke(name, kind, args);
}

std::string FillParams(std::string_view templ, const std::vector<Variant>& values) {
  std::string out;
  for (size_t i = 0; i < templ.size(); ++i) {
    // Only a '%' followed by a digit starts a placeholder; "%%1" copies the first '%' and replaces
    // "%1".
    if (templ[i] == '%' && i + 1 < templ.size() && std::isdigit(static_cast<unsigned char>(templ[i + 1]))) {
      size_t j = i + 1;
      size_t n = 0;
      // Digits are read greedily, but the loop stops once n reaches 1000; "%12" with twelve values
      // takes the twelfth value, not the first followed by "2".
      while (j < templ.size() && std::isdigit(static_cast<unsigned char>(templ[j])) && n < 1000) {
        n = n * 10 + static_cast<size_t>(templ[j] - '0');
        ++j;
      }
      // With no value for n, nothing is consumed: the '%' is copied and its digits follow as
      // ordinary characters. A Null value becomes an empty text.
      if (n >= 1 && n <= values.size()) {
        const Variant& v = values[n - 1];
        out += v.IsNull() ? "" : v.ToString();
        i = j - 1;
        continue;
      }
    }
    out += templ[i];
  }
  return out;
}

Variant NullToDefault(const Variant& value, const Variant& fallback) {
  return value.IsNull() ? fallback : value;
}

int32_t CharLength(std::string_view text) {
  int32_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int32_t MeasureText(std::string_view text) {
  int32_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;
    // A non-ASCII lead byte counts 2 whatever its sequence length: "aé" measures 3, while
    // CharLength gives 2.
    n += c < 0x80 ? 1 : 2;
  }
  return n;
}

std::string FormatDate(double serial, std::string_view pattern) {
  int y, m, d, hh, mi, ss;
  SplitDate(serial, &y, &m, &d, &hh, &mi, &ss);
  std::string out;
  auto put = [&out](int v, int width) {
    char buf[16];
    // Zero-pads to the width, and a longer value prints in full, so year 7 gives "0007".
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    out += buf;
  };
  for (size_t i = 0; i < pattern.size();) {
    auto at = [&](std::string_view token) {
      // Tokens match case-insensitively and "YYYY" is tried first. "MM" is therefore always the
      // month, and minutes need "NN". Any unmatched character, such as a lone "Y", is copied as it
      // stands.
      return pattern.size() - i >= token.size() && SameText(pattern.substr(i, token.size()), token);
    };
    if (at("YYYY")) { put(y, 4); i += 4; }
    else if (at("MM")) { put(m, 2); i += 2; }
    else if (at("DD")) { put(d, 2); i += 2; }
    else if (at("HH")) { put(hh, 2); i += 2; }
    else if (at("NN")) { put(mi, 2); i += 2; }
    else if (at("SS")) { put(ss, 2); i += 2; }
    else { out += pattern[i]; ++i; }
  }
  return out;
}

int32_t VariantChangeType(Variant* value, VarType type) {
  try {
    *value = value->ChangeType(type);
    return 0;
  } catch (const ComError& e) {
    // DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW as the system routine reports them.
    if (e.Number() == kErrOverflow) return static_cast<int32_t>(0x8002000A);
    return static_cast<int32_t>(0x80020005);
  }
}

void RegisterLumoComponents() {
  Registry& r = Registry::Instance();
  r.Register("Lumo.Dictionary", [] { return std::make_shared<Dictionary>(); });
  r.Register("Lumo.Vector", [] { return std::make_shared<Vector>(); });
  r.Register("Lumo.TextBuilder", [] { return std::make_shared<TextBuilder>(); },
             "{970BE1C4-6AFC-4F05-A9DB-E0EF1CE0BC50}");
  r.Register("Lumo.Global", [] { return std::make_shared<GlobalObject>(); });
  // Uses the same class as Lumo.Global, so both ProgIDs expose the same functions.
  r.Register("Lumo.DateFormatter", [] { return std::make_shared<GlobalObject>(); });
}

}  // namespace rt::lumo
