#include "engine/fast/wavefront.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zelmar {

#if defined(__x86_64__)

// The build targets the architecture's baseline; only these functions use AVX2 and FMA, and they
// run only after DetectVectorUnit has found them.
#define ZELMAR_AVX2_FMA __attribute__((target("avx2,fma")))

namespace {

constexpr int kLanes = 4;  // doubles in one 256-bit register

// Chain j lives in register j % kRegisters, lane j / kRegisters. So chain j takes its input
// from the same lane of the register before, as it stood one time earlier, with no shuffle; only
// register 0 takes the lanes of the last register moved up by one, the new element in lane 0.
template <int kRegisters>
struct ChainLayout {
  static constexpr int kChains = kRegisters * kLanes;
  static constexpr int Slot(int chain) { return chain % kRegisters * kLanes + chain / kRegisters; }
};

// Every value held in a lane is an integer below 2^51, exact in double precision; see
// ReciprocalAbove for why the floor of one rounded product is the exact quotient.
ZELMAR_AVX2_FMA inline __m256d Quotient(__m256d y, __m256d reciprocal) {
  return _mm256_floor_pd(_mm256_mul_pd(y, reciprocal));
}

// One long-division step in each lane: the quotient of remainder * 10000 + element, and the
// remainder y - q * d kept. Both fused multiply-adds are exact: each rounds once, and the true
// result is an integer below 2^51.
ZELMAR_AVX2_FMA inline __m256d LongDivisionStep(__m256d& remainder, __m256d element, __m256d base,
                                                __m256d divisor, __m256d reciprocal) {
  const __m256d y = _mm256_fmadd_pd(remainder, base, element);
  const __m256d q = Quotient(y, reciprocal);
  remainder = _mm256_fnmadd_pd(q, divisor, y);
  return q;
}

// The lanes moved up by one (lane 0 takes what was in lane 3).
ZELMAR_AVX2_FMA inline __m256d RotateUp(__m256d v) {
  return _mm256_permute4x64_pd(v, 0x93);  // lanes (3, 0, 1, 2)
}

// The chains' next inputs from their outputs at this time: each register from the one before,
// register 0 from the last one moved up a lane with `incoming` for chain 0. Returns what the last
// chain has finished, which leaves the wavefront.
template <int kRegisters>
ZELMAR_AVX2_FMA inline double PassOn(const __m256d* out, __m256d* next_in, double incoming) {
  const __m256d moved = RotateUp(out[kRegisters - 1]);
#pragma GCC unroll 8
  for (int g = kRegisters - 1; g > 0; --g) next_in[g] = out[g - 1];
  next_in[0] = _mm256_blend_pd(moved, _mm256_castpd128_pd256(_mm_set_sd(incoming)), 0x1);
  return _mm256_cvtsd_f64(moved);
}

// Per-chain values into the registers and back, through a buffer in register order.
template <int kRegisters, class Value>
ZELMAR_AVX2_FMA inline void Load(__m256d* registers, Value value_of_chain) {
  using Layout = ChainLayout<kRegisters>;
  alignas(32) double slots[Layout::kChains];
  for (int j = 0; j < Layout::kChains; ++j) slots[Layout::Slot(j)] = value_of_chain(j);
  for (int g = 0; g < kRegisters; ++g) registers[g] = _mm256_load_pd(slots + kLanes * g);
}
template <int kRegisters, class Store>
ZELMAR_AVX2_FMA inline void Unload(const __m256d* registers, Store store_for_chain) {
  using Layout = ChainLayout<kRegisters>;
  alignas(32) double slots[Layout::kChains];
  for (int g = 0; g < kRegisters; ++g) _mm256_store_pd(slots + kLanes * g, registers[g]);
  for (int j = 0; j < Layout::kChains; ++j) store_for_chain(j, slots[Layout::Slot(j)]);
}

// There are not registers enough for the remainders, the values passing from chain to chain and
// the constants too. Hiding where the constants lie makes the compiler take them from memory at
// each use, as operands that cost no register, instead of keeping them in registers and moving a
// remainder to memory and back, which would lengthen its chain.
template <class Constants>
inline const Constants* FromMemoryEachTime(const Constants* constants) {
  __asm__("" : "+r"(constants));
  return constants;
}

constexpr int kHalfPasses = kArcTan5HalfPassesPerChain;

template <int kRegisters>
struct ArcTan5Constants {
  __m256d base, term_divisor, term_reciprocal;
  __m256d divisor[kHalfPasses][kRegisters], reciprocal[kHalfPasses][kRegisters];
};

// One element of four chains of phase 1, as ArcTan5Step: the four quotients of the element as
// the chain before left it, taken off and onto the sum in pairs, and the element divided by 25^4.
template <int kRegisters>
ZELMAR_AVX2_FMA inline __m256d ArcTan5Lanes(const ArcTan5Constants<kRegisters>& c, int g,
                                            __m256d element, __m256d& term_remainder,
                                            __m256d* remainder, __m256d& sum) {
  __m256d q[kHalfPasses];
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    q[h] = LongDivisionStep(remainder[h], element, c.base, c.divisor[h][g], c.reciprocal[h][g]);
  }
  static_assert(kHalfPasses == 4);
  const __m256d change = _mm256_sub_pd(_mm256_add_pd(q[1], q[3]), _mm256_add_pd(q[0], q[2]));
  sum = _mm256_add_pd(sum, change);
  return LongDivisionStep(term_remainder, element, c.base, c.term_divisor, c.term_reciprocal);
}

}  // namespace

ZELMAR_AVX2_FMA void SweepArcTan5Avx2(const ArcTan5Sweep& sweep) {
  constexpr int kRegisters = kArcTan5Chains / kLanes;
  static_assert(kArcTan5Chains % kLanes == 0);
  constexpr int kChains = kArcTan5Chains;
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  ArcTan5Chain* const chains = sweep.chains;
  const int t0 = sweep.first_time;
  const int t1 = sweep.last_time;

  ArcTan5Constants<kRegisters> constants;
  constants.base = _mm256_set1_pd(kBase);
  constants.term_divisor = _mm256_set1_pd(static_cast<double>(kArcTan5ChainTermDivisor));
  constants.term_reciprocal = _mm256_set1_pd(ReciprocalAbove(kArcTan5ChainTermDivisor));
  for (int h = 0; h < kHalfPasses; ++h) {
    Load<kRegisters>(constants.divisor[h],
                     [&](int j) { return static_cast<double>(chains[j].divisor[h].value()); });
    Load<kRegisters>(constants.reciprocal[h], [&](int j) { return chains[j].reciprocal[h]; });
  }

  __m256d term_remainder[kRegisters], remainder[kRegisters][kHalfPasses];
  __m256d term_in[kRegisters], sum_in[kRegisters];
  Load<kRegisters>(term_remainder,
                   [&](int j) { return static_cast<double>(chains[j].term_remainder); });
  for (int h = 0; h < kHalfPasses; ++h) {
    __m256d loaded[kRegisters];
    Load<kRegisters>(loaded, [&](int j) { return static_cast<double>(chains[j].remainder[h]); });
    for (int g = 0; g < kRegisters; ++g) remainder[g][h] = loaded[g];
  }
  // What chain j takes first: element t0 - j as chain j - 1 left it.
  Load<kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan5Constants<kRegisters>* const c = FromMemoryEachTime(&constants);
    __m256d term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] = ArcTan5Lanes(*c, g, term_in[g], term_remainder[g], remainder[g], sum_in[g]);
    }
    // The last chain has finished element t - (kChains - 1).
    const double term_done = PassOn<kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<kRegisters>(sum_in, sum_in, sum[t + 1]);
    term[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  // Chain j (j >= 1) still holds element t1 + 1 - j as chain j - 1 left it.
  Unload<kRegisters>(term_in, [&](int j, double v) {
    if (j > 0) term[t1 + 1 - j] = static_cast<std::int16_t>(v);
  });
  Unload<kRegisters>(sum_in, [&](int j, double v) {
    if (j > 0) sum[t1 + 1 - j] = static_cast<std::int32_t>(v);
  });
  Unload<kRegisters>(term_remainder, [&](int j, double v) {
    chains[j].term_remainder = static_cast<std::int64_t>(v);
  });
  for (int h = 0; h < kHalfPasses; ++h) {
    __m256d stored[kRegisters];
    for (int g = 0; g < kRegisters; ++g) stored[g] = remainder[g][h];
    Unload<kRegisters>(
        stored, [&](int j, double v) { chains[j].remainder[h] = static_cast<std::int64_t>(v); });
  }
}

namespace {

template <int kRegisters>
struct ArcTan239Constants {
  __m256d base, fourth, fourth_reciprocal;
  __m256d first[kRegisters], first_reciprocal[kRegisters];
  __m256d second[kRegisters], second_reciprocal[kRegisters];
};

// One element of four calls of phase 3, as ArcTan239Step: the first quotient by 57121 k and the
// new element by 57121^2 from the element as the call before left it, the second quotient from
// the new element.
template <int kRegisters>
ZELMAR_AVX2_FMA inline __m256d ArcTan239Lanes(const ArcTan239Constants<kRegisters>& m, int g,
                                              __m256d element, __m256d& a, __m256d& b, __m256d& d,
                                              __m256d& sum) {
  const __m256d q = LongDivisionStep(b, element, m.base, m.first[g], m.first_reciprocal[g]);
  const __m256d x2 = LongDivisionStep(a, element, m.base, m.fourth, m.fourth_reciprocal);
  const __m256d q2 = LongDivisionStep(d, x2, m.base, m.second[g], m.second_reciprocal[g]);
  sum = _mm256_add_pd(sum, _mm256_sub_pd(q, q2));
  return x2;
}

}  // namespace

ZELMAR_AVX2_FMA void SweepArcTan239Avx2(const ArcTan239Sweep& sweep) {
  constexpr int kRegisters = kArcTan239Chains / kLanes;
  static_assert(kArcTan239Chains % kLanes == 0);
  constexpr int kChains = kArcTan239Chains;
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  ArcTan239Chain* const chains = sweep.chains;
  const int t0 = sweep.first_time;
  const int t1 = sweep.last_time;

  ArcTan239Constants<kRegisters> constants;
  constants.base = _mm256_set1_pd(kBase);
  constants.fourth = _mm256_set1_pd(static_cast<double>(k239Fourth));
  constants.fourth_reciprocal = _mm256_set1_pd(ReciprocalAbove(k239Fourth));
  auto first_of = [&](int j) { return chains[j].first.value(); };
  auto second_of = [&](int j) { return std::int64_t{chains[j].second.value()}; };
  Load<kRegisters>(constants.first, [&](int j) { return static_cast<double>(first_of(j)); });
  Load<kRegisters>(constants.first_reciprocal, [&](int j) { return chains[j].first_reciprocal; });
  Load<kRegisters>(constants.second, [&](int j) { return static_cast<double>(second_of(j)); });
  Load<kRegisters>(constants.second_reciprocal, [&](int j) { return chains[j].second_reciprocal; });

  __m256d a[kRegisters], b[kRegisters], d[kRegisters];
  __m256d term_in[kRegisters], sum_in[kRegisters];
  Load<kRegisters>(a, [&](int j) { return static_cast<double>(chains[j].a); });
  Load<kRegisters>(b, [&](int j) { return static_cast<double>(chains[j].b); });
  Load<kRegisters>(d, [&](int j) { return static_cast<double>(chains[j].d); });
  Load<kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan239Constants<kRegisters>* const m = FromMemoryEachTime(&constants);
    __m256d term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] = ArcTan239Lanes(*m, g, term_in[g], a[g], b[g], d[g], sum_in[g]);
    }
    const double term_done = PassOn<kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<kRegisters>(sum_in, sum_in, sum[t + 1]);
    term[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  Unload<kRegisters>(term_in, [&](int j, double v) {
    if (j > 0) term[t1 + 1 - j] = static_cast<std::int16_t>(v);
  });
  Unload<kRegisters>(sum_in, [&](int j, double v) {
    if (j > 0) sum[t1 + 1 - j] = static_cast<std::int32_t>(v);
  });
  Unload<kRegisters>(a, [&](int j, double v) { chains[j].a = static_cast<std::int64_t>(v); });
  Unload<kRegisters>(b, [&](int j, double v) { chains[j].b = static_cast<std::int64_t>(v); });
  Unload<kRegisters>(d, [&](int j, double v) { chains[j].d = static_cast<std::int32_t>(v); });
}

#endif  // elsewhere nothing: vector_unit.cc chooses the portable forms there

}  // namespace zelmar
