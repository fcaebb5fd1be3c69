#pragma once

// The sweeps of phases 1 and 3 written once for any width of double-precision vector, given as
// a class of lane operations:
//
//   struct Lanes {
//     using Vector = ...;                  // kCount doubles
//     static constexpr int kCount = ...;
//     static Vector Broadcast(double);
//     static Vector Load(const double*);   // kCount doubles, aligned to kAlignment
//     static void Store(double*, Vector);
//     static Vector Add(Vector, Vector), Sub(Vector, Vector);
//     static Vector Quotient(Vector y, Vector r);  // floor(y * r), as exact_division.h proves
//     static Vector MulAdd(Vector a, Vector b, Vector c);     // a * b + c, rounded once
//     static Vector NegMulAdd(Vector a, Vector b, Vector c);  // c - a * b, rounded once
//     static Vector RotateUp(Vector);      // lane i + 1 takes lane i, lane 0 the last lane
//     static Vector WithFirst(Vector, double);  // lane 0 replaced
//     static double First(Vector);         // lane 0
//   };
//
// The file that instantiates these templates defines ZELMAR_LANE_TARGET first: the target
// attribute of its vector instructions, so that only its instantiations use them, or nothing for
// lanes in plain C++. Every function here is a template on Lanes, so no instantiation for one
// target is ever shared with code built for another.

#include <cstdint>

#include "engine/fast/kernels/element_steps.h"
#include "engine/fast/kernels/wavefront.h"

#ifndef ZELMAR_LANE_TARGET
#error "define ZELMAR_LANE_TARGET before including lane_sweeps.h"
#endif

namespace zelmar::lane_sweeps {

/// Per-chain values go into the registers and out again through buffers aligned to this.
inline constexpr int kAlignment = 64;

// Chain j lives in register j % kRegisters, lane j / kRegisters. So chain j takes its input from
// the same lane of the register before, as it stood one time earlier, with no shuffle; only
// register 0 takes the lanes of the last register moved up by one, the new element in lane 0.
template <class Lanes, int kRegisters>
struct ChainLayout {
  static constexpr int kChains = kRegisters * Lanes::kCount;
  static constexpr int Slot(int chain) {
    return chain % kRegisters * Lanes::kCount + chain / kRegisters;
  }
};

// One long-division step in each lane: the quotient of remainder * 10000 + element, and the
// remainder y - q * d kept. Every value held in a lane is an integer below 2^51, exact in double
// precision; the lanes' Quotient is one of the double forms of exact_division.h, each proven to
// give the exact quotient. Both fused multiply-adds are exact: each rounds once, and the true
// result is an integer below 2^51.
template <class Lanes>
ZELMAR_LANE_TARGET inline typename Lanes::Vector LongDivisionStep(
    typename Lanes::Vector& remainder, typename Lanes::Vector element, typename Lanes::Vector base,
    typename Lanes::Vector divisor, typename Lanes::Vector reciprocal) {
  const typename Lanes::Vector y = Lanes::MulAdd(remainder, base, element);
  const typename Lanes::Vector q = Lanes::Quotient(y, reciprocal);
  remainder = Lanes::NegMulAdd(q, divisor, y);
  return q;
}

// The chains' next inputs from their outputs at this time: each register from the one before,
// register 0 from the last one moved up a lane with `incoming` for chain 0. Returns what the last
// chain has finished, which leaves the wavefront.
template <class Lanes, int kRegisters>
ZELMAR_LANE_TARGET inline double PassOn(const typename Lanes::Vector* out,
                                        typename Lanes::Vector* next_in, double incoming) {
  const typename Lanes::Vector moved = Lanes::RotateUp(out[kRegisters - 1]);
#pragma GCC unroll 8
  for (int g = kRegisters - 1; g > 0; --g) next_in[g] = out[g - 1];
  next_in[0] = Lanes::WithFirst(moved, incoming);
  return Lanes::First(moved);
}

// Per-chain values into the registers and back, through a buffer in register order.
template <class Lanes, int kRegisters, class Value>
ZELMAR_LANE_TARGET inline void Load(typename Lanes::Vector* registers, Value value_of_chain) {
  using Layout = ChainLayout<Lanes, kRegisters>;
  alignas(kAlignment) double slots[Layout::kChains];
  for (int j = 0; j < Layout::kChains; ++j) slots[Layout::Slot(j)] = value_of_chain(j);
  for (int g = 0; g < kRegisters; ++g) registers[g] = Lanes::Load(slots + Lanes::kCount * g);
}
template <class Lanes, int kRegisters, class Store>
ZELMAR_LANE_TARGET inline void Unload(const typename Lanes::Vector* registers,
                                      Store store_for_chain) {
  using Layout = ChainLayout<Lanes, kRegisters>;
  alignas(kAlignment) double slots[Layout::kChains];
  for (int g = 0; g < kRegisters; ++g) Lanes::Store(slots + Lanes::kCount * g, registers[g]);
  for (int j = 0; j < Layout::kChains; ++j) store_for_chain(j, slots[Layout::Slot(j)]);
}

// Where there are not registers enough for the remainders, the values passing from chain to
// chain and the constants too, hiding where the constants lie makes the compiler take them from
// memory at each use, as operands that cost no register, instead of keeping them in registers
// and moving a remainder to memory and back, which would lengthen its chain.
template <class Constants>
inline const Constants* FromMemoryEachTime(const Constants* constants) {
  __asm__("" : "+r"(constants));
  return constants;
}

inline constexpr int kHalfPasses = kArcTan5HalfPassesPerChain;

template <class Lanes, int kRegisters>
struct ArcTan5Constants {
  using Vector = typename Lanes::Vector;
  Vector base, term_divisor, term_reciprocal;
  Vector divisor[kHalfPasses][kRegisters], reciprocal[kHalfPasses][kRegisters];
};

// One element of a register of chains of phase 1, as ArcTan5Step: the four quotients of the
// element as the chain before left it, taken off and onto the sum in pairs, and the element
// divided by 25^4.
template <class Lanes, int kRegisters>
ZELMAR_LANE_TARGET inline typename Lanes::Vector ArcTan5Lanes(
    const ArcTan5Constants<Lanes, kRegisters>& c, int g, typename Lanes::Vector element,
    typename Lanes::Vector& term_remainder, typename Lanes::Vector* remainder,
    typename Lanes::Vector& sum) {
  typename Lanes::Vector q[kHalfPasses];
#pragma GCC unroll 4
  for (int h = 0; h < kHalfPasses; ++h) {
    q[h] =
        LongDivisionStep<Lanes>(remainder[h], element, c.base, c.divisor[h][g], c.reciprocal[h][g]);
  }
  static_assert(kHalfPasses == 4);
  const auto change = Lanes::Sub(Lanes::Add(q[1], q[3]), Lanes::Add(q[0], q[2]));
  sum = Lanes::Add(sum, change);
  return LongDivisionStep<Lanes>(term_remainder, element, c.base, c.term_divisor,
                                 c.term_reciprocal);
}

/// One sweep of phase 1 in the lanes of `Lanes`; leaves the elements and chains that
/// SweepArcTan5Portable leaves.
template <class Lanes>
ZELMAR_LANE_TARGET void SweepArcTan5(const ArcTan5Sweep& sweep) {
  using Vector = typename Lanes::Vector;
  constexpr int kRegisters = kArcTan5Chains / Lanes::kCount;
  static_assert(kArcTan5Chains % Lanes::kCount == 0);
  constexpr int kChains = kArcTan5Chains;
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  ArcTan5Chain* const chains = sweep.chains;
  const int t0 = sweep.first_time;
  const int t1 = sweep.last_time;

  ArcTan5Constants<Lanes, kRegisters> constants;
  constants.base = Lanes::Broadcast(kBase);
  constants.term_divisor = Lanes::Broadcast(static_cast<double>(kArcTan5ChainTermDivisor));
  constants.term_reciprocal = Lanes::Broadcast(ReciprocalAbove(kArcTan5ChainTermDivisor));
  for (int h = 0; h < kHalfPasses; ++h) {
    Load<Lanes, kRegisters>(constants.divisor[h], [&](int j) {
      return static_cast<double>(chains[j].divisor[h].value());
    });
    Load<Lanes, kRegisters>(constants.reciprocal[h],
                            [&](int j) { return chains[j].reciprocal[h]; });
  }

  Vector term_remainder[kRegisters], remainder[kRegisters][kHalfPasses];
  Vector term_in[kRegisters], sum_in[kRegisters];
  Load<Lanes, kRegisters>(term_remainder,
                          [&](int j) { return static_cast<double>(chains[j].term_remainder); });
  for (int h = 0; h < kHalfPasses; ++h) {
    Vector loaded[kRegisters];
    Load<Lanes, kRegisters>(loaded,
                            [&](int j) { return static_cast<double>(chains[j].remainder[h]); });
    for (int g = 0; g < kRegisters; ++g) remainder[g][h] = loaded[g];
  }
  // What chain j takes first: element t0 - j as chain j - 1 left it.
  Load<Lanes, kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<Lanes, kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan5Constants<Lanes, kRegisters>* const c = FromMemoryEachTime(&constants);
    Vector term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] = ArcTan5Lanes<Lanes, kRegisters>(*c, g, term_in[g], term_remainder[g],
                                                    remainder[g], sum_in[g]);
    }
    // The last chain has finished element t - (kChains - 1).
    const double term_done = PassOn<Lanes, kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<Lanes, kRegisters>(sum_in, sum_in, sum[t + 1]);
    term[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  // Chain j (j >= 1) still holds element t1 + 1 - j as chain j - 1 left it.
  Unload<Lanes, kRegisters>(term_in, [&](int j, double v) {
    if (j > 0) term[t1 + 1 - j] = static_cast<std::int16_t>(v);
  });
  Unload<Lanes, kRegisters>(sum_in, [&](int j, double v) {
    if (j > 0) sum[t1 + 1 - j] = static_cast<std::int32_t>(v);
  });
  Unload<Lanes, kRegisters>(term_remainder, [&](int j, double v) {
    chains[j].term_remainder = static_cast<std::int64_t>(v);
  });
  for (int h = 0; h < kHalfPasses; ++h) {
    Vector stored[kRegisters];
    for (int g = 0; g < kRegisters; ++g) stored[g] = remainder[g][h];
    Unload<Lanes, kRegisters>(
        stored, [&](int j, double v) { chains[j].remainder[h] = static_cast<std::int64_t>(v); });
  }
}

template <class Lanes, int kRegisters>
struct ArcTan239Constants {
  using Vector = typename Lanes::Vector;
  Vector base, fourth, fourth_reciprocal;
  Vector first[kRegisters], first_reciprocal[kRegisters];
  Vector second[kRegisters], second_reciprocal[kRegisters];
};

// One element of a register of calls of phase 3, as ArcTan239Step: the first quotient by
// 57121 k and the new element by 57121^2 from the element as the call before left it, the second
// quotient from the new element.
template <class Lanes, int kRegisters>
ZELMAR_LANE_TARGET inline typename Lanes::Vector ArcTan239Lanes(
    const ArcTan239Constants<Lanes, kRegisters>& m, int g, typename Lanes::Vector element,
    typename Lanes::Vector& a, typename Lanes::Vector& b, typename Lanes::Vector& d,
    typename Lanes::Vector& sum) {
  const auto q = LongDivisionStep<Lanes>(b, element, m.base, m.first[g], m.first_reciprocal[g]);
  const auto x2 = LongDivisionStep<Lanes>(a, element, m.base, m.fourth, m.fourth_reciprocal);
  const auto q2 = LongDivisionStep<Lanes>(d, x2, m.base, m.second[g], m.second_reciprocal[g]);
  sum = Lanes::Add(sum, Lanes::Sub(q, q2));
  return x2;
}

/// One sweep of phase 3 in the lanes of `Lanes`; leaves the elements and chains that
/// SweepArcTan239Portable leaves.
template <class Lanes>
ZELMAR_LANE_TARGET void SweepArcTan239(const ArcTan239Sweep& sweep) {
  using Vector = typename Lanes::Vector;
  constexpr int kRegisters = kArcTan239Chains / Lanes::kCount;
  static_assert(kArcTan239Chains % Lanes::kCount == 0);
  constexpr int kChains = kArcTan239Chains;
  std::int16_t* const term = sweep.term;
  std::int32_t* const sum = sweep.sum;
  ArcTan239Chain* const chains = sweep.chains;
  const int t0 = sweep.first_time;
  const int t1 = sweep.last_time;

  ArcTan239Constants<Lanes, kRegisters> constants;
  constants.base = Lanes::Broadcast(kBase);
  constants.fourth = Lanes::Broadcast(static_cast<double>(k239Fourth));
  constants.fourth_reciprocal = Lanes::Broadcast(ReciprocalAbove(k239Fourth));
  Load<Lanes, kRegisters>(constants.first,
                          [&](int j) { return static_cast<double>(chains[j].first.value()); });
  Load<Lanes, kRegisters>(constants.first_reciprocal,
                          [&](int j) { return chains[j].first_reciprocal; });
  Load<Lanes, kRegisters>(constants.second,
                          [&](int j) { return static_cast<double>(chains[j].second.value()); });
  Load<Lanes, kRegisters>(constants.second_reciprocal,
                          [&](int j) { return chains[j].second_reciprocal; });

  Vector a[kRegisters], b[kRegisters], d[kRegisters];
  Vector term_in[kRegisters], sum_in[kRegisters];
  Load<Lanes, kRegisters>(a, [&](int j) { return static_cast<double>(chains[j].a); });
  Load<Lanes, kRegisters>(b, [&](int j) { return static_cast<double>(chains[j].b); });
  Load<Lanes, kRegisters>(d, [&](int j) { return static_cast<double>(chains[j].d); });
  Load<Lanes, kRegisters>(term_in, [&](int j) { return static_cast<double>(term[t0 - j]); });
  Load<Lanes, kRegisters>(sum_in, [&](int j) { return static_cast<double>(sum[t0 - j]); });

  for (int t = t0; t <= t1; ++t) {
    const ArcTan239Constants<Lanes, kRegisters>* const m = FromMemoryEachTime(&constants);
    Vector term_out[kRegisters];
#pragma GCC unroll 8
    for (int g = 0; g < kRegisters; ++g) {
      term_out[g] =
          ArcTan239Lanes<Lanes, kRegisters>(*m, g, term_in[g], a[g], b[g], d[g], sum_in[g]);
    }
    const double term_done = PassOn<Lanes, kRegisters>(term_out, term_in, term[t + 1]);
    const double sum_done = PassOn<Lanes, kRegisters>(sum_in, sum_in, sum[t + 1]);
    term[t - kChains + 1] = static_cast<std::int16_t>(term_done);
    sum[t - kChains + 1] = static_cast<std::int32_t>(sum_done);
  }

  Unload<Lanes, kRegisters>(term_in, [&](int j, double v) {
    if (j > 0) term[t1 + 1 - j] = static_cast<std::int16_t>(v);
  });
  Unload<Lanes, kRegisters>(sum_in, [&](int j, double v) {
    if (j > 0) sum[t1 + 1 - j] = static_cast<std::int32_t>(v);
  });
  Unload<Lanes, kRegisters>(a,
                            [&](int j, double v) { chains[j].a = static_cast<std::int64_t>(v); });
  Unload<Lanes, kRegisters>(b,
                            [&](int j, double v) { chains[j].b = static_cast<std::int64_t>(v); });
  Unload<Lanes, kRegisters>(d,
                            [&](int j, double v) { chains[j].d = static_cast<std::int32_t>(v); });
}

}  // namespace zelmar::lane_sweeps
