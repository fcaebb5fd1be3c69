#include <algorithm>

#include "engine/fast/wavefront.h"

namespace zelmar {
namespace {

// The chains are swept a few at a time: the chains of a group are independent at each time and
// overlap in the pipeline, and a group is small enough for its remainders to stay in registers.
// A later group finds in the arrays what the group before it left, as a later chain would.
constexpr int kChainsPerGroup = 4;

template <class Chain, void (*Step)(Chain&, std::int16_t&, std::int32_t&)>
void SweepInGroups(std::int16_t* term, std::int32_t* sum, int first_time, int last_time,
                   Chain* chains, int chain_count) {
  static_assert(kArcTan5Chains % kChainsPerGroup == 0 && kArcTan239Chains % kChainsPerGroup == 0);
  for (int first = 0; first < chain_count; first += kChainsPerGroup) {
    Chain group[kChainsPerGroup];
    std::copy_n(chains + first, kChainsPerGroup, group);
    for (int t = first_time; t <= last_time; ++t) {
#pragma GCC unroll 8
      for (int j = 0; j < kChainsPerGroup; ++j) {
        const int element = t - first - j;
        Step(group[j], term[element], sum[element]);
      }
    }
    std::copy_n(group, kChainsPerGroup, chains + first);
  }
}

}  // namespace

void SweepArcTan5Portable(const ArcTan5Sweep& sweep) {
  SweepInGroups<ArcTan5Chain, ArcTan5Step>(sweep.term, sweep.sum, sweep.first_time, sweep.last_time,
                                           sweep.chains, kArcTan5Chains);
}

void SweepArcTan239Portable(const ArcTan239Sweep& sweep) {
  SweepInGroups<ArcTan239Chain, ArcTan239Step>(sweep.term, sweep.sum, sweep.first_time,
                                               sweep.last_time, sweep.chains, kArcTan239Chains);
}

}  // namespace zelmar
