#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/series_state.h"

namespace zelmar::testing {

/// The engine's hooks with nothing behind them: counts the break checks and the spinner steps of
/// each phase, notes Divisor at every spinner step when it is given the state, and raises a
/// break request at a chosen check.
class CountingHooks final : public PhaseHooks {
 public:
  explicit CountingHooks(const SeriesState* watched = nullptr) : watched_(watched) {}

  void BreakCheck() override;
  void SpinnerStep(int phase) override;

  long checks = 0;
  long break_at = 0;  ///< raise BreakRequest at this check (counted from 1); 0 for never
  std::array<long, 5> spinner_steps{};        ///< by phase 1..4
  std::vector<std::int32_t> divisor_at_step;  ///< Divisor at each spinner step, when watched

 private:
  const SeriesState* watched_;
};

/// Arrays with indices 0 to element_count + 1, zero-filled, nothing seeded.
SeriesState EmptyState(std::int16_t element_count);
/// The state that the driver hands to phase 1: both arrays seeded with 16/5, Divisor 3,
/// LeadIndex 1, TailIndex 2.
SeriesState SeededState(std::int16_t element_count);

/// Elements first..last of an array, for comparison with the worked values.
template <class Array>
std::vector<std::int32_t> Elements(const Array& array, int first, int last) {
  std::vector<std::int32_t> values;
  for (int i = first; i <= last; ++i) values.push_back(array[i]);
  return values;
}

/// How phases 1 and 3 are run: step by step, or through RunPhase1/RunPhase3, which pick the
/// fast form where it applies.
enum class Form { kPlain, kDispatched };
const char* FormName(Form form);
void PrintTo(Form form, std::ostream* out);

/// Phases 1 to 4 on a seeded state.
SeriesState Calculate(std::int16_t element_count, Form form, CountingHooks& hooks);
SeriesState Calculate(std::int16_t element_count, Form form);

/// Phases 1 to 3 only, leaving SumArray unnormalised.
void RunSeries(SeriesState& state, Form form, PhaseHooks& hooks);

/// Runs `action` and returns the message of the FatalError it throws, or "" if none.
std::string FatalMessageOf(const std::function<void()>& action);

}  // namespace zelmar::testing
