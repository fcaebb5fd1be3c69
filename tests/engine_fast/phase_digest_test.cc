#include "tests/engine_fast/phase_digest.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zelmar::testing {
namespace {

struct ChangeCase {
  std::string name;
  std::function<void(SeriesState&, CountingHooks&)> change;
  std::string difference;  ///< the line that Differences gives
};

// A change of one element anywhere in either array, the scratch element and element 0 included,
// or of any other field, makes the digests differ and is named with its block; a record read
// back from its text is the same record.
TEST(PhaseDigest, FindsAChangeOfAnyOneThing) {
  constexpr std::int16_t kElementCount = 2 * kDigestBlock + 5;  // three blocks, the last short
  constexpr int kLast = kElementCount + 1;
  SeriesState state = SeededState(kElementCount);
  for (int i = 0; i <= kLast; ++i) {
    state.SumArray[i] = i * 3;
    state.TermArray[i] = static_cast<std::int16_t>(i % 10000);
  }
  CountingHooks hooks;
  hooks.spinner_steps[1] = 5;
  hooks.divisor_at_step = {3, 7, 11, 15, 19};
  const PhaseDigest stored = DigestOf(40000, 1, state, hooks);
  ASSERT_EQ(Differences(DigestOf(40000, 1, state, hooks), stored), "");

  std::istringstream text(FormatDigest(stored));
  const std::vector<PhaseDigest> parsed = ParseDigests(text);
  ASSERT_EQ(parsed.size(), 1U);
  EXPECT_EQ(Differences(parsed[0], stored), "");
  EXPECT_EQ(FormatDigest(parsed[0]), FormatDigest(stored));

  const std::string first_block =
      "the block of 4096 elements from element 0 differs from the "
      "stored one\n";
  const std::string second_block =
      "the block of 4096 elements from element 4096 differs from "
      "the stored one\n";
  const std::string third_block =
      "the block of 4096 elements from element 8192 differs from "
      "the stored one\n";
  const std::vector<ChangeCase> cases = {
      {"SumArray element 0", [](SeriesState& s, CountingHooks&) { s.SumArray[0] = 1; },
       "SumArray: " + first_block},
      {"SumArray's last element of a block",
       [](SeriesState& s, CountingHooks&) { s.SumArray[kDigestBlock - 1] += 1; },
       "SumArray: " + first_block},
      {"SumArray's first element of a block",
       [](SeriesState& s, CountingHooks&) { s.SumArray[kDigestBlock] ^= 1 << 30; },
       "SumArray: " + second_block},
      {"SumArray's scratch element", [](SeriesState& s, CountingHooks&) { s.SumArray[kLast] = -1; },
       "SumArray: " + third_block},
      {"TermArray's top bit", [](SeriesState& s, CountingHooks&) { s.TermArray[5000] = -9999; },
       "TermArray: " + second_block},
      {"TermArray's scratch element",
       [](SeriesState& s, CountingHooks&) { s.TermArray[kLast] += 1; },
       "TermArray: " + third_block},
      {"Divisor", [](SeriesState& s, CountingHooks&) { s.Divisor = 5; }, "Divisor 5, stored 3\n"},
      {"LeadIndex", [](SeriesState& s, CountingHooks&) { s.LeadIndex = 4; },
       "LeadIndex 4, stored 1\n"},
      {"TailIndex", [](SeriesState& s, CountingHooks&) { s.TailIndex = 9; },
       "TailIndex 9, stored 2\n"},
      {"a spinner step more", [](SeriesState&, CountingHooks& h) { h.spinner_steps[1] += 1; },
       "spinner steps of phase 1 6, stored 5\n"},
      {"a spinner step in another phase",
       [](SeriesState&, CountingHooks& h) { h.spinner_steps[3] = 1; },
       "spinner steps of phase 3 1, stored 0\n"},
      {"Divisor at a step", [](SeriesState&, CountingHooks& h) { h.divisor_at_step[4] = 21; },
       "Divisor at the spinner steps differs from the stored one\n"},
      {"a step's Divisor missing",
       [](SeriesState&, CountingHooks& h) { h.divisor_at_step.pop_back(); },
       "Divisor at the spinner steps differs from the stored one\n"},
  };
  for (const ChangeCase& c : cases) {
    SeriesState changed = SeededState(kElementCount);
    for (int i = 0; i <= kLast; ++i) {
      changed.SumArray[i] = state.SumArray[i];
      changed.TermArray[i] = state.TermArray[i];
    }
    changed.Divisor = state.Divisor;
    changed.LeadIndex = state.LeadIndex;
    changed.TailIndex = state.TailIndex;
    CountingHooks changed_hooks = hooks;
    c.change(changed, changed_hooks);
    EXPECT_EQ(Differences(DigestOf(40000, 1, changed, changed_hooks), stored), c.difference)
        << c.name;
  }
}

// A record that cannot be read is refused with its line, not taken as a record with zeros.
TEST(PhaseDigest, RefusesARecordItCannotRead) {
  const std::vector<std::string> bad_files = {
      "Divisor 3\n",                              // a field before any record
      "DigitCount 100 phase 1\nDivisor three\n",  // a field that is no number
      "DigitCount 100 phase 1\nDivsor 3\n",       // a field of no known name
      "DigitCount 100 1\n",                       // a record's first line without "phase"
  };
  for (const std::string& file : bad_files) {
    std::istringstream in("# comment\n\n" + file);
    EXPECT_THROW(ParseDigests(in), std::runtime_error) << file;
  }
}

}  // namespace
}  // namespace zelmar::testing
