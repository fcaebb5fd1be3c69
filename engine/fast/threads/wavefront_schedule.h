#pragma once

#include <cstddef>

#include "engine/series_state.h"
#include "platform/thread_budget.h"

namespace zelmar {

/// Whether this build has the threaded wavefront: the task library was found (ZELMAR_THREADS).
/// Without it RunWavefront is not built, and every phase runs on one thread.
#if defined(ZELMAR_THREADS)
inline constexpr bool kEngineThreads = true;
#else
inline constexpr bool kEngineThreads = false;
#endif

/// How a phase is spread over threads: how many compute (the calling thread only watches), the
/// shortest stretch of times one task takes, and what each thread does first (none: nothing).
struct WavefrontPlan {
  int threads = 1;
  int smallest_block = 1024;
  ThreadBudget* budget = nullptr;
};

/// The stack of each thread of the task library: the sweeps need little.
inline constexpr std::size_t kWorkerStackBytes = std::size_t{1} << 20;

/// The groups of chains that a fast phase sweeps one after another over the same arrays, as the
/// threaded wavefront sees them. Group g is a wavefront of `Chains()` chains over the times
/// FirstTime(g) to EndTime(g) - 1; at time t chain j takes element t - j. Group g + 1 divides
/// what group g stored, so its chain 0 may take element e only once the last chain of group g has
/// taken it, at time e + Chains() - 1. A stretch of times may also read the element after those
/// that its chain 0 takes (the vector sweeps load it ahead), but writes none beyond them.
class WavefrontGroups {
 public:
  virtual ~WavefrontGroups() = default;
  virtual int Chains() const = 0;
  /// No group from this one on is begun.
  virtual int GroupLimit() const = 0;
  /// Sets group g up from what group g - 1 left (from the state, for group 0). False when group g
  /// is not to be swept here: the threaded part of the phase then ends with group g - 1.
  virtual bool Begin(int g) = 0;
  virtual int FirstTime(int g) const = 0;
  virtual int EndTime(int g) const = 0;
  /// Once group g has taken the times before this one, where group g + 1 starts is settled.
  virtual int SettledTime(int g) const = 0;
  /// Takes group g through the times from..to-1; stretches of one group come in order.
  virtual void Run(int g, int from, int to) = 0;
  /// On the calling thread, in order of g and of the calls: what the phase shows of group g's
  /// calls from..to-1 (state, break checks, spinner steps), as the work they stand for is done;
  /// the last once the group has taken all its times. May throw.
  virtual void Show(int g, int from, int to) = 0;
  /// The calls of a group.
  virtual int CallsPerGroup() const = 0;
};

/// Sweeps groups 0, 1, ... of `groups` as tasks (group, stretch of times) of the task library on
/// the threads of `plan`, each task spawned by the one that finishes the last of its two
/// predecessors: the stretch before it in its group, and the stretch of the group before that
/// writes the last elements it reads. Meanwhile the calling thread shows the groups' calls in
/// order as the work they stand for is done, and makes a break check at least every millisecond.
/// The tasks begin no group far beyond those shown, so that a pause of the calling thread soon
/// holds them too. If Show or a break check throws, the tasks not begun are cancelled, those
/// under way waited for, and the exception goes on. Returns the number of groups swept and shown.
int RunWavefront(WavefrontGroups& groups, PhaseHooks& hooks, const WavefrontPlan& plan);

}  // namespace zelmar
