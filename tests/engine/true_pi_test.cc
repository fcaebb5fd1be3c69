#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/series_fixture.h"

namespace zelmar::testing {
namespace {

using Values = std::vector<std::int32_t>;

// The decimals of pi after the point, from tests/data/pi_decimals.txt (made by an independent
// series, see tools/make_pi_reference.py).
const std::string& PiDecimals() {
  static const std::string decimals = [] {
    std::ifstream file(ZELMAR_PI_REFERENCE);
    std::string digits;
    for (char c; file.get(c);) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    return digits;
  }();
  return decimals;
}

// The four places that element k (k >= 2) holds: places 4k-7 to 4k-4.
std::string TruePlacesOfElement(int k) { return PiDecimals().substr(4 * k - 8, 4); }

std::string FourPlaces(std::int32_t element) {
  std::string text = std::to_string(element);
  return std::string(4 - text.size(), '0') + text;
}

// The DigitCounts whose held value in elements 1..ElementCount-1 is one unit of element
// ElementCount-1 off, because the error of the guard element carries across its boundary.
const std::set<std::int32_t> kCarryAcrossTheGuard = {};

// Checks the places asked for by DigitCount: elements 2 .. DigitCount\4+1 and the first
// DigitCount mod 4 places of element ElementCount-1.
void ExpectPlacesAskedFor(const SeriesState& state, std::int32_t digit_count, Form form) {
  ASSERT_EQ(state.ElementCount, digit_count / 4 + 3);
  ASSERT_GE(PiDecimals().size(), static_cast<std::size_t>(digit_count) + 8);
  std::string held;
  for (int k = 2; k <= state.ElementCount - 1; ++k) held += FourPlaces(state.SumArray[k]);
  const std::string asked = held.substr(0, static_cast<std::size_t>(digit_count));
  const std::string truth = PiDecimals().substr(0, static_cast<std::size_t>(digit_count));
  const bool expected_off = kCarryAcrossTheGuard.count(digit_count) > 0;
  EXPECT_EQ(state.SumArray[1], 3) << "DigitCount " << digit_count << " " << FormName(form);
  if (expected_off) {
    EXPECT_NE(asked, truth) << "DigitCount " << digit_count << " " << FormName(form)
                            << " was listed as carrying across the guard element";
    return;
  }
  if (asked == truth) return;
  std::size_t first = 0;
  while (asked[first] == truth[first]) ++first;
  ADD_FAILURE() << "DigitCount " << digit_count << " " << FormName(form) << ": place " << first + 1
                << " is " << asked[first] << ", pi has " << truth[first] << "; element "
                << state.ElementCount - 1 << " holds " << state.SumArray[state.ElementCount - 1]
                << ", guard element " << state.SumArray[state.ElementCount];
}

TEST(WholeCalculation, ElementCount28HoldsThe104PlacesOfDigitCount100) {
  const SeriesState state = Calculate(28, Form::kPlain);
  EXPECT_EQ(state.SumArray[1], 3);
  for (int k = 2; k <= 27; ++k) {
    EXPECT_EQ(FourPlaces(state.SumArray[k]), TruePlacesOfElement(k)) << "element " << k;
  }
  EXPECT_EQ(state.SumArray[28], 8087)
      << "the guard element, true places " << TruePlacesOfElement(28);
  EXPECT_EQ(state.SumArray[29], -12874) << "the scratch element is never normalised";
}

TEST(WholeCalculation, ElementCount3) {
  const SeriesState state = Calculate(3, Form::kPlain);
  EXPECT_EQ(Elements(state.SumArray, 1, 4), (Values{3, 1415, 9269, -6920}));
  EXPECT_EQ(TruePlacesOfElement(3), "9265");
}

class TruePi : public ::testing::TestWithParam<Form> {};

// Every DigitCount from 0 to 2000, each distinct ElementCount run once.
TEST_P(TruePi, EveryDigitCountUpTo2000GetsThePlacesItAsksFor) {
  const Form form = GetParam();
  for (std::int32_t first = 0; first <= 2000; first += 4) {
    const auto element_count = static_cast<std::int16_t>(first / 4 + 3);
    CountingHooks hooks;
    const SeriesState state = Calculate(element_count, form, hooks);
    ASSERT_EQ(hooks.spinner_steps[2], element_count - 1);
    ASSERT_EQ(hooks.spinner_steps[4], element_count - 1);
    for (std::int32_t digit_count = first; digit_count <= first + 3 && digit_count <= 2000;
         ++digit_count) {
      ExpectPlacesAskedFor(state, digit_count, form);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TruePi, ::testing::Values(Form::kPlain, Form::kDispatched),
                         [](const auto& param_info) {
                           return std::string(FormName(param_info.param));
                         });

// How far the guard element lies from its true four places after the whole calculation.
TEST(WholeCalculation, GuardElementIsSomeUnitsOffItsTruePlaces) {
  struct GuardRow {
    std::int16_t element_count;
    std::int32_t error;
  };
  for (const GuardRow row :
       {GuardRow{28, 1}, GuardRow{1253, -41}, GuardRow{8000, -48}, GuardRow{12000, -51}}) {
    const SeriesState state = Calculate(row.element_count, Form::kDispatched);
    const std::int32_t truth = std::stoi(TruePlacesOfElement(row.element_count));
    EXPECT_EQ(state.SumArray[row.element_count] - truth, row.error)
        << "ElementCount " << row.element_count;
  }
}

// The largest requests of the two programs, run as the programs run them (the fast form where it
// applies).
class TruePiLarge : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(TruePiLarge, TheLargestRequestGetsThePlacesItAsksFor) {
  const std::int32_t digit_count = GetParam();
  const SeriesState state =
      Calculate(static_cast<std::int16_t>(digit_count / 4 + 3), Form::kDispatched);
  ExpectPlacesAskedFor(state, digit_count, Form::kDispatched);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TruePiLarge, ::testing::Values(65519, 131051),
                         [](const auto& param_info) {
                           return "DigitCount" + std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace zelmar::testing
