#pragma once

#include <cstdint>

#include "engine/fast/element_steps.h"

namespace zelmar {

/// The heart of the fast forms: a run of consecutive calls swept over the elements together as a
/// wavefront, each chain one call of ArcTan239Pass (phase 3) or two calls of ArcTan5Pass (phase
/// 1). Chain j stands one element behind chain j - 1: at sweep time t it takes element t - j,
/// which chain j - 1 finished at time t - 1. So every chain still divides the term element that
/// the chain before it stored, in the order of the plain form, while the remainder chains of
/// different calls, which do not depend on one another, fill the vector lanes and the pipeline.
///
/// A sweep covers times first_time to last_time. On entry chain j has taken the elements before
/// first_time - j and its remainders are those it carries into that element; on return it has
/// taken the elements up to last_time - j and holds the remainders after them.

/// Chains per sweep: four vector registers of them in the AVX2 form. Fewer leave the remainder
/// chains' latency bare, more spill too much; measured so on one core.
inline constexpr int kArcTan5Chains = 16;    ///< chains of two calls of ArcTan5Pass each
inline constexpr int kArcTan239Chains = 16;  ///< calls of ArcTan239Pass per sweep

struct ArcTan5Sweep {
  std::int16_t* term;  ///< TermArray's elements, indexed by element number
  std::int32_t* sum;   ///< SumArray's elements
  int first_time;
  int last_time;
  ArcTan5Chain* chains;  ///< kArcTan5Chains of them
};

struct ArcTan239Sweep {
  std::int16_t* term;
  std::int32_t* sum;
  int first_time;
  int last_time;
  ArcTan239Chain* chains;  ///< kArcTan239Chains of them
};

/// Portable forms, in integers.
void SweepArcTan5Portable(const ArcTan5Sweep& sweep);
void SweepArcTan239Portable(const ArcTan239Sweep& sweep);

/// Forms for processors with AVX2 and FMA: four chains to a vector register, each division a
/// product with a reciprocal in double precision. Built on x86-64 only, and called only by the
/// sweeps of vector_unit.h once the processor has been found to have both.
void SweepArcTan5Avx2(const ArcTan5Sweep& sweep);
void SweepArcTan239Avx2(const ArcTan239Sweep& sweep);

/// Forms for 64-bit ARM processors, whose baseline has two-lane double-precision vectors with
/// fused multiply-adds: two chains to a register, the same divisions by reciprocal. Built on
/// aarch64 only, and chosen there at build time by the sweeps of vector_unit.h.
void SweepArcTan5Neon(const ArcTan5Sweep& sweep);
void SweepArcTan239Neon(const ArcTan239Sweep& sweep);

}  // namespace zelmar
