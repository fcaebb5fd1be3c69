#include "engine/fast/threads/wavefront_schedule.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zelmar {
namespace {

// The break check stays within a few milliseconds of a request while the tasks run.
constexpr std::chrono::milliseconds kBreakCheckInterval{1};
// Two stretches of a group for each thread: each stretch costs about a microsecond beside its
// sweep (the chains' state and the elements at its edges come from the thread that took the
// stretch before), which on stretches of 256 times is a quarter of the work; with fewer
// stretches a thread that another program holds back delays more of the wave.
constexpr int kStretchesPerThread = 2;
// How many groups the tasks may begin beyond those the calling thread has shown: many more than
// are under way at once (about a group for each stretch), few enough that a pause, which holds
// the calling thread in a break check, holds the tasks within some milliseconds.
constexpr int kGroupsAheadPerThread = 32;
// Fewer stretches than this to a group, and the wave is too short to pay: the rest of the phase
// runs on one thread.
constexpr int kFewestStretches = 3;

// What each thread of the library does as it joins the phase's arena, before it takes a task.
// The budget is published with a release store, so that its reading on the thread is ordered
// after the making of this object. A thread that joins the arena holds the library's record of
// this observer until it leaves: the observer is ended only once the threads that joined have
// left (each counted in and out under a mutex), for a record still held when the observer ends
// is let go only as that thread leaves, and not at all if the process ends first (a leak at the
// exit after the last threaded phase).
class ThreadEntry final : public oneapi::tbb::task_scheduler_observer {
 public:
  ThreadEntry(oneapi::tbb::task_arena& arena, ThreadBudget* budget)
      : task_scheduler_observer(arena) {
    budget_.store(budget, std::memory_order_release);
    if (budget != nullptr) observe(true);
  }
  ~ThreadEntry() override {
    {
      std::unique_lock lock(mutex_);
      left_.wait_for(lock, kLongestLeave, [this] { return inside_ <= 0; });
    }
    // Waits for the calls under way; the lock then orders the end of this object after them.
    observe(false);
    const std::lock_guard lock(mutex_);
  }
  ThreadEntry(const ThreadEntry&) = delete;
  ThreadEntry& operator=(const ThreadEntry&) = delete;

  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    if (ThreadBudget* const budget = budget_.load(std::memory_order_acquire)) {
      budget->EnterComputeThread();
    }
    const std::lock_guard lock(mutex_);
    ++inside_;
  }
  void on_scheduler_exit(bool is_worker) override {
    if (!is_worker) return;
    const std::lock_guard lock(mutex_);
    --inside_;
    left_.notify_all();
  }

 private:
  // The threads leave an arena with no tasks left well within a millisecond; a thread that the
  // system holds back longer than this keeps the record, and the phase ends all the same.
  static constexpr std::chrono::milliseconds kLongestLeave{200};

  std::atomic<ThreadBudget*> budget_{nullptr};
  std::mutex mutex_;
  std::condition_variable left_;
  int inside_ = 0;  ///< under mutex_: threads of the library in the arena
};

// A stretch of times of one group: a task once the stretches it waits for are done.
struct Stretch {
  int group = 0;
  int index = 0;  ///< of the stretch in its group
  int end = 0;    ///< the times before this one are taken when the stretch is done
  /// The stretches of the next group from..to-1 wait for this one.
  int releases_from = 0;
  int releases_to = 0;
  mutable std::atomic<int> waiting{0};  ///< stretches not yet done that this one waits for
};

// A group's stretches, laid out as the group begins. The slot is used again by the group as many
// groups later as the ring has slots (one more than the groups the tasks may begin beyond those
// shown), which can begin only once this one is over and shown.
struct GroupSlot {
  std::atomic<int> group{-1};  ///< the group laid out here, published after the fields below
  int first = 0;
  int end = 0;
  int stretches = 0;
  int settle_stretch = 0;  ///< the first stretch whose end passes the group's settled time
  std::atomic<int> done_time{0};
  std::unique_ptr<Stretch[]> stretch;
};

class Wavefront {
 public:
  Wavefront(WavefrontGroups& groups, const WavefrontPlan& plan)
      : groups_(groups),
        plan_(plan),
        lag_(groups.Chains()),
        ahead_(kGroupsAheadPerThread * plan.threads),
        limit_(groups.GroupLimit()),
        ring_(static_cast<std::size_t>(std::min(limit_.load(), ahead_ + 1))),
        gates_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(limit_.load()))),
        // The calling thread only watches, so every thread of the plan is a worker of the
        // library, in an arena with a place kept for the calling thread's waits.
        workers_(oneapi::tbb::global_control::max_allowed_parallelism,
                 static_cast<std::size_t>(plan.threads) + 1),
        stacks_(oneapi::tbb::global_control::thread_stack_size, kWorkerStackBytes),
        arena_(plan.threads + 1, 1),
        entry_(arena_, plan.budget) {
    for (int g = 0; g < limit_.load(); ++g) {
      gates_[static_cast<std::size_t>(g)].store(g < ahead_ ? 1 : 2);
    }
  }

  // Group 0 is laid out here, when the first stretch of the phase can run: the longest of all.
  int Run(PhaseHooks& hooks) {
    if (limit_.load() == 0 || !Lay(0)) return 0;
    arena_.execute([this] { Settle(0); });
    int shown = 0;
    int calls_shown = 0;
    const int calls = groups_.CallsPerGroup();
    try {
      for (;;) {
        bool done = false;
        {
          std::unique_lock lock(mutex_);
          changed_.wait_for(lock, kBreakCheckInterval, [&] { return wake_; });
          wake_ = false;
          done = done_;
        }
        hooks.BreakCheck();
        const int before = shown;
        const int finished = finished_.load(std::memory_order_acquire);
        int target_group = finished;  // the groups before it are shown whole
        int target_calls = 0;
        if (!done) target_calls = UnderWay(finished, shown == finished ? calls_shown : 0, calls);
        if (!done) HoldBackAWholeTurn(shown, calls_shown, calls, target_group, target_calls);
        for (; shown < target_group; ++shown, calls_shown = 0) {
          groups_.Show(shown, calls_shown, calls);
        }
        if (target_calls > calls_shown) {
          groups_.Show(shown, calls_shown, target_calls);
          calls_shown = target_calls;
        }
        for (int g = before + ahead_; g < shown + ahead_ && g < limit_.load(); ++g) OpenGate(g);
        if (done && shown == finished) break;
      }
    } catch (...) {
      tasks_.cancel();
      arena_.execute([this] { tasks_.wait(); });
      throw;
    }
    arena_.execute([this] { tasks_.wait(); });
    return shown;
  }

 private:
  // A stretch that is ready, as a task of the library. The library makes the task object on the
  // spawning thread and hands it over by means that ThreadSanitizer does not see, so the two
  // pointers are written and read as atomics (no plain write to them at all), and the task then
  // begins with an acquiring load of the count that the spawning thread brought to 0: all it
  // reads of the wavefront is ordered after what the stretches it waited for did.
  class StretchTask {
   public:
    StretchTask(Wavefront* wavefront, const Stretch* ready) { Store(wavefront, ready); }
    StretchTask(const StretchTask& other) { Store(other.Owner(), other.Ready()); }
    StretchTask& operator=(const StretchTask&) = delete;
    ~StretchTask() = default;

    void operator()() const {
      const Stretch* const ready = Ready();
      ready->waiting.load(std::memory_order_acquire);
      Owner()->Work(ready->group, ready->index);
    }

   private:
    void Store(Wavefront* wavefront, const Stretch* ready) {
      std::atomic_ref(wavefront_).store(wavefront, std::memory_order_relaxed);
      std::atomic_ref(ready_).store(ready, std::memory_order_relaxed);
    }
    Wavefront* Owner() const { return std::atomic_ref(wavefront_).load(std::memory_order_relaxed); }
    const Stretch* Ready() const { return std::atomic_ref(ready_).load(std::memory_order_relaxed); }

    // Set by Store alone, as atomics: no plain write to them.
    mutable Wavefront* wavefront_;
    mutable const Stretch* ready_;
  };

  GroupSlot& Slot(int g) { return ring_[static_cast<std::size_t>(g) % ring_.size()]; }

  // The stretches of a group cannot outnumber what the first group's times give at the width
  // of the plan's shortest stretch: room for them in every slot, made before any task begins.
  void AllocateRing(int span) {
    const int most = (span + 2) / plan_.smallest_block + 4;
    for (GroupSlot& slot : ring_) {
      slot.stretch = std::make_unique<Stretch[]>(static_cast<std::size_t>(most));
    }
  }

  // Group g's next stretch end after `from`: the stretches of group g end `lag_` times before
  // those of group g - 1, so that a stretch waits for no more of the group before it than it
  // reads, the one stretch that ends at the same elements. The last stretch takes in a short
  // remainder.
  static int StretchEnd(int from, int width, int shift, int end) {
    const int next = from - (from + shift) % width + width;
    return next > end - width / 2 ? end : next;
  }

  // Sets group g up and lays out its stretches, with what each waits for; group g - 1 has taken
  // exactly its stretches up to its settle stretch. False when the threaded part ends before g.
  bool Lay(int g) {
    if (g >= limit_.load() || !groups_.Begin(g)) return EndAt(g);
    const int first = groups_.FirstTime(g);
    const int end = groups_.EndTime(g);
    const int span = end - first;
    // Some stretches for every thread, so that a slow one holds up little of the wave; a width
    // that is a power of two changes seldom from group to group, which keeps the stretches of
    // neighbouring groups in step.
    const auto even_share = static_cast<unsigned>(span / (kStretchesPerThread * plan_.threads));
    const int width = std::max(plan_.smallest_block, static_cast<int>(std::bit_floor(even_share)));
    if (span < kFewestStretches * width) return EndAt(g);
    // On the calling thread, before any task: the room for the stretches of every group.
    if (g == 0) AllocateRing(span);
    GroupSlot& slot = Slot(g);
    slot.first = first;
    slot.end = end;
    const int shift = static_cast<int>((static_cast<long long>(g) * lag_) % width);
    const int settled = groups_.SettledTime(g);
    int count = 0;
    slot.settle_stretch = -1;
    for (int from = first; from < end; ++count) {
      Stretch& stretch = slot.stretch[static_cast<std::size_t>(count)];
      stretch.group = g;
      stretch.index = count;
      stretch.end = StretchEnd(from, width, shift, end);
      stretch.releases_from = stretch.releases_to = 0;
      if (slot.settle_stretch < 0 && stretch.end >= settled) slot.settle_stretch = count;
      from = stretch.end;
    }
    slot.stretches = count;
    if (slot.settle_stretch < 0) slot.settle_stretch = count - 1;
    // The stretches of group g - 1 before its settle stretch are done. The settle stretch itself,
    // which lays this group out, releases what waits for it once it has: so group g's last
    // stretch always waits for the last stretch of group g - 1, which publishes that group as
    // finished before it releases anything, and the groups are published in order.
    int before = 0;  // the stretch of group g - 1 that writes what stretch s reads last
    for (int s = 0; s < count; ++s) {
      Stretch& stretch = slot.stretch[static_cast<std::size_t>(s)];
      int waits = 1;  // the gate for the first, the stretch before it for the others
      if (g > 0) {
        GroupSlot& previous = Slot(g - 1);
        const int needed = std::min(stretch.end + lag_, previous.end);
        while (previous.stretch[static_cast<std::size_t>(before)].end < needed) ++before;
        if (before >= previous.settle_stretch) {
          Stretch& releaser = previous.stretch[static_cast<std::size_t>(before)];
          if (releaser.releases_from == releaser.releases_to) releaser.releases_from = s;
          releaser.releases_to = s + 1;
          ++waits;
        }
      }
      stretch.waiting.store(waits, std::memory_order_relaxed);
    }
    slot.done_time.store(first, std::memory_order_relaxed);
    slot.group.store(g, std::memory_order_release);
    return true;
  }

  bool EndAt(int g) {
    int limit = limit_.load();
    while (g < limit && !limit_.compare_exchange_weak(limit, g)) {
    }
    return false;
  }

  // The group's own half of its gate: its stretches are laid out. The other half is the calling
  // thread's leave to begin it.
  void Settle(int g) {
    if (gates_[static_cast<std::size_t>(g)].fetch_sub(1) == 1) {
      Release(g, 0, nullptr);
    } else {
      Wake(false);  // the tasks wait for the calling thread
    }
  }

  void OpenGate(int g) {
    if (gates_[static_cast<std::size_t>(g)].fetch_sub(1) == 1) {
      arena_.execute([this, g] { Release(g, 0, nullptr); });
    }
  }

  // One of what stretch s of group g waits for is done. The stretch that this makes ready is
  // kept in `next` for the calling task to go on with where it has none yet, or spawned.
  void Release(int g, int s, const Stretch** next) {
    const Stretch& stretch = Slot(g).stretch[static_cast<std::size_t>(s)];
    if (stretch.waiting.fetch_sub(1) != 1) return;
    if (next != nullptr && *next == nullptr) {
      *next = &stretch;
    } else {
      tasks_.run(StretchTask(this, &stretch));
    }
  }

  // Takes stretch s of group g, then releases what waited for it, going on with one of them on
  // this thread: first the group behind, which reads what was just written.
  void Work(int g, int s) {
    for (;;) {
      GroupSlot& slot = Slot(g);
      Stretch& stretch = slot.stretch[static_cast<std::size_t>(s)];
      const int from = s == 0 ? slot.first : slot.stretch[static_cast<std::size_t>(s) - 1].end;
      groups_.Run(g, from, stretch.end);
      slot.done_time.store(stretch.end, std::memory_order_release);
      if (s == slot.settle_stretch && Lay(g + 1)) Settle(g + 1);
      const Stretch* next = nullptr;
      const int releases_from = stretch.releases_from;
      const int releases_to = stretch.releases_to;
      const bool last = s + 1 == slot.stretches;
      if (last) {
        // Published before group g + 1's last stretch, which waits for this one, is released:
        // released first, it could end its group on another thread and publish g + 2 before
        // this store, which would then take the count of finished groups back.
        finished_.store(g + 1, std::memory_order_release);
        if (g + 1 >= limit_.load()) Wake(true);
      }
      for (int t = releases_from; t < releases_to; ++t) Release(g + 1, t, &next);
      if (!last) Release(g, s + 1, &next);
      if (next == nullptr || context_.is_group_execution_cancelled()) return;
      g = next->group;
      s = next->index;
    }
  }

  // The calls of group g, the next to show, in proportion to the times it has taken, short of
  // the last call, which is shown once the group has taken all its times; never fewer than the
  // `calls_shown` already shown.
  int UnderWay(int g, int calls_shown, int calls) {
    if (g >= limit_.load()) return calls_shown;
    GroupSlot& slot = Slot(g);
    if (slot.group.load(std::memory_order_acquire) != g) return calls_shown;
    const long long taken = slot.done_time.load(std::memory_order_acquire) - slot.first;
    const int under_way =
        static_cast<int>(std::min<long long>(calls - 1, calls * taken / (slot.end - slot.first)));
    return std::max(under_way, calls_shown);
  }

  // A look that would show a multiple of 4 calls, a whole turn of the spinner, shows one call
  // fewer: the glyph on the screen then moves from one look to the next, as the work does. The
  // call held back comes with the next look; the last look of the phase shows everything.
  static void HoldBackAWholeTurn(int shown, int calls_shown, int calls, int& target_group,
                                 int& target_calls) {
    const long long advance =
        static_cast<long long>(target_group - shown) * calls + target_calls - calls_shown;
    if (advance <= 0 || advance % 4 != 0) return;
    if (target_calls > 0) {
      --target_calls;
    } else {
      --target_group;
      target_calls = calls - 1;
    }
  }

  void Wake(bool done) {
    {
      const std::lock_guard lock(mutex_);
      wake_ = true;
      done_ = done_ || done;
    }
    changed_.notify_one();
  }

  WavefrontGroups& groups_;
  const WavefrontPlan plan_;
  // A stretch to time `to` reads the elements up to `to` - 1 and, ahead of its chain 0, element
  // `to` (the vector sweep loads its term and sum for the next time): the last chain of the group
  // before takes that element at time `to` + Chains() - 1, the last time of a stretch that ends at
  // `to` + lag_.
  const int lag_;
  const int ahead_;
  std::atomic<int> limit_;
  std::vector<GroupSlot> ring_;
  // For each group: its leave from the calling thread and its being laid out, still to come.
  std::unique_ptr<std::atomic<int>[]> gates_;
  std::atomic<int> finished_{0};  ///< groups that have taken all their times
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wake_ = false;  ///< under mutex_
  bool done_ = false;  ///< under mutex_: the last group is done
  const oneapi::tbb::global_control workers_;
  const oneapi::tbb::global_control stacks_;
  oneapi::tbb::task_arena arena_;
  ThreadEntry entry_;
  // A break cancels the tasks not yet begun through the group's context.
  oneapi::tbb::task_group_context context_;
  oneapi::tbb::task_group tasks_{context_};
};

}  // namespace

int RunWavefront(WavefrontGroups& groups, PhaseHooks& hooks, const WavefrontPlan& plan) {
  Wavefront wavefront(groups, plan);
  return wavefront.Run(hooks);
}

}  // namespace zelmar
