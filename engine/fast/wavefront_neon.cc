#include "engine/fast/wavefront.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace zelmar {

#if defined(__aarch64__)

// The vector unit of every 64-bit ARM processor: no attribute and no detection, the build's
// baseline has it.
//
// The exact division holds here as in the AVX2 form. ReciprocalAbove's argument asks for
// products and fused multiply-adds of binary64 values, each rounded once to the nearest double,
// and a floor. The two-lane double instructions (FMUL, FMLA, FMLS, FRINTM) are exactly that:
// they round as the FPCR says, to nearest unless a program changes it, FMLA and FMLS round
// a + b * c and a - b * c once, FRINTM is exact, and flushing subnormals to zero (FPCR.FZ, off
// unless asked for) could touch no value here, the least non-zero one being a reciprocal above
// 1 / kLargestWideDivisor. The dividends are those of the other forms, below 10000 times the
// divisor and so within kLargestWideDividend.

namespace {

constexpr int kLanes = 2;  // doubles in one 128-bit register

// The sweep runs its chains a group at a time, as the portable form does: sixteen chains in
// registers at once would need more registers than the 32 there are. A later group finds in the
// arrays what the group before it left, as a later chain would. Within a group, chain j lives in
// register j % kRegisters, lane j / kRegisters: it takes its input from the same lane of the
// register before, as it stood one time earlier; only register 0 takes lane 0 of the last
// register into its lane 1, the group's new element into lane 0.
template <int kRegisters>
struct ChainLayout {
  static constexpr int kChains = kRegisters * kLanes;
};

// Two registers a group in phase 1 (seven values a register stay in registers: four remainders,
// the term's remainder, the element and the sum passing on), four in phase 3 (five values a
// register). Enough independent remainder chains to cover the latency of a long-division step;
// not yet timed on real hardware.
constexpr int kArcTan5Registers = 2;
constexpr int kArcTan239Registers = 4;
static_assert(kArcTan5Chains % ChainLayout<kArcTan5Registers>::kChains == 0);
static_assert(kArcTan239Chains % ChainLayout<kArcTan239Registers>::kChains == 0);

// Every value held in a lane is an integer below 2^51, exact in double precision; see
// ReciprocalAbove and the note above for why the floor of one rounded product is the quotient.
inline float64x2_t Quotient(float64x2_t y, float64x2_t reciprocal) {
  return vrndmq_f64(vmulq_f64(y, reciprocal));
}

// One long-division step in each lane: the quotient of remainder * 10000 + element, and the
// remainder y - q * d kept. Both fused operations are exact: each rounds once, and the true
// result is an integer below 2^51.
inline float64x2_t LongDivisionStep(float64x2_t& remainder, float64x2_t element, float64x2_t base,
                                    float64x2_t divisor, float64x2_t reciprocal) {
  const float64x2_t y = vfmaq_f64(element, remainder, base);
  const float64x2_t q = Quotient(y, reciprocal);
  remainder = vfmsq_f64(y, q, divisor);
  return q;
}

// The chains' next inputs from their outputs at this time: each register from the one before,
// register 0 from the last one, its lane 0 moved up, with `incoming` for chain 0. Returns what
// the last chain of the group has finished, which leaves the wavefront.
template <int kRegisters>
inline double PassOn(const float64x2_t* out, float64x2_t* next_in, double incoming) {
  const float64x2_t last = out[kRegisters - 1];
#pragma GCC unroll 8
  for (int g = kRegisters - 1; g > 0; --g) next_in[g] = out[g - 1];
  next_in[0] = vcombine_f64(vdup_n_f64(incoming), vget_low_f64(last));
  return vgetq_lane_f64(last, 1);
}

// Per-chain values into the registers and back: register g holds chain g in lane 0 and chain
// kRegisters + g in lane 1.
template <int kRegisters, class Value>
inline void Load(float64x2_t* registers, Value value_of_chain) {
#pragma GCC unroll 8
  for (int g = 0; g < kRegisters; ++g) {
    registers[g] =
        vcombine_f64(vdup_n_f64(value_of_chain(g)), vdup_n_f64(value_of_chain(kRegisters + g)));
  }
}
template <int kRegisters, class Store>
inline void Unload(const float64x2_t* registers, Store store_for_chain) {
#pragma GCC unroll 8
  for (int g = 0; g < kRegisters; ++g) {
    store_for_chain(g, vgetq_lane_f64(registers[g], 0));
    store_for_chain(kRegisters + g, vgetq_lane_f64(registers[g], 1));
  }
}

// A group of chains, chains[0] to chains[kChains - 1], swept over the times first_time to
// last_time of the group: chain j takes element t - j at group time t.
struct Group {
  std::int16_t* term;
  std::int32_t* sum;
  int first_time;
  int last_time;
};

// What passes from chain to chain in a group: the term element and the sum element that each
// chain takes next, as the chain before it left them.
template <int kRegisters>
class InFlight {
 public:
  static constexpr int kChains = ChainLayout<kRegisters>::kChains;
  float64x2_t term[kRegisters];
  float64x2_t sum[kRegisters];

  // What chain j takes first: element first_time - j as chain j - 1 (or the group before) left
  // it.
  explicit InFlight(const Group& group) : term_array_(group.term), sum_array_(group.sum) {
    const int t0 = group.first_time;
    Load<kRegisters>(term, [&](int j) { return static_cast<double>(term_array_[t0 - j]); });
    Load<kRegisters>(sum, [&](int j) { return static_cast<double>(sum_array_[t0 - j]); });
  }

  // After time t, whose term elements the chains gave out in term_out: the next inputs, and the
  // element t - (kChains - 1) that the last chain has finished back in the arrays.
  void PassOnAfter(int t, const float64x2_t* term_out) {
    const double term_done = PassOn<kRegisters>(term_out, term, term_array_[t + 1]);
    const double sum_done = PassOn<kRegisters>(sum, sum, sum_array_[t + 1]);
    term_array_[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum_array_[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  // Chain j (j >= 1) still holds element last_time + 1 - j as chain j - 1 left it.
  void Leave(int last_time) const {
    Unload<kRegisters>(term, [&](int j, double v) {
      if (j > 0) term_array_[last_time + 1 - j] = static_cast<std::int16_t>(v);
    });
    Unload<kRegisters>(sum, [&](int j, double v) {
      if (j > 0) sum_array_[last_time + 1 - j] = static_cast<std::int32_t>(v);
    });
  }

 private:
  std::int16_t* term_array_;
  std::int32_t* sum_array_;
};

constexpr int kHalfPasses = kArcTan5HalfPassesPerChain;

template <int kRegisters>
struct ArcTan5Constants {
  float64x2_t base, term_divisor, term_reciprocal;
  float64x2_t divisor[kHalfPasses][kRegisters], reciprocal[kHalfPasses][kRegisters];
};

// One element of two chains of phase 1, as ArcTan5Step: the four quotients of the element as
// the chain before left it, taken off and onto the sum in pairs, and the element divided by 25^4.
template <int kRegisters>
inline float64x2_t ArcTan5Lanes(const ArcTan5Constants<kRegisters>& c, int g, float64x2_t element,
                                float64x2_t& term_remainder,
                                float64x2_t (&remainder)[kHalfPasses][kRegisters],
                                float64x2_t& sum) {
  float64x2_t q[kHalfPasses];
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    q[h] = LongDivisionStep(remainder[h][g], element, c.base, c.divisor[h][g], c.reciprocal[h][g]);
  }
  static_assert(kHalfPasses == 4);
  sum = vaddq_f64(sum, vsubq_f64(vaddq_f64(q[1], q[3]), vaddq_f64(q[0], q[2])));
  return LongDivisionStep(term_remainder, element, c.base, c.term_divisor, c.term_reciprocal);
}

template <int kRegisters>
void SweepArcTan5Group(const Group& group, ArcTan5Chain* chains) {
  ArcTan5Constants<kRegisters> c;
  c.base = vdupq_n_f64(kBase);
  c.term_divisor = vdupq_n_f64(static_cast<double>(kArcTan5ChainTermDivisor));
  c.term_reciprocal = vdupq_n_f64(ReciprocalAbove(kArcTan5ChainTermDivisor));
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    Load<kRegisters>(c.divisor[h],
                     [&](int j) { return static_cast<double>(chains[j].divisor[h].value()); });
    Load<kRegisters>(c.reciprocal[h], [&](int j) { return chains[j].reciprocal[h]; });
  }

  float64x2_t term_remainder[kRegisters], remainder[kHalfPasses][kRegisters];
  Load<kRegisters>(term_remainder,
                   [&](int j) { return static_cast<double>(chains[j].term_remainder); });
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    Load<kRegisters>(remainder[h],
                     [&](int j) { return static_cast<double>(chains[j].remainder[h]); });
  }
  InFlight<kRegisters> in(group);

  for (int t = group.first_time, last = group.last_time; t <= last; ++t) {
    float64x2_t term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] = ArcTan5Lanes(c, g, in.term[g], term_remainder[g], remainder, in.sum[g]);
    }
    in.PassOnAfter(t, term_out);
  }

  in.Leave(group.last_time);
  Unload<kRegisters>(term_remainder, [&](int j, double v) {
    chains[j].term_remainder = static_cast<std::int64_t>(v);
  });
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    Unload<kRegisters>(remainder[h], [&](int j, double v) {
      chains[j].remainder[h] = static_cast<std::int64_t>(v);
    });
  }
}

template <int kRegisters>
struct ArcTan239Constants {
  float64x2_t base, fourth, fourth_reciprocal;
  float64x2_t first[kRegisters], first_reciprocal[kRegisters];
  float64x2_t second[kRegisters], second_reciprocal[kRegisters];
};

// One element of two calls of phase 3, as ArcTan239Step: the first quotient by 57121 k and the
// new element by 57121^2 from the element as the call before left it, the second quotient from
// the new element.
template <int kRegisters>
inline float64x2_t ArcTan239Lanes(const ArcTan239Constants<kRegisters>& m, int g,
                                  float64x2_t element, float64x2_t& a, float64x2_t& b,
                                  float64x2_t& d, float64x2_t& sum) {
  const float64x2_t q = LongDivisionStep(b, element, m.base, m.first[g], m.first_reciprocal[g]);
  const float64x2_t x2 = LongDivisionStep(a, element, m.base, m.fourth, m.fourth_reciprocal);
  const float64x2_t q2 = LongDivisionStep(d, x2, m.base, m.second[g], m.second_reciprocal[g]);
  sum = vaddq_f64(sum, vsubq_f64(q, q2));
  return x2;
}

template <int kRegisters>
void SweepArcTan239Group(const Group& group, ArcTan239Chain* chains) {
  ArcTan239Constants<kRegisters> m;
  m.base = vdupq_n_f64(kBase);
  m.fourth = vdupq_n_f64(static_cast<double>(k239Fourth));
  m.fourth_reciprocal = vdupq_n_f64(ReciprocalAbove(k239Fourth));
  auto first_of = [&](int j) { return chains[j].first.value(); };
  auto second_of = [&](int j) { return std::int64_t{chains[j].second.value()}; };
  Load<kRegisters>(m.first, [&](int j) { return static_cast<double>(first_of(j)); });
  Load<kRegisters>(m.first_reciprocal, [&](int j) { return chains[j].first_reciprocal; });
  Load<kRegisters>(m.second, [&](int j) { return static_cast<double>(second_of(j)); });
  Load<kRegisters>(m.second_reciprocal, [&](int j) { return chains[j].second_reciprocal; });

  float64x2_t a[kRegisters], b[kRegisters], d[kRegisters];
  Load<kRegisters>(a, [&](int j) { return static_cast<double>(chains[j].a); });
  Load<kRegisters>(b, [&](int j) { return static_cast<double>(chains[j].b); });
  Load<kRegisters>(d, [&](int j) { return static_cast<double>(chains[j].d); });
  InFlight<kRegisters> in(group);

  for (int t = group.first_time, last = group.last_time; t <= last; ++t) {
    float64x2_t term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] = ArcTan239Lanes(m, g, in.term[g], a[g], b[g], d[g], in.sum[g]);
    }
    in.PassOnAfter(t, term_out);
  }

  in.Leave(group.last_time);
  Unload<kRegisters>(a, [&](int j, double v) { chains[j].a = static_cast<std::int64_t>(v); });
  Unload<kRegisters>(b, [&](int j, double v) { chains[j].b = static_cast<std::int64_t>(v); });
  Unload<kRegisters>(d, [&](int j, double v) { chains[j].d = static_cast<std::int32_t>(v); });
}

// The sweep's chains group by group. Group chain i is sweep chain first + i, which takes element
// t - first - i at sweep time t: group time t - first. On entry to a group its chains stand where
// the sweep's chains stand on entry, and the chain before its first has already taken every
// element the group will take.
template <class Chain, void (*SweepGroup)(const Group&, Chain*)>
void SweepByGroups(std::int16_t* term, std::int32_t* sum, int first_time, int last_time,
                   Chain* chains, int chain_count, int chains_per_group) {
  for (int first = 0; first < chain_count; first += chains_per_group) {
    SweepGroup(Group{term, sum, first_time - first, last_time - first}, chains + first);
  }
}

}  // namespace

void SweepArcTan5Neon(const ArcTan5Sweep& sweep) {
  SweepByGroups<ArcTan5Chain, SweepArcTan5Group<kArcTan5Registers>>(
      sweep.term, sweep.sum, sweep.first_time, sweep.last_time, sweep.chains, kArcTan5Chains,
      ChainLayout<kArcTan5Registers>::kChains);
}

void SweepArcTan239Neon(const ArcTan239Sweep& sweep) {
  SweepByGroups<ArcTan239Chain, SweepArcTan239Group<kArcTan239Registers>>(
      sweep.term, sweep.sum, sweep.first_time, sweep.last_time, sweep.chains, kArcTan239Chains,
      ChainLayout<kArcTan239Registers>::kChains);
}

#endif  // elsewhere nothing: vector_unit.cc chooses another form there

}  // namespace zelmar
