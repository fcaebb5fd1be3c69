#include <algorithm>

#include "engine/fast/wavefront.h"

namespace zelmar {
namespace {

// The chains are swept a few at a time: the chains of a group are independent at each time and
// overlap in the pipeline, and a group is small enough for its remainders to stay in registers
// (five of them in a chain of phase 1, three in phase 3). A later group finds in the arrays what
// the group before it left, as a later chain would.
constexpr int kArcTan5ChainsPerGroup = 2;
constexpr int kArcTan239ChainsPerGroup = 4;
static_assert(kArcTan5Chains % kArcTan5ChainsPerGroup == 0);
static_assert(kArcTan239Chains % kArcTan239ChainsPerGroup == 0);

template <int kChainsPerGroup, class Chain, void (*Step)(Chain&, std::int16_t&, std::int32_t&)>
void SweepInGroups(std::int16_t* term, std::int32_t* sum, int first_time, int last_time,
                   Chain* chains, int chain_count) {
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
  SweepInGroups<kArcTan5ChainsPerGroup, ArcTan5Chain, ArcTan5Step>(
      sweep.term, sweep.sum, sweep.first_time, sweep.last_time, sweep.chains, kArcTan5Chains);
}

void SweepArcTan239Portable(const ArcTan239Sweep& sweep) {
  SweepInGroups<kArcTan239ChainsPerGroup, ArcTan239Chain, ArcTan239Step>(
      sweep.term, sweep.sum, sweep.first_time, sweep.last_time, sweep.chains, kArcTan239Chains);
}

}  // namespace zelmar
