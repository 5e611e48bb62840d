// The small object library the business code takes from outside: Dictionary,
// Vector, TextBuilder, the global functions and the date formatter. Each class is
// also a late-bound component (ProgIDs "Lumo.Dictionary", "Lumo.Vector",
// "Lumo.TextBuilder", "Lumo.Global", "Lumo.DateFormatter").
// Thread safety: apartment objects, one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/object.h"

namespace rt::lumo {

// Ordered keyed values; keys are texts looked up without regard to case.
class Dictionary : public Object {
 public:
  std::string ClassName() const override { return "Dictionary"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The key at `position` (from 1); raises 9 out of range.
  std::string Name(int32_t position) const;
  // The value under `key`; raises 5 when absent.
  Variant Value(std::string_view key) const;
  // The value under `key`, or `fallback` when absent.
  Variant Value(std::string_view key, const Variant& fallback) const;
  // Adds the key or replaces its value (the key keeps its first spelling and place).
  void SetValue(std::string_view key, Variant value);
  bool Lookup(std::string_view key, Variant* value = nullptr) const;
  bool Remove(std::string_view key);
  std::shared_ptr<Dictionary> Copy() const;
  const std::vector<std::pair<std::string, Variant>>& Items() const { return items_; }

 private:
  const std::pair<std::string, Variant>* FindItem(std::string_view key) const;
  std::vector<std::pair<std::string, Variant>> items_;
};

// A list of Variants, positions from 1.
class Vector : public Object {
 public:
  std::string ClassName() const override { return "Vector"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises 9 out of range.
  const Variant& Item(int32_t position) const;
  void SetItem(int32_t position, Variant value);
  void Add(Variant value) { items_.push_back(std::move(value)); }
  void Insert(int32_t position, Variant value);  // before `position`; Count+1 appends
  void Remove(int32_t position);
  void Clear() { items_.clear(); }
  const std::vector<Variant>& Items() const { return items_; }

 private:
  std::vector<Variant> items_;
};

// Accumulates a long text; Length counts characters (code points).
class TextBuilder : public Object {
 public:
  std::string ClassName() const override { return "TextBuilder"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  void Append(std::string_view text) { text_.append(text); }
  const std::string& Text() const { return text_; }
  int32_t Length() const;
  // Removes `length` characters from `start` (from 1).
  void Remove(int32_t start, int32_t length);

 private:
  std::string text_;
};

// The template with every "%n" replaced by the n-th value (from 1). "%%" stays "%%";
// a placeholder without a value stays as written.
std::string FillParams(std::string_view templ, const std::vector<Variant>& values);
// The value, or `fallback` when the value is Null (Empty stays Empty).
Variant NullToDefault(const Variant& value, const Variant& fallback);
// The length of a text as field sizes count it: an ASCII character counts 1, any
// other character 2, as a double-byte code page column stores it.
int32_t MeasureText(std::string_view text);
// Characters (code points) of a UTF-8 text.
int32_t CharLength(std::string_view text);
// Formats a date: "YYYY", "MM", "DD", "HH", "NN" (minutes), "SS" are replaced.
std::string FormatDate(double serial, std::string_view pattern);
// VariantChangeType with source and target the same value: 0 on success, otherwise
// an HRESULT-like non-zero code and the value untouched.
int32_t VariantChangeType(Variant* value, VarType type);

// Registers the ProgIDs above.
void RegisterLumoComponents();

}  // namespace rt::lumo
