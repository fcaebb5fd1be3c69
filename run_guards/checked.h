#pragma once

#include <concepts>
#include <cstdint>

#include "run_guards/fatal_error.h"

namespace zelmar {

/// Guarded integer operations: a result that leaves its type ends the run with "Overflow".

[[noreturn]] void ThrowOverflow(CodeLocation where);

template <std::signed_integral T>
constexpr T CheckedAdd(T a, T b, CodeLocation where = CodeLocation::Here()) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) ThrowOverflow(where);
  return r;
}

template <std::signed_integral T>
constexpr T CheckedSub(T a, T b, CodeLocation where = CodeLocation::Here()) {
  T r;
  if (__builtin_sub_overflow(a, b, &r)) ThrowOverflow(where);
  return r;
}

template <std::signed_integral T>
constexpr T CheckedMul(T a, T b, CodeLocation where = CodeLocation::Here()) {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) ThrowOverflow(where);
  return r;
}

/// Narrows a 32-bit value to 16 bits.
constexpr std::int16_t CheckedNarrow(std::int32_t v, CodeLocation where = CodeLocation::Here()) {
  if (v < INT16_MIN || v > INT16_MAX) ThrowOverflow(where);
  return static_cast<std::int16_t>(v);
}

}  // namespace zelmar
