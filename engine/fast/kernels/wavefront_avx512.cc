#include "engine/fast/kernels/wavefront.h"

#if defined(__x86_64__)
#include <immintrin.h>

// The build targets the architecture's baseline; only the sweeps below use the 512-bit
// instructions, and they run only after DetectVectorUnit has found them.
#define ZELMAR_LANE_TARGET __attribute__((target("avx512f")))
#include "engine/fast/kernels/lane_sweeps.h"
#endif

namespace zelmar {

#if defined(__x86_64__)

namespace {

// Eight doubles to a 512-bit register: sixteen chains fill two of them.
struct Avx512Lanes {
  using Vector = __m512d;
  static constexpr int kCount = 8;
  // The masked form of the whole-register permutation, every lane taken: the unmasked one leaves
  // its unused source undefined, which this compiler reports as uninitialised.
  static constexpr __mmask8 kAll = 0xff;

  ZELMAR_LANE_TARGET static Vector Broadcast(double v) { return _mm512_set1_pd(v); }
  ZELMAR_LANE_TARGET static Vector Load(const double* p) { return _mm512_load_pd(p); }
  ZELMAR_LANE_TARGET static void Store(double* p, Vector v) { _mm512_store_pd(p, v); }
  ZELMAR_LANE_TARGET static Vector Add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
  ZELMAR_LANE_TARGET static Vector Sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
  // floor(y * r) of the exact product: one fused multiply-add rounded down onto 2^52, where the
  // doubles are the whole numbers, and 2^52 taken off again (QuotientByExactProduct). Shorter
  // than a rounded product and its floor, on the remainders' chains.
  ZELMAR_LANE_TARGET static Vector Quotient(Vector y, Vector r) {
    const Vector whole = _mm512_set1_pd(0x1p52);
    const Vector biased =
        _mm512_fmadd_round_pd(y, r, whole, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    return _mm512_sub_pd(biased, whole);
  }
  ZELMAR_LANE_TARGET static Vector MulAdd(Vector a, Vector b, Vector c) {
    return _mm512_fmadd_pd(a, b, c);
  }
  ZELMAR_LANE_TARGET static Vector NegMulAdd(Vector a, Vector b, Vector c) {
    return _mm512_fnmadd_pd(a, b, c);
  }
  ZELMAR_LANE_TARGET static Vector RotateUp(Vector v) {
    const __m512i from = _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 7);  // lanes (7, 0, ..., 6)
    return _mm512_mask_permutexvar_pd(v, kAll, from, v);
  }
  ZELMAR_LANE_TARGET static Vector WithFirst(Vector v, double first) {
    return _mm512_mask_mov_pd(v, 0x01, _mm512_set1_pd(first));
  }
  ZELMAR_LANE_TARGET static double First(Vector v) { return _mm512_cvtsd_f64(v); }
};

}  // namespace

void SweepArcTan5Avx512(const ArcTan5Sweep& sweep) {
  lane_sweeps::SweepArcTan5<Avx512Lanes>(sweep);
}

void SweepArcTan239Avx512(const ArcTan239Sweep& sweep) {
  lane_sweeps::SweepArcTan239<Avx512Lanes>(sweep);
}

#endif  // elsewhere nothing: vector_unit.cc chooses other forms there

}  // namespace zelmar
