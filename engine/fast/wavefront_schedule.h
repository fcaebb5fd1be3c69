#pragma once

#include <cstddef>
#include <memory>

#include "engine/series_state.h"

namespace zelmar {

/// Whether this build has the threaded wavefront: the task library was found (ZELMAR_THREADS).
/// Without it neither RunWavefront nor thread_plan.h is built, and every phase runs on one thread.
#if defined(ZELMAR_THREADS)
inline constexpr bool kEngineThreads = true;
#else
inline constexpr bool kEngineThreads = false;
#endif

/// How a phase is spread over threads: how many, and the shortest stretch of times one task takes.
struct WavefrontPlan {
  int threads = 1;
  int smallest_block = 1024;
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
  /// On the calling thread, in order of g, once group g has taken all its times: what the phase
  /// shows of its calls (state, break checks, spinner steps). May throw.
  virtual void Show(int g) = 0;
  /// What the phase shows of groups from..to-1 at one look of the calling thread, in order: by
  /// default each as Show does.
  virtual void ShowGroups(int from, int to) {
    for (int g = from; g < to; ++g) Show(g);
  }
};

/// The task library's threads for the threaded part of a phase. The library starts its threads
/// slowly (a millisecond or more when it has none yet, and some of them later still), so they are
/// asked for as the phase begins, each held asleep until all are there, while the calling thread
/// sweeps on its own; then the wavefront begins on those that have come.
class WavefrontThreads {
 public:
  explicit WavefrontThreads(const WavefrontPlan& plan);
  /// Waits for the threads still held (they let go at once).
  ~WavefrontThreads();
  WavefrontThreads(const WavefrontThreads&) = delete;
  WavefrontThreads& operator=(const WavefrontThreads&) = delete;

  /// Whether most threads of the plan have come, or the calling thread has waited long enough
  /// for them (a machine that other programs keep busy).
  bool Ready() const;

  /// Sweeps groups 0, 1, ... as tasks (group, stretch of times), each run as soon as the stretch
  /// before it in its group and the stretch it waits for in the group before are done. Meanwhile
  /// the calling thread shows the finished groups in order and makes a break check at least every
  /// millisecond. The tasks begin no group far beyond those shown, so that a pause of the calling
  /// thread soon holds them too. If Show or a break check throws, the outstanding tasks are
  /// cancelled and waited for, and the exception goes on. Returns the number of groups swept and
  /// shown.
  int RunWavefront(WavefrontGroups& groups, PhaseHooks& hooks);

 private:
  struct Threads;
  std::unique_ptr<Threads> threads_;
};

}  // namespace zelmar
