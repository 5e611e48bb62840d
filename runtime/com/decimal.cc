#include "runtime/com/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/com/error.h"

namespace rt {
namespace {

using i128 = __int128;

constexpr std::array<i128, 39> kPow10 = [] {
  std::array<i128, 39> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// 10^n: from a table up to 10^38, by multiplying past it.
constexpr i128 Pow10(int n) {
  if (n >= 0 && n < static_cast<int>(kPow10.size())) return kPow10[static_cast<size_t>(n)];
  i128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// Whether a mantissa fits in 64 bits, where division by ten is a multiplication
// instead of a call into the 128-bit division routine.
bool Fits64(i128 m) {
  return m >= std::numeric_limits<int64_t>::min() && m <= std::numeric_limits<int64_t>::max();
}

// Largest magnitude we accept: 10^38 leaves head room for one multiplication step.
const i128 kLimit = Pow10(36);

i128 Abs(i128 v) { return v < 0 ? -v : v; }

// Brings both operands to a common scale.
void Align(const Decimal& a, const Decimal& b, i128* ma, i128* mb, int* scale) {
  int s = std::max(a.Scale(), b.Scale());
  *ma = a.Mantissa() * Pow10(s - a.Scale());
  *mb = b.Mantissa() * Pow10(s - b.Scale());
  *scale = s;
}

// Drops least significant places (rounding half away from zero) until the
// mantissa fits, as the automation DECIMAL does when precision runs out.
Decimal Fit(i128 mantissa, int scale) {
  while ((Abs(mantissa) >= kLimit || scale > Decimal::kMaxScale) && scale > 0) {
    i128 q = mantissa / 10;
    i128 r = mantissa % 10;
    if (r >= 5) ++q;
    if (r <= -5) --q;
    mantissa = q;
    --scale;
  }
  if (Abs(mantissa) >= kLimit) RaiseOverflow();
  return Decimal(mantissa, scale);
}

}  // namespace

Decimal::Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (i == end) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  i128 mantissa = 0;
  int scale = 0;
  bool digits = false, point = false;
  int dropped = 0;  // digits beyond what fits, before the point
  for (; i < end; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (Abs(mantissa) < Pow10(35)) {
        mantissa = mantissa * 10 + (c - '0');
        if (point) ++scale;
      } else if (!point) {
        ++dropped;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits) {
      char* stop = nullptr;
      std::string exp(text.substr(i + 1, end - i - 1));
      if (exp.empty()) return std::nullopt;
      long e = std::strtol(exp.c_str(), &stop, 10);
      if (*stop != '\0' || e > 40 || e < -40) return std::nullopt;
      scale -= static_cast<int>(e);
      i = end;
      break;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  scale -= dropped;
  while (scale < 0) {
    if (Abs(mantissa) >= kLimit / 10) RaiseOverflow();
    mantissa *= 10;
    ++scale;
  }
  if (negative) mantissa = -mantissa;
  return Fit(mantissa, scale).Normalized();
}

Decimal Decimal::FromDouble(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e35) RaiseOverflow();
  // The same text as printf's "%.15g", without the locale and the format's parsing.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  auto parsed = Parse(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  if (!parsed) RaiseOverflow();
  return *parsed;
}

double Decimal::ToDouble() const {
  // A mantissa of at most 53 bits over a power of ten that a double holds exactly
  // divides to the correctly rounded double: the same as reading the text.
  constexpr int64_t kExact = int64_t{1} << 53;
  if (scale_ >= 0 && scale_ <= 22 && mantissa_ >= -kExact && mantissa_ <= kExact) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return static_cast<double>(static_cast<int64_t>(mantissa_)) / kTens[scale_];
  }
  return std::strtod(ToString().c_str(), nullptr);
}

std::string Decimal::ToString() const {
  Decimal n = Normalized();
  // Written backwards into a buffer that holds 38 digits, the zeros of a small
  // fraction, a point and a sign.
  char buf[80];
  char* const end = buf + sizeof buf;
  char* p = end;
  int written = 0;
  auto put_digits = [&](auto m) {
    do {
      *--p = static_cast<char>('0' + static_cast<int>(m % 10));
      m /= 10;
      if (++written == n.scale_) *--p = '.';
    } while (m != 0);
  };
  i128 m = Abs(n.mantissa_);
  if (m <= static_cast<i128>(std::numeric_limits<uint64_t>::max())) {
    put_digits(static_cast<uint64_t>(m));
  } else {
    put_digits(m);
  }
  if (n.scale_ > 0 && written <= n.scale_) {
    // 0.00123: the zeros after the point, the point, the zero before it.
    if (written < n.scale_) {
      while (written < n.scale_) {
        *--p = '0';
        ++written;
      }
      *--p = '.';
    }
    *--p = '0';
  }
  if (n.mantissa_ < 0) *--p = '-';
  return std::string(p, end);
}

int Decimal::Digits() const {
  i128 m = Abs(mantissa_);
  int n = 1;
  while (n < static_cast<int>(kPow10.size()) && m >= kPow10[static_cast<size_t>(n)]) ++n;
  return n;
}

std::string Decimal::ToFixed(int places) const {
  Decimal r = Round(places);
  std::string s = r.ToString();
  if (places <= 0) return s;
  size_t dot = s.find('.');
  int have = dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
  if (dot == std::string::npos) s += '.';
  s.append(static_cast<size_t>(places - have), '0');
  return s;
}

Decimal Decimal::Normalized() const {
  int s = scale_;
  if (Fits64(mantissa_)) {
    int64_t m = static_cast<int64_t>(mantissa_);
    while (s > 0 && m % 10 == 0) {
      m /= 10;
      --s;
    }
    return Decimal(m, s);
  }
  i128 m = mantissa_;
  while (s > 0 && m % 10 == 0) {
    m /= 10;
    --s;
  }
  return Decimal(m, s);
}

Decimal Decimal::Round(int digits, bool half_even) const {
  if (digits < 0) {
    // Negative places round to tens, hundreds ... as SQL ROUND(x, -n) does.
    i128 unit = Pow10(scale_ - digits);
    i128 q = mantissa_ / unit, r = mantissa_ % unit;
    i128 half = unit / 2;
    if (Abs(r) > half || (Abs(r) == half && (!half_even || (q % 2) != 0)))
      q += mantissa_ < 0 ? -1 : 1;
    return Decimal(q * Pow10(-digits), 0);
  }
  if (digits >= scale_) return *this;
  i128 unit = Pow10(scale_ - digits);
  i128 q = mantissa_ / unit, r = mantissa_ % unit;
  i128 half = unit / 2;
  if (Abs(r) > half || (Abs(r) == half && (!half_even || (q % 2) != 0)))
    q += mantissa_ < 0 ? -1 : 1;
  return Decimal(q, digits);
}

Decimal Decimal::Truncate(int digits) const {
  if (digits >= scale_) return *this;
  return Decimal(mantissa_ / Pow10(scale_ - digits), digits);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  i128 ma, mb;
  int s;
  Align(a, b, &ma, &mb, &s);
  return Fit(ma + mb, s);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  Decimal x = a.Normalized(), y = b.Normalized();
  // Shed places of the longer operand first when the product would not fit.
  while (x.Mantissa() != 0 && y.Mantissa() != 0 && Abs(x.Mantissa()) > kLimit / Abs(y.Mantissa()) &&
         (x.Scale() > 0 || y.Scale() > 0)) {
    if (x.Scale() >= y.Scale()) {
      x = x.Round(x.Scale() - 1);
    } else {
      y = y.Round(y.Scale() - 1);
    }
  }
  if (x.Mantissa() != 0 && Abs(x.Mantissa()) > kLimit / Abs(y.Mantissa() == 0 ? 1 : y.Mantissa()))
    RaiseOverflow();
  return Fit(x.Mantissa() * y.Mantissa(), x.Scale() + y.Scale()).Normalized();
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.IsZero()) throw ComError(11, "", "Division by zero");
  // Long division digit by digit keeps the quotient exact to 28 places.
  i128 num = Abs(a.Mantissa()), den = Abs(b.Mantissa());
  int scale = a.Scale() - b.Scale();
  i128 q = num / den, r = num % den;
  while (r != 0 && scale < Decimal::kMaxScale && q < kLimit / 10) {
    r *= 10;
    q = q * 10 + r / den;
    r %= den;
    ++scale;
  }
  if (r * 2 >= den && r != 0) ++q;  // last place rounded half away from zero
  while (scale < 0) {
    if (q >= kLimit / 10) RaiseOverflow();
    q *= 10;
    ++scale;
  }
  bool negative = (a.Mantissa() < 0) != (b.Mantissa() < 0);
  return Fit(negative ? -q : q, scale).Normalized();
}

int Compare(const Decimal& a, const Decimal& b) {
  // Compare without the risk of overflow in alignment: compare signs first.
  if (a.Mantissa() < 0 && b.Mantissa() >= 0) return -1;
  if (a.Mantissa() >= 0 && b.Mantissa() < 0) return 1;
  Decimal x = a.Normalized(), y = b.Normalized();
  i128 ma = x.Mantissa(), mb = y.Mantissa();
  int sa = x.Scale(), sb = y.Scale();
  while (sa < sb) {
    if (Abs(ma) >= kLimit * 10) return ma < 0 ? -1 : 1;
    ma *= 10;
    ++sa;
  }
  while (sb < sa) {
    if (Abs(mb) >= kLimit * 10) return mb < 0 ? 1 : -1;
    mb *= 10;
    ++sb;
  }
  return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

}  // namespace rt
