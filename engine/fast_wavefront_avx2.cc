#include "engine/fast_wavefront.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zelmar {

#if defined(__x86_64__)

VectorUnit DetectVectorUnit() {
  __builtin_cpu_init();
  const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return usable ? VectorUnit::kAvx2Fma : VectorUnit::kPortable;
}

// The build targets the architecture's baseline; only these functions use AVX2 and FMA, and they
// run only after DetectVectorUnit has found them.
#define ZELMAR_AVX2_FMA __attribute__((target("avx2,fma")))

namespace {

constexpr int kLanes = 4;  // doubles in one 256-bit register

// Every value held in a lane is an integer below 2^31, exact in double precision; see
// ReciprocalAbove for why the floor of one rounded product is the exact quotient.
ZELMAR_AVX2_FMA inline __m256d Quotient(__m256d y, __m256d reciprocal) {
  return _mm256_floor_pd(_mm256_mul_pd(y, reciprocal));
}

// y - q * d, exact: the fused multiply-add rounds once, and the true result is a small integer.
ZELMAR_AVX2_FMA inline __m256d Remainder(__m256d y, __m256d q, __m256d d) {
  return _mm256_fnmadd_pd(q, d, y);
}

// The lanes moved up by one (lane 0 takes what was in lane 3), so that chain j receives what
// chain j - 1 produced; the lowest lane is then replaced from the register below.
ZELMAR_AVX2_FMA inline __m256d RotateUp(__m256d v) {
  return _mm256_permute4x64_pd(v, 0x93);  // lanes (3, 0, 1, 2)
}
ZELMAR_AVX2_FMA inline __m256d WithLowestLane(__m256d v, __m256d lowest) {
  return _mm256_blend_pd(v, lowest, 0x1);
}
ZELMAR_AVX2_FMA inline __m256d InLowestLane(double value) {
  return _mm256_castpd128_pd256(_mm_set_sd(value));
}

ZELMAR_AVX2_FMA inline void LoadGroups(const double* values, __m256d* groups, int count) {
  for (int g = 0; g < count; ++g) groups[g] = _mm256_loadu_pd(values + kLanes * g);
}
ZELMAR_AVX2_FMA inline void StoreGroups(const __m256d* groups, double* values, int count) {
  for (int g = 0; g < count; ++g) _mm256_storeu_pd(values + kLanes * g, groups[g]);
}

// Shifts the values passed from chain to chain one chain on and feeds chain 0 `incoming`.
template <int kGroups>
ZELMAR_AVX2_FMA inline void PassOn(__m256d* rotated_out, __m256d* next_in, double incoming) {
  for (int g = kGroups - 1; g > 0; --g) {
    next_in[g] = WithLowestLane(rotated_out[g], rotated_out[g - 1]);
  }
  next_in[0] = WithLowestLane(rotated_out[0], InLowestLane(incoming));
}

}  // namespace

ZELMAR_AVX2_FMA void SweepArctan5Avx2(const Arctan5Sweep& sweep) {
  constexpr int kChains = kArctan5Chains;
  constexpr int kGroups = kChains / kLanes;
  static_assert(kChains % kLanes == 0);
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  const int t0 = sweep.first_time;

  alignas(32) double lanes[kChains];
  __m256d divisor[kGroups], reciprocal[kGroups], sign[kGroups];
  __m256d r[kGroups], u[kGroups], term_in[kGroups], sum_in[kGroups];
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].k.value();
  LoadGroups(lanes, divisor, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = ReciprocalAbove(sweep.chains[j].k.value());
  LoadGroups(lanes, reciprocal, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].subtract ? -1.0 : 1.0;
  LoadGroups(lanes, sign, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].r;
  LoadGroups(lanes, r, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].u;
  LoadGroups(lanes, u, kGroups);
  // What chain j takes first: element t0 - j as chain j - 1 left it.
  for (int j = 0; j < kChains; ++j) lanes[j] = term[t0 - j];
  LoadGroups(lanes, term_in, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sum[t0 - j];
  LoadGroups(lanes, sum_in, kGroups);

  const __m256d base = _mm256_set1_pd(kBase);
  const __m256d five_squared = _mm256_set1_pd(kFiveSquared);
  const __m256d five_squared_reciprocal = _mm256_set1_pd(ReciprocalAbove(kFiveSquared));

  for (int t = t0; t <= sweep.last_time; ++t) {
    __m256d term_out[kGroups], sum_out[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      const __m256d y = _mm256_fmadd_pd(r[g], base, term_in[g]);
      const __m256d x = Quotient(y, five_squared_reciprocal);
      r[g] = Remainder(y, x, five_squared);
      const __m256d yq = _mm256_fmadd_pd(u[g], base, x);  // the new term element
      const __m256d q = Quotient(yq, reciprocal[g]);
      u[g] = Remainder(yq, q, divisor[g]);
      term_out[g] = RotateUp(x);
      sum_out[g] = RotateUp(_mm256_fmadd_pd(q, sign[g], sum_in[g]));
    }
    // The last chain has finished element t - (kChains - 1): it leaves the wavefront.
    term[t - kChains + 1] = static_cast<std::int16_t>(_mm256_cvtsd_f64(term_out[kGroups - 1]));
    sum[t - kChains + 1] = static_cast<std::int32_t>(_mm256_cvtsd_f64(sum_out[kGroups - 1]));
    PassOn<kGroups>(term_out, term_in, term[t + 1]);
    PassOn<kGroups>(sum_out, sum_in, sum[t + 1]);
  }

  // Chain j (j >= 1) still holds element last_time + 1 - j as chain j - 1 left it.
  const int t_next = sweep.last_time + 1;
  StoreGroups(term_in, lanes, kGroups);
  for (int j = 1; j < kChains; ++j) term[t_next - j] = static_cast<std::int16_t>(lanes[j]);
  StoreGroups(sum_in, lanes, kGroups);
  for (int j = 1; j < kChains; ++j) sum[t_next - j] = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(r, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].r = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(u, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].u = static_cast<std::int32_t>(lanes[j]);
}

ZELMAR_AVX2_FMA void SweepArctan239Avx2(const Arctan239Sweep& sweep) {
  constexpr int kChains = kArctan239Chains;
  constexpr int kGroups = kChains / kLanes;
  static_assert(kChains % kLanes == 0);
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  const int t0 = sweep.first_time;

  alignas(32) double lanes[kChains];
  __m256d k[kGroups], k_reciprocal[kGroups], k2[kGroups], k2_reciprocal[kGroups];
  __m256d a[kGroups], b[kGroups], c[kGroups], d[kGroups], term_in[kGroups], sum_in[kGroups];
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].k.value();
  LoadGroups(lanes, k, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = ReciprocalAbove(sweep.chains[j].k.value());
  LoadGroups(lanes, k_reciprocal, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].k2.value();
  LoadGroups(lanes, k2, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = ReciprocalAbove(sweep.chains[j].k2.value());
  LoadGroups(lanes, k2_reciprocal, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].a;
  LoadGroups(lanes, a, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].b;
  LoadGroups(lanes, b, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].c;
  LoadGroups(lanes, c, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sweep.chains[j].d;
  LoadGroups(lanes, d, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = term[t0 - j];
  LoadGroups(lanes, term_in, kGroups);
  for (int j = 0; j < kChains; ++j) lanes[j] = sum[t0 - j];
  LoadGroups(lanes, sum_in, kGroups);

  const __m256d base = _mm256_set1_pd(kBase);
  const __m256d square = _mm256_set1_pd(k239Squared);
  const __m256d square_reciprocal = _mm256_set1_pd(ReciprocalAbove(k239Squared));

  for (int t = t0; t <= sweep.last_time; ++t) {
    __m256d term_out[kGroups], sum_out[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      __m256d y = _mm256_fmadd_pd(a[g], base, term_in[g]);
      const __m256d x1 = Quotient(y, square_reciprocal);
      a[g] = Remainder(y, x1, square);
      y = _mm256_fmadd_pd(b[g], base, x1);
      const __m256d q = Quotient(y, k_reciprocal[g]);
      b[g] = Remainder(y, q, k[g]);
      y = _mm256_fmadd_pd(c[g], base, x1);
      const __m256d x2 = Quotient(y, square_reciprocal);
      c[g] = Remainder(y, x2, square);
      y = _mm256_fmadd_pd(d[g], base, x2);
      const __m256d q2 = Quotient(y, k2_reciprocal[g]);
      d[g] = Remainder(y, q2, k2[g]);
      term_out[g] = RotateUp(x2);
      sum_out[g] = RotateUp(_mm256_sub_pd(_mm256_add_pd(sum_in[g], q), q2));
    }
    term[t - kChains + 1] = static_cast<std::int16_t>(_mm256_cvtsd_f64(term_out[kGroups - 1]));
    sum[t - kChains + 1] = static_cast<std::int32_t>(_mm256_cvtsd_f64(sum_out[kGroups - 1]));
    PassOn<kGroups>(term_out, term_in, term[t + 1]);
    PassOn<kGroups>(sum_out, sum_in, sum[t + 1]);
  }

  const int t_next = sweep.last_time + 1;
  StoreGroups(term_in, lanes, kGroups);
  for (int j = 1; j < kChains; ++j) term[t_next - j] = static_cast<std::int16_t>(lanes[j]);
  StoreGroups(sum_in, lanes, kGroups);
  for (int j = 1; j < kChains; ++j) sum[t_next - j] = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(a, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].a = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(b, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].b = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(c, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].c = static_cast<std::int32_t>(lanes[j]);
  StoreGroups(d, lanes, kGroups);
  for (int j = 0; j < kChains; ++j) sweep.chains[j].d = static_cast<std::int32_t>(lanes[j]);
}

#else  // no vector code for this architecture

VectorUnit DetectVectorUnit() { return VectorUnit::kPortable; }
void SweepArctan5Avx2(const Arctan5Sweep& sweep) { SweepArctan5Portable(sweep); }
void SweepArctan239Avx2(const Arctan239Sweep& sweep) { SweepArctan239Portable(sweep); }

#endif

}  // namespace zelmar
