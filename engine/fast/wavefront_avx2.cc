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

// Every value held in a lane is an integer below 2^31, exact in double precision; see
// ReciprocalAbove for why the floor of one rounded product is the exact quotient.
ZELMAR_AVX2_FMA inline __m256d Quotient(__m256d y, __m256d reciprocal) {
  return _mm256_floor_pd(_mm256_mul_pd(y, reciprocal));
}

// y - q * d, exact: the fused multiply-add rounds once, and the true result is a small integer.
ZELMAR_AVX2_FMA inline __m256d Remainder(__m256d y, __m256d q, __m256d d) {
  return _mm256_fnmadd_pd(q, d, y);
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

template <int kRegisters>
struct ArcTan5Constants {
  __m256d base, base_over_25, five_squared, five_squared_reciprocal;
  __m256d divisor[kRegisters], reciprocal[kRegisters];
  __m256d sign[kRegisters];  ///< -0.0 where the quotient is taken off the sum, +0.0 where added
};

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
  constants.base_over_25 = _mm256_set1_pd(kBaseOverFiveSquared);
  constants.five_squared = _mm256_set1_pd(kFiveSquared);
  constants.five_squared_reciprocal = _mm256_set1_pd(ReciprocalAbove(kFiveSquared));
  Load<kRegisters>(constants.divisor,
                   [&](int j) { return static_cast<double>(chains[j].k.value()); });
  Load<kRegisters>(constants.reciprocal,
                   [&](int j) { return ReciprocalAbove(chains[j].k.value()); });
  Load<kRegisters>(constants.sign, [&](int j) { return chains[j].subtract ? -0.0 : 0.0; });

  __m256d r[kRegisters], u[kRegisters], term_in[kRegisters], sum_in[kRegisters];
  Load<kRegisters>(r, [&](int j) { return static_cast<double>(chains[j].r); });
  Load<kRegisters>(u, [&](int j) { return static_cast<double>(chains[j].u); });
  // What chain j takes first: element t0 - j as chain j - 1 left it.
  Load<kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan5Constants<kRegisters>* const c = FromMemoryEachTime(&constants);
    __m256d term_out[kRegisters], sum_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      // As ArcTan5Step: x = r * 400 + element / 25, and the element's own remainder carries on.
      const __m256d element_quotient = Quotient(term_in[g], c->five_squared_reciprocal);
      const __m256d x = _mm256_fmadd_pd(r[g], c->base_over_25, element_quotient);
      r[g] = Remainder(term_in[g], element_quotient, c->five_squared);
      const __m256d y = _mm256_fmadd_pd(u[g], c->base, x);  // with the new term element x
      const __m256d q = Quotient(y, c->reciprocal[g]);
      u[g] = Remainder(y, q, c->divisor[g]);
      term_out[g] = x;
      // q or -q, by its sign bit: an exact addition either way.
      sum_out[g] = _mm256_add_pd(sum_in[g], _mm256_xor_pd(q, c->sign[g]));
    }
    // The last chain has finished element t - (kChains - 1).
    const double term_done = PassOn<kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<kRegisters>(sum_out, sum_in, sum[t + 1]);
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
  Unload<kRegisters>(r, [&](int j, double v) { chains[j].r = static_cast<std::int32_t>(v); });
  Unload<kRegisters>(u, [&](int j, double v) { chains[j].u = static_cast<std::int32_t>(v); });
}

namespace {

template <int kRegisters>
struct ArcTan239Constants {
  __m256d base, square, square_reciprocal;
  __m256d k[kRegisters], k_reciprocal[kRegisters], k2[kRegisters], k2_reciprocal[kRegisters];
};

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
  constants.square = _mm256_set1_pd(k239Squared);
  constants.square_reciprocal = _mm256_set1_pd(ReciprocalAbove(k239Squared));
  auto k_of = [&](int j) { return chains[j].k.value(); };
  auto k2_of = [&](int j) { return chains[j].k2.value(); };
  Load<kRegisters>(constants.k, [&](int j) { return static_cast<double>(k_of(j)); });
  Load<kRegisters>(constants.k_reciprocal, [&](int j) { return ReciprocalAbove(k_of(j)); });
  Load<kRegisters>(constants.k2, [&](int j) { return static_cast<double>(k2_of(j)); });
  Load<kRegisters>(constants.k2_reciprocal, [&](int j) { return ReciprocalAbove(k2_of(j)); });

  __m256d a[kRegisters], b[kRegisters], c[kRegisters], d[kRegisters];
  __m256d term_in[kRegisters], sum_in[kRegisters];
  Load<kRegisters>(a, [&](int j) { return static_cast<double>(chains[j].a); });
  Load<kRegisters>(b, [&](int j) { return static_cast<double>(chains[j].b); });
  Load<kRegisters>(c, [&](int j) { return static_cast<double>(chains[j].c); });
  Load<kRegisters>(d, [&](int j) { return static_cast<double>(chains[j].d); });
  Load<kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan239Constants<kRegisters>* const m = FromMemoryEachTime(&constants);
    __m256d term_out[kRegisters], sum_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      __m256d y = _mm256_fmadd_pd(a[g], m->base, term_in[g]);
      const __m256d x1 = Quotient(y, m->square_reciprocal);
      a[g] = Remainder(y, x1, m->square);
      y = _mm256_fmadd_pd(c[g], m->base, x1);
      const __m256d x2 = Quotient(y, m->square_reciprocal);
      c[g] = Remainder(y, x2, m->square);
      y = _mm256_fmadd_pd(b[g], m->base, x1);
      const __m256d q = Quotient(y, m->k_reciprocal[g]);
      b[g] = Remainder(y, q, m->k[g]);
      y = _mm256_fmadd_pd(d[g], m->base, x2);
      const __m256d q2 = Quotient(y, m->k2_reciprocal[g]);
      d[g] = Remainder(y, q2, m->k2[g]);
      term_out[g] = x2;
      sum_out[g] = _mm256_sub_pd(_mm256_add_pd(sum_in[g], q), q2);
    }
    const double term_done = PassOn<kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<kRegisters>(sum_out, sum_in, sum[t + 1]);
    term[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  Unload<kRegisters>(term_in, [&](int j, double v) {
    if (j > 0) term[t1 + 1 - j] = static_cast<std::int16_t>(v);
  });
  Unload<kRegisters>(sum_in, [&](int j, double v) {
    if (j > 0) sum[t1 + 1 - j] = static_cast<std::int32_t>(v);
  });
  Unload<kRegisters>(a, [&](int j, double v) { chains[j].a = static_cast<std::int32_t>(v); });
  Unload<kRegisters>(b, [&](int j, double v) { chains[j].b = static_cast<std::int32_t>(v); });
  Unload<kRegisters>(c, [&](int j, double v) { chains[j].c = static_cast<std::int32_t>(v); });
  Unload<kRegisters>(d, [&](int j, double v) { chains[j].d = static_cast<std::int32_t>(v); });
}

#endif  // elsewhere nothing: vector_unit.cc chooses the portable forms there

}  // namespace zelmar
