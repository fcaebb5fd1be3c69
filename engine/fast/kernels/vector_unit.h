#pragma once

#include <vector>

#include "engine/fast/kernels/wavefront.h"

namespace zelmar {

/// Which sweep code this processor runs. The one place that knows processors: the fast phases
/// are handed a unit and sweep through the two functions below, which run its code.
enum class VectorUnit { kPortable, kAvx2Fma, kAvx512, kNeon };

/// The best unit of this processor, found on the first call: kAvx512 on an x86-64 processor with
/// the 512-bit foundation instructions, kAvx2Fma on one with AVX2 and FMA, kNeon on every aarch64
/// processor, kPortable everywhere else.
VectorUnit DetectVectorUnit();

/// Every unit this processor can run, the portable form first and the best last; each of them
/// leaves the same elements and chains.
std::vector<VectorUnit> UsableVectorUnits();

/// A short name for the unit, for the benchmarks and the tests' messages.
const char* VectorUnitName(VectorUnit unit);

/// One sweep in the code of `unit`; every unit leaves the same elements and chains.
void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit);
void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit);

}  // namespace zelmar
