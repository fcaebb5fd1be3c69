#pragma once

#include <cstdint>

#include "engine/fast_element_steps.h"

namespace zelmar {

/// The heart of the fast forms: a run of consecutive half-passes (phase 1) or calls (phase 3)
/// swept over the elements together as a wavefront. Chain j stands one element behind chain
/// j - 1: at sweep time t it takes element t - j, which chain j - 1 finished at time t - 1. So
/// every chain still divides the term element that the chain before it stored, in the order of
/// the plain form, while the remainder chains of different half-passes, which do not depend on
/// one another, fill the vector lanes and the pipeline.
///
/// A sweep covers times first_time to last_time. On entry chain j has taken the elements before
/// first_time - j and its remainders are those it carries into that element; on return it has
/// taken the elements up to last_time - j and holds the remainders after them.

inline constexpr int kArctan5Chains = 12;    ///< half-passes per sweep: an even number, 6 calls
inline constexpr int kArctan239Chains = 12;  ///< calls of ArcTan239Pass per sweep

struct Arctan5Sweep {
  std::int16_t* term;  ///< TermArray's elements, indexed by element number
  std::int32_t* sum;   ///< SumArray's elements
  int first_time;
  int last_time;
  Arctan5Chain* chains;  ///< kArctan5Chains of them
};

struct Arctan239Sweep {
  std::int16_t* term;
  std::int32_t* sum;
  int first_time;
  int last_time;
  Arctan239Chain* chains;  ///< kArctan239Chains of them
};

/// Which sweep code this processor runs.
enum class VectorUnit { kPortable, kAvx2Fma };
VectorUnit DetectVectorUnit();

/// Portable forms, in integers.
void SweepArctan5Portable(const Arctan5Sweep& sweep);
void SweepArctan239Portable(const Arctan239Sweep& sweep);

/// Forms for processors with AVX2 and FMA: four chains to a vector register, each division a
/// product with a reciprocal in double precision. Only to be called when DetectVectorUnit()
/// gives kAvx2Fma; elsewhere they fall back to the portable forms.
void SweepArctan5Avx2(const Arctan5Sweep& sweep);
void SweepArctan239Avx2(const Arctan239Sweep& sweep);

inline void SweepArctan5(const Arctan5Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kAvx2Fma ? SweepArctan5Avx2(sweep) : SweepArctan5Portable(sweep);
}
inline void SweepArctan239(const Arctan239Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kAvx2Fma ? SweepArctan239Avx2(sweep) : SweepArctan239Portable(sweep);
}

}  // namespace zelmar
