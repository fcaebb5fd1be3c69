#include "engine/fast/kernels/vector_unit.h"

namespace zelmar {

#if defined(__x86_64__)

namespace {

struct X86Units {
  bool avx2_fma;
  bool avx512;
};

// The foundation instructions of AVX-512 are all the 512-bit sweeps use, and a processor that has
// them has AVX2 and FMA too; the check asks the system as well whether it keeps the wide
// registers across a switch of threads.
X86Units FindUnits() {
  __builtin_cpu_init();
  const bool avx2_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return {avx2_fma, avx2_fma && __builtin_cpu_supports("avx512f")};
}

const X86Units& Units() {
  static const X86Units units = FindUnits();
  return units;
}

}  // namespace

VectorUnit DetectVectorUnit() {
  if (Units().avx512) return VectorUnit::kAvx512;
  return Units().avx2_fma ? VectorUnit::kAvx2Fma : VectorUnit::kPortable;
}

std::vector<VectorUnit> UsableVectorUnits() {
  std::vector<VectorUnit> units = {VectorUnit::kPortable};
  if (Units().avx2_fma) units.push_back(VectorUnit::kAvx2Fma);
  if (Units().avx512) units.push_back(VectorUnit::kAvx512);
  return units;
}

void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit) {
  switch (unit) {
    case VectorUnit::kAvx512:
      return SweepArcTan5Avx512(sweep);
    case VectorUnit::kAvx2Fma:
      return SweepArcTan5Avx2(sweep);
    default:
      return SweepArcTan5Portable(sweep);
  }
}

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit) {
  switch (unit) {
    case VectorUnit::kAvx512:
      return SweepArcTan239Avx512(sweep);
    case VectorUnit::kAvx2Fma:
      return SweepArcTan239Avx2(sweep);
    default:
      return SweepArcTan239Portable(sweep);
  }
}

#elif defined(__aarch64__)

// The two-lane vectors are part of the architecture's baseline: no detection.
VectorUnit DetectVectorUnit() { return VectorUnit::kNeon; }

std::vector<VectorUnit> UsableVectorUnits() { return {VectorUnit::kPortable, VectorUnit::kNeon}; }

void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kNeon ? SweepArcTan5Neon(sweep) : SweepArcTan5Portable(sweep);
}

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit) {
  unit == VectorUnit::kNeon ? SweepArcTan239Neon(sweep) : SweepArcTan239Portable(sweep);
}

#else  // no vector code for this architecture: every unit sweeps in the portable form

VectorUnit DetectVectorUnit() { return VectorUnit::kPortable; }

std::vector<VectorUnit> UsableVectorUnits() { return {VectorUnit::kPortable}; }

void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit) { SweepArcTan5Portable(sweep); }

void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit) { SweepArcTan239Portable(sweep); }

#endif

const char* VectorUnitName(VectorUnit unit) {
  switch (unit) {
    case VectorUnit::kAvx2Fma:
      return "avx2";
    case VectorUnit::kAvx512:
      return "avx512";
    case VectorUnit::kNeon:
      return "neon";
    case VectorUnit::kPortable:
      break;
  }
  return "portable";
}

}  // namespace zelmar
