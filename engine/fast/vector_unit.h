#pragma once

#include "engine/fast/wavefront.h"

namespace zelmar {

/// Which sweep code this processor runs. The one place that knows processors: the fast phases
/// are handed a unit and sweep through the two functions below, which run its code.
enum class VectorUnit { kPortable, kAvx2Fma, kNeon };

/// The best unit of this processor, found on the first call: kAvx2Fma on an x86-64 processor
/// with AVX2 and FMA, kNeon on every aarch64 processor, kPortable everywhere else.
VectorUnit DetectVectorUnit();

/// One sweep in the code of `unit`; every unit leaves the same elements and chains.
void SweepArcTan5(const ArcTan5Sweep& sweep, VectorUnit unit);
void SweepArcTan239(const ArcTan239Sweep& sweep, VectorUnit unit);

}  // namespace zelmar
