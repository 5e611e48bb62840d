// An exact decimal number (the automation DECIMAL): a 128-bit signed mantissa and a
// scale of 0 to 28 decimal places. No binary floating point is involved in its
// arithmetic, so cents stay cents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

class Decimal {
 public:
  static constexpr int kMaxScale = 28;

  Decimal() = default;
  Decimal(__int128 mantissa, int scale);
  static Decimal FromInt(int64_t value) { return Decimal(value, 0); }
  // Parses "-12.345", "+1", "1e3", ".5"; nullopt when the text is not a number.
  static std::optional<Decimal> Parse(std::string_view text);
  // The double's shortest text of at most 15 significant digits, as the automation
  // runtime converts a Double to a Decimal. Raises 6 (overflow) for NaN/inf/huge.
  static Decimal FromDouble(double value);

  __int128 Mantissa() const { return mantissa_; }
  int Scale() const { return scale_; }
  double ToDouble() const;
  // Plain text without exponent and without trailing zeros after the point.
  std::string ToString() const;
  // Rounds to `digits` places; halves away from zero (SQL ROUND) or to even (CLng).
  Decimal Round(int digits, bool half_even = false) const;
  // Truncates toward zero to `digits` places.
  Decimal Truncate(int digits) const;
  Decimal Normalized() const;  // trailing zeros removed
  // Digits of the mantissa as it is held (0 has one); of Normalized() the significant ones.
  int Digits() const;
  // Plain text with exactly `places` decimals (rounded half away from zero when it had more).
  std::string ToFixed(int places) const;

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // Division keeps up to 28 places as far as the mantissa allows. Raises 11 on /0.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal operator-() const { return Decimal(-mantissa_, scale_); }
  friend int Compare(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return Compare(a, b) < 0; }
  bool IsZero() const { return mantissa_ == 0; }
  bool IsNegative() const { return mantissa_ < 0; }

 private:
  __int128 mantissa_ = 0;
  int scale_ = 0;
};

}  // namespace rt
