// Every vector form of the sweeps against the portable one, sweep by sweep, at the extremes of
// their ranges: the largest divisors, the largest remainders and elements, and zeros. Besides the
// units this processor runs, the lane template of the wider forms runs here in plain C++ lanes
// of 8 (the 512-bit form's shape) and 16, so that its layout is proven on any processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/fast/kernels/element_steps.h"
#include "engine/fast/kernels/exact_division.h"
#include "engine/fast/kernels/vector_unit.h"
#include "engine/fast/kernels/wavefront.h"

#define ZELMAR_LANE_TARGET
#include "engine/fast/kernels/lane_sweeps.h"

namespace zelmar::testing {
namespace {

// kCount doubles in plain C++, with the rounding of the vector instructions: one rounding per
// sum, one for a fused multiply-add, and the quotient as the 512-bit lanes take it, the floor of
// the exact product with the reciprocal.
template <int kLanes>
struct ModelLanes {
  struct Vector {
    double lane[kLanes];
  };
  static constexpr int kCount = kLanes;

  template <class Op>
  static Vector Each(Op op) {
    Vector r;
    for (int i = 0; i < kLanes; ++i) r.lane[i] = op(i);
    return r;
  }
  static Vector Broadcast(double v) {
    return Each([&](int) { return v; });
  }
  static Vector Load(const double* p) {
    return Each([&](int i) { return p[i]; });
  }
  static void Store(double* p, Vector v) {
    for (int i = 0; i < kLanes; ++i) p[i] = v.lane[i];
  }
  static Vector Add(Vector a, Vector b) {
    return Each([&](int i) { return a.lane[i] + b.lane[i]; });
  }
  static Vector Sub(Vector a, Vector b) {
    return Each([&](int i) { return a.lane[i] - b.lane[i]; });
  }
  static Vector Quotient(Vector y, Vector r) {
    return Each([&](int i) {
      return static_cast<double>(
          QuotientByExactProduct(static_cast<std::int64_t>(y.lane[i]), r.lane[i]));
    });
  }
  static Vector MulAdd(Vector a, Vector b, Vector c) {
    return Each([&](int i) { return std::fma(a.lane[i], b.lane[i], c.lane[i]); });
  }
  static Vector NegMulAdd(Vector a, Vector b, Vector c) {
    return Each([&](int i) { return std::fma(-a.lane[i], b.lane[i], c.lane[i]); });
  }
  static Vector RotateUp(Vector v) {
    return Each([&](int i) { return v.lane[(i + kLanes - 1) % kLanes]; });
  }
  static Vector WithFirst(Vector v, double first) {
    v.lane[0] = first;
    return v;
  }
  static double First(Vector v) { return v.lane[0]; }
};

// Room before the first time for the chains' wavefront, and after the last for its next element.
constexpr int kFirstTime = kArcTan5Chains + 3;
constexpr int kLastTime = 150;
constexpr int kElements = kLastTime + 2;

// The largest series denominator the range checks let a sweep start from, so that the composed
// divisors of its last chain stand near the top of their range.
constexpr std::int32_t kLargestDenominator = 214748 - 4 * kArcTan5Chains - 8;

enum class Fill { kZeros, kLargest, kRandom };

struct Case {
  std::string name;
  std::int32_t denominator;
  Fill fill;
};

std::vector<Case> Cases() {
  return {{"zeros, smallest divisors", 3, Fill::kZeros},
          {"largest values, smallest divisors", 3, Fill::kLargest},
          {"random values, smallest divisors", 3, Fill::kRandom},
          {"largest values, largest divisors", kLargestDenominator, Fill::kLargest},
          {"random values, largest divisors", kLargestDenominator, Fill::kRandom},
          {"random values, middle divisors", 40001, Fill::kRandom}};
}

// A value in 0..top: 0, top, or drawn.
std::int64_t ValueUpTo(std::int64_t top, Fill fill, std::mt19937_64& random) {
  switch (fill) {
    case Fill::kZeros:
      return 0;
    case Fill::kLargest:
      return top;
    case Fill::kRandom:
      break;
  }
  // now and then an extreme among the drawn values
  switch (random() % 8) {
    case 0:
      return 0;
    case 1:
      return top;
    default:
      return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(top + 1));
  }
}

struct Arrays {
  std::vector<std::int16_t> term;
  std::vector<std::int32_t> sum;
};

// Sum elements keep well inside 32 bits for any drift of a sweep.
Arrays FilledArrays(Fill fill, std::mt19937_64& random) {
  Arrays arrays{std::vector<std::int16_t>(kElements), std::vector<std::int32_t>(kElements)};
  for (int i = 0; i < kElements; ++i) {
    arrays.term[i] = static_cast<std::int16_t>(ValueUpTo(kBase - 1, fill, random));
    arrays.sum[i] =
        static_cast<std::int32_t>(ValueUpTo(2'000'000'000, fill, random) - 1'000'000'000);
  }
  return arrays;
}

using ArcTan5Form = std::function<void(const ArcTan5Sweep&)>;
using ArcTan239Form = std::function<void(const ArcTan239Sweep&)>;

struct Form {
  std::string name;
  ArcTan5Form arctan5;
  ArcTan239Form arctan239;
};

// The units of this processor other than the portable one, and the lane template in plain lanes.
std::vector<Form> VectorForms() {
  std::vector<Form> forms;
  for (const VectorUnit unit : UsableVectorUnits()) {
    if (unit == VectorUnit::kPortable) continue;
    forms.push_back({VectorUnitName(unit), [unit](const ArcTan5Sweep& s) { SweepArcTan5(s, unit); },
                     [unit](const ArcTan239Sweep& s) { SweepArcTan239(s, unit); }});
  }
  forms.push_back({"8 plain lanes", lane_sweeps::SweepArcTan5<ModelLanes<8>>,
                   lane_sweeps::SweepArcTan239<ModelLanes<8>>});
  forms.push_back({"16 plain lanes", lane_sweeps::SweepArcTan5<ModelLanes<16>>,
                   lane_sweeps::SweepArcTan239<ModelLanes<16>>});
  return forms;
}

std::vector<ArcTan5Chain> ArcTan5Chains(const Case& c, std::mt19937_64& random) {
  std::vector<ArcTan5Chain> chains;
  for (int j = 0; j < kArcTan5Chains; ++j) {
    ArcTan5Chain chain = ArcTan5ChainFrom(c.denominator + 2 * kArcTan5HalfPassesPerChain * j);
    chain.term_remainder = ValueUpTo(kArcTan5ChainTermDivisor - 1, c.fill, random);
    for (int h = 0; h < kArcTan5HalfPassesPerChain; ++h) {
      chain.remainder[h] = ValueUpTo(chain.divisor[h].value() - 1, c.fill, random);
    }
    chains.push_back(chain);
  }
  return chains;
}

std::vector<ArcTan239Chain> ArcTan239Chains(const Case& c, std::mt19937_64& random) {
  std::vector<ArcTan239Chain> chains;
  for (int j = 0; j < kArcTan239Chains; ++j) {
    ArcTan239Chain chain = ArcTan239ChainFrom(c.denominator + 4 * j);
    chain.a = ValueUpTo(k239Fourth - 1, c.fill, random);
    chain.b = ValueUpTo(chain.first.value() - 1, c.fill, random);
    chain.d = static_cast<std::int32_t>(ValueUpTo(chain.second.value() - 1, c.fill, random));
    chains.push_back(chain);
  }
  return chains;
}

void ExpectSameArrays(const Arrays& form, const Arrays& portable, const std::string& label) {
  for (int i = 0; i < kElements; ++i) {
    ASSERT_EQ(form.term[i], portable.term[i]) << label << ": TermArray element " << i;
    ASSERT_EQ(form.sum[i], portable.sum[i]) << label << ": SumArray element " << i;
  }
}

TEST(LaneForms, SweepPhase1AsThePortableFormAtTheExtremes) {
  for (const Case& c : Cases()) {
    std::mt19937_64 random(7);
    const Arrays start = FilledArrays(c.fill, random);
    const std::vector<ArcTan5Chain> chains = ArcTan5Chains(c, random);
    Arrays portable = start;
    std::vector<ArcTan5Chain> portable_chains = chains;
    SweepArcTan5Portable(
        {portable.term.data(), portable.sum.data(), kFirstTime, kLastTime, portable_chains.data()});
    for (const Form& form : VectorForms()) {
      const std::string label = c.name + ", " + form.name;
      Arrays swept = start;
      std::vector<ArcTan5Chain> swept_chains = chains;
      form.arctan5(
          {swept.term.data(), swept.sum.data(), kFirstTime, kLastTime, swept_chains.data()});
      ExpectSameArrays(swept, portable, label);
      for (int j = 0; j < kArcTan5Chains; ++j) {
        EXPECT_EQ(swept_chains[j].term_remainder, portable_chains[j].term_remainder)
            << label << ", chain " << j;
        for (int h = 0; h < kArcTan5HalfPassesPerChain; ++h) {
          EXPECT_EQ(swept_chains[j].remainder[h], portable_chains[j].remainder[h])
              << label << ", chain " << j << ", half-pass " << h;
        }
      }
    }
  }
}

TEST(LaneForms, SweepPhase3AsThePortableFormAtTheExtremes) {
  for (const Case& c : Cases()) {
    std::mt19937_64 random(11);
    const Arrays start = FilledArrays(c.fill, random);
    const std::vector<ArcTan239Chain> chains = ArcTan239Chains(c, random);
    Arrays portable = start;
    std::vector<ArcTan239Chain> portable_chains = chains;
    SweepArcTan239Portable(
        {portable.term.data(), portable.sum.data(), kFirstTime, kLastTime, portable_chains.data()});
    for (const Form& form : VectorForms()) {
      const std::string label = c.name + ", " + form.name;
      Arrays swept = start;
      std::vector<ArcTan239Chain> swept_chains = chains;
      form.arctan239(
          {swept.term.data(), swept.sum.data(), kFirstTime, kLastTime, swept_chains.data()});
      ExpectSameArrays(swept, portable, label);
      for (int j = 0; j < kArcTan239Chains; ++j) {
        EXPECT_EQ(swept_chains[j].a, portable_chains[j].a) << label << ", chain " << j;
        EXPECT_EQ(swept_chains[j].b, portable_chains[j].b) << label << ", chain " << j;
        EXPECT_EQ(swept_chains[j].d, portable_chains[j].d) << label << ", chain " << j;
      }
    }
  }
}

}  // namespace
}  // namespace zelmar::testing
