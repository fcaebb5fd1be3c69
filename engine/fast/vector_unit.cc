/*
 * Sweep code is chosen twice: the architecture settles at build time which forms exist, then
 * DetectVectorUnit names a unit that the two sweep functions branch on at each call.
 */
#include "engine/fast/vector_unit.h"

namespace zelmar {

#if defined(__x86_64__)

namespace {

VectorUnit FindVectorUnit() {
  __builtin_cpu_init();
  // Both are required because the AVX2 sweeps are compiled for the two together: AVX2 without FMA
  // gives kPortable.
  const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return usable ? VectorUnit::kAvx2Fma : VectorUnit::kPortable;
}

}  // namespace

VectorUnit DetectVectorUnit() {
  // Initialised once, even when several threads make the first call together.
  static const VectorUnit unit = FindVectorUnit();
  return unit;
}

void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit) {
  // Any other unit, kNeon included, takes the portable form.
  unit == VectorUnit::kAvx2Fma ? SweepArcTan5Avx2(sweep) : SweepArcTan5Portable(sweep);
}

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kAvx2Fma ? SweepArcTan239Avx2(sweep) : SweepArcTan239Portable(sweep);
}

#elif defined(__aarch64__)

// The two-lane vectors are part of the architecture's baseline: no detection.
VectorUnit DetectVectorUnit() { return VectorUnit::kNeon; }

void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit) {
  // Here kAvx2Fma falls to the portable form.
  unit == VectorUnit::kNeon ? SweepArcTan5Neon(sweep) : SweepArcTan5Portable(sweep);
}

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kNeon ? SweepArcTan239Neon(sweep) : SweepArcTan239Portable(sweep);
}

#else  // no vector code for this architecture: every unit sweeps in the portable form

VectorUnit DetectVectorUnit() { return VectorUnit::kPortable; }

// The unit is ignored, whatever its value.
void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit) { SweepArcTan5Portable(sweep); }

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit) { SweepArcTan239Portable(sweep); }

#endif

}  // namespace zelmar
