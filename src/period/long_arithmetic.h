// Whole-number arithmetic of the period operations in the automation runtime's Long
// (32 bits): a result past its range raises Overflow (6) instead of wrapping round,
// so a year or an identifier at the end of the range stops the operation before it
// writes a year or a bill that would sort before every other.
#pragma once

#include <cstdint>

#include "runtime/com/error.h"

namespace r7m {

// a + b; raises ComError 6 "Overflow" (no source) when the sum is not a Long.
inline int32_t AddLong(int32_t a, int32_t b) {
  int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw rt::ComError(rt::kErrOverflow, "", "Overflow");
  return sum;
}

}  // namespace r7m
