/*
 * Builds the states and hooks that the engine tests share, and runs the phases on them in order.
 * SeededState extends EmptyState, RunSeries takes a state through phases 1 to 3, and Calculate
 * seeds one, runs the series and then settles the sum with phase 4.
 */
#include "tests/engine/series_fixture.h"

#include <limits>

#include "engine/phases.h"
#include "run_guards/fatal_error.h"

namespace zelmar::testing {

void CountingHooks::BreakCheck() {
  // Counted before the comparison, so the first check is number 1 and a break_at of 0 never
  // matches.
  ++checks;
  if (checks == break_at) throw BreakRequest{};
}

void CountingHooks::SpinnerStep(int phase) {
  ++spinner_steps.at(static_cast<std::size_t>(phase));
  // Read through the pointer at each step, so the watched state must outlive these calls.
  if (watched_ != nullptr) divisor_at_step.push_back(watched_->Divisor);
}

SeriesState EmptyState(std::int16_t element_count) {
  constexpr std::int64_t kNoSizeLimit = std::numeric_limits<std::int64_t>::max();
  SeriesState state;
  state.ElementCount = element_count;
  state.SumArray = DigitArray<std::int32_t>::Create(element_count + 1, kNoSizeLimit);
  state.TermArray = DigitArray<std::int16_t>::Create(element_count + 1, kNoSizeLimit);
  return state;
}

SeriesState SeededState(std::int16_t element_count) {
  // The seed writes element 2, so element_count must be at least 1.
  SeriesState state = EmptyState(element_count);
  state.Divisor = 3;
  state.LeadIndex = 1;
  state.TailIndex = 2;
  state.SumArray[1] = 3;
  state.TermArray[1] = 3;
  state.SumArray[2] = 2000;
  state.TermArray[2] = 2000;
  return state;
}

const char* FormName(Form form) { return form == Form::kPlain ? "plain" : "dispatched"; }

// GoogleTest finds this by argument-dependent lookup and prints the form's name for a test
// parameter.
void PrintTo(Form form, std::ostream* out) { *out << FormName(form); }

void RunSeries(SeriesState& state, Form form, PhaseHooks& hooks) {
  if (form == Form::kPlain) {
    RunPhase1Plain(state, hooks);
    RunPhase2(state, hooks);
    RunPhase3Plain(state, hooks);
  } else {
    RunPhase1(state, hooks);
    RunPhase2(state, hooks);
    RunPhase3(state, hooks);
  }
}

SeriesState Calculate(std::int16_t element_count, Form form, CountingHooks& hooks) {
  SeriesState state = SeededState(element_count);
  RunSeries(state, form, hooks);
  RunPhase4(state, hooks);
  return state;
}

SeriesState Calculate(std::int16_t element_count, Form form) {
  CountingHooks hooks;
  return Calculate(element_count, form, hooks);
}

std::string FatalMessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    // An empty message can't be told from no error at all.
    return error.what();
  }
  return "";
}

}  // namespace zelmar::testing
