#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fast/phase_loop.h"
#include "engine/fast/vector_unit.h"
#include "engine/fast/wavefront_schedule.h"
#include "engine/series_state.h"

namespace zelmar {

/// What the threaded wavefronts of phases 1 and 3 share. Group g is one `Calls`, a sweep of
/// kCallsPerGroup calls in kChainsPerGroup chains (the phase's SweptCalls); it begins where group
/// g - 1 leaves LeadIndex, at the Divisor that the calls before it leave, and is taken through its
/// times as the wavefront asks. Each phase begins its groups and shows them.
template <class Calls, int kChainsPerGroup, int kCallsPerGroup>
class SweptCallGroups : public WavefrontGroups {
 public:
  int Chains() const final { return kChainsPerGroup; }
  int GroupLimit() const final { return static_cast<int>(groups_.size()); }
  int FirstTime(int g) const final { return At(g).FirstTime(); }
  int EndTime(int g) const final { return At(g).EndTime(); }
  int SettledTime(int g) const final { return At(g).SettledTime(); }
  void Run(int g, int from, int to) final { At(g).Take(from, to); }

 protected:
  /// The groups of the calls that start from `state`, at most `group_bound` of them.
  SweptCallGroups(SeriesState& state, PhaseHooks& hooks, VectorUnit unit, int group_bound)
      : state_(state),
        hooks_(hooks),
        unit_(unit),
        first_divisor_(state.Divisor),
        first_lead_(state.LeadIndex),
        groups_(static_cast<std::size_t>(group_bound)) {}

  SeriesState& state() { return state_; }
  VectorUnit unit() const { return unit_; }
  Calls& At(int g) { return groups_[static_cast<std::size_t>(g)]; }
  const Calls& At(int g) const { return groups_[static_cast<std::size_t>(g)]; }

  /// LeadIndex as group g begins: the state's for group 0, where group g - 1 leaves it after.
  int LeadBefore(int g) const { return g == 0 ? first_lead_ : At(g - 1).LeadAfter(); }
  /// Divisor as the first call of group g begins.
  std::int32_t DivisorBefore(int g) const { return first_divisor_ + 4 * kCallsPerGroup * g; }

  /// LeadIndex where group to - 1 leaves it, then the calls of groups from..to-1 shown as one
  /// showing of the CallShower, so that a look that finds several groups finished still moves the
  /// glyph on.
  void ShowGroupsAtOnce(int from, int to, int phase) {
    state_.LeadIndex = static_cast<std::int16_t>(At(to - 1).LeadAfter());
    shower_.Done(phase, (to - from) * kCallsPerGroup, DivisorBefore(from));
  }

 public:
  /// Shows the calls of the groups shown so far that are still held back (CallShower), once the
  /// wavefront has ended.
  void FinishShowing(int phase) { shower_.Finish(phase); }

 private:
  SeriesState& state_;
  PhaseHooks& hooks_;
  const VectorUnit unit_;
  const std::int32_t first_divisor_;
  const int first_lead_;
  std::vector<Calls> groups_;
  CallShower shower_{state_, hooks_};
};

}  // namespace zelmar
