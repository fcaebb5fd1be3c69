#include <algorithm>

#include "engine/fast_wavefront.h"

namespace zelmar {

// The chains are copied into locals so that the compiler may keep their remainders in registers
// across the stores into the arrays; the steps of one time are independent and overlap.

void SweepArctan5Portable(const Arctan5Sweep& sweep) {
  Arctan5Chain chains[kArctan5Chains];
  std::copy_n(sweep.chains, kArctan5Chains, chains);
  for (int t = sweep.first_time; t <= sweep.last_time; ++t) {
    for (int j = 0; j < kArctan5Chains; ++j) {
      Arctan5Step(chains[j], sweep.term[t - j], sweep.sum[t - j]);
    }
  }
  std::copy(chains, chains + kArctan5Chains, sweep.chains);
}

void SweepArctan239Portable(const Arctan239Sweep& sweep) {
  Arctan239Chain chains[kArctan239Chains];
  std::copy_n(sweep.chains, kArctan239Chains, chains);
  for (int t = sweep.first_time; t <= sweep.last_time; ++t) {
    for (int j = 0; j < kArctan239Chains; ++j) {
      Arctan239Step(chains[j], sweep.term[t - j], sweep.sum[t - j]);
    }
  }
  std::copy(chains, chains + kArctan239Chains, sweep.chains);
}

}  // namespace zelmar
