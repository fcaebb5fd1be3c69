#include "engine/fast/wavefront_schedule.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "engine/fast/compute_thread_entry.h"

#if defined(__SANITIZE_THREAD__)
#define ZELMAR_UNCHECKED_BY_THREAD_SANITIZER __attribute__((no_sanitize("thread")))
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELMAR_UNCHECKED_BY_THREAD_SANITIZER __attribute__((no_sanitize("thread")))
#endif
#endif
#ifndef ZELMAR_UNCHECKED_BY_THREAD_SANITIZER
#define ZELMAR_UNCHECKED_BY_THREAD_SANITIZER
#endif

namespace zelmar {
namespace {

// The break check stays within a few milliseconds of a request while the tasks run.
constexpr std::chrono::milliseconds kBreakCheckInterval{1};
// Two to four stretches of a group for each thread: each stretch costs about a microsecond
// beside its sweep (the chains' state and the elements at its edges come from the thread that
// took the stretch before, and the claims), which on stretches of 256 times is a quarter of the
// work; with fewer stretches a thread that another program holds back delays more of the wave.
constexpr int kStretchesPerThread = 2;
// How many groups the tasks may begin beyond those the calling thread has shown: many more than
// are under way at once (about a group for each stretch), few enough that a pause, which holds
// the calling thread in a break check, holds the tasks within some milliseconds.
constexpr int kGroupsAheadPerThread = 32;
// Fewer stretches than this to a group, and the wave is too short to pay: the rest of the phase
// runs on one thread.
constexpr int kFewestStretches = 3;

// Where one group stands. The claim makes one thread at a time the owner of the group's next
// stretch; the owner alone touches the plain members, and publishes its progress in done_time.
struct alignas(64) GroupProgress {
  std::atomic<bool> claimed{false};
  std::atomic<bool> begun{false};
  std::atomic<int> done_time{0};  ///< every time before this one is taken
  int first = 0;                  ///< set before begun, read after it
  int end = 0;
  int settled = 0;
  int width = 0;
  int shift = 0;  ///< the group's stretches end where (time + shift) is a multiple of width
};

class Wavefront {
 public:
  Wavefront(WavefrontGroups& groups, const WavefrontPlan& plan, oneapi::tbb::task_arena& arena)
      : groups_(groups),
        plan_(plan),
        lag_(groups.Chains()),
        limit_(groups.GroupLimit()),
        groups_ahead_(kGroupsAheadPerThread * plan.threads),
        progress_(new GroupProgress[static_cast<std::size_t>(limit_) + 1]),
        arena_(arena) {}

  int Run(PhaseHooks& hooks) {
    if (!Claim(0)) return 0;
    Spawn(0);
    int shown = 0;
    try {
      for (;;) {
        // Woken only when the tasks have all ended: a wake-up for every finished group would
        // take a core from the tasks many thousand times a phase.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kBreakCheckInterval, [&] { return quiet_ends_ == busy_starts_; });
        const bool quiet = quiet_ends_ == busy_starts_;
        lock.unlock();
        const int finished = finished_groups_.load();
        hooks.BreakCheck();
        const int shown_before = shown;
        if (shown < finished) {
          groups_.ShowGroups(shown, finished);
          shown = finished;
        }
        if (LetTasksGoOn(shown_before, shown)) continue;
        if (quiet && shown == finished) return shown;
      }
    } catch (...) {
      cancelled_.store(true);
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return quiet_ends_ == busy_starts_; });
      throw;
    }
  }

 private:
  // Group g's next stretch of times, from `from`. The stretches of group g end `lag_` times
  // before those of group g - 1, so that a stretch waits for no more of the group before it than
  // it reads: the one stretch that ends at the same elements. The last stretch takes in a short
  // remainder.
  static int StretchEnd(const GroupProgress& p, int from) {
    const int next = from - (from + p.shift) % p.width + p.width;
    return next > p.end - p.width / 2 ? p.end : next;
  }

  // Begins the group that waited for the calling thread, now that `after` groups are shown,
  // `before` having been. Whether a task was started.
  bool LetTasksGoOn(int before, int after) {
    if (after == before) return false;
    shown_.store(after);
    bool started = false;
    for (int g = before + groups_ahead_; g < after + groups_ahead_ && g < limit_.load(); ++g) {
      if (Claim(g)) {
        Spawn(g);
        started = true;
      }
    }
    return started;
  }

  // Whether group g could take its next step now: begin (once group g - 1 has settled where it
  // starts) or take its next stretch (once group g - 1 has taken what that stretch reads).
  bool Ready(int g) const {
    if (g >= limit_.load() || cancelled_.load()) return false;
    const GroupProgress& p = progress_[static_cast<std::size_t>(g)];
    if (!p.begun.load() && g >= shown_.load() + groups_ahead_) return false;
    if (g == 0 && !p.begun.load()) return true;
    if (g == 0) return p.done_time.load() < p.end;
    const GroupProgress& before = progress_[static_cast<std::size_t>(g) - 1];
    if (!before.begun.load()) return false;
    const int before_done = before.done_time.load();
    if (!p.begun.load()) return before_done >= before.settled;
    const int from = p.done_time.load();
    if (from >= p.end) return false;
    return before_done >= std::min(StretchEnd(p, from) + lag_, before.end);
  }

  // Makes this thread the owner of group g's next stretch if it is ready, beginning the group
  // first where needed. The re-check after a released claim catches readiness that came while
  // another thread held it.
  bool Claim(int g) {
    for (;;) {
      if (!Ready(g)) return false;
      GroupProgress& p = progress_[static_cast<std::size_t>(g)];
      if (p.claimed.exchange(true)) return false;
      if (!p.begun.load() && Ready(g)) BeginGroup(g, p);
      if (p.begun.load() && Ready(g)) return true;
      p.claimed.store(false);
    }
  }

  void BeginGroup(int g, GroupProgress& p) {
    if (!groups_.Begin(g)) {
      EndAt(g);
      return;
    }
    p.first = groups_.FirstTime(g);
    p.end = groups_.EndTime(g);
    p.settled = groups_.SettledTime(g);
    const int span = p.end - p.first;
    // Some stretches for every thread, so that a slow one holds up little of the wave; a width
    // that is a power of two changes seldom from group to group, which keeps the stretches of
    // neighbouring groups in step.
    const auto even_share = static_cast<unsigned>(span / (kStretchesPerThread * plan_.threads));
    p.width = std::max(plan_.smallest_block, static_cast<int>(std::bit_floor(even_share)));
    if (span < kFewestStretches * p.width) {
      EndAt(g);
      return;
    }
    p.shift = static_cast<int>((static_cast<long long>(g) * lag_) % p.width);
    p.done_time.store(p.first);
    p.begun.store(true);
  }

  void EndAt(int g) {
    int limit = limit_.load();
    while (g < limit && !limit_.compare_exchange_weak(limit, g)) {
    }
  }

  // The library hands a task to its thread by means that ThreadSanitizer does not see (it is not
  // built with it), so the task's reading of its own two fields is left unchecked. All it goes on
  // to read comes after a load of in_flight_, which the spawner raised before the hand-over.
  struct Task {
    Wavefront* wavefront;
    int group;
    ZELMAR_UNCHECKED_BY_THREAD_SANITIZER void operator()() const {
      EnterComputeThread();
      wavefront->Work(group);
    }
  };

  // A task that the calling thread spawns when none is under way begins a busy spell; the task
  // that ends it counts it off under the mutex, after which it touches nothing of this object.
  void Spawn(int g) {
    if (in_flight_.fetch_add(1) == 0) ++busy_starts_;
    arena_.enqueue(Task{this, g});
  }

  // Takes owned stretches one after another: after each, the group behind (which reads what was
  // just written) goes on on this thread, and the next stretch of the same group as a new task.
  void Work(int g) {
    in_flight_.load(std::memory_order_acquire);
    for (;;) {
      TakeStretch(g);
      const bool behind = Claim(g + 1);
      const bool same = Claim(g);
      if (behind && same) Spawn(g);
      if (behind) {
        ++g;
      } else if (!same) {
        break;
      }
    }
    if (in_flight_.fetch_sub(1) == 1) {
      std::lock_guard lock(mutex_);
      ++quiet_ends_;
      changed_.notify_all();
    }
  }

  void TakeStretch(int g) {
    GroupProgress& p = progress_[static_cast<std::size_t>(g)];
    const int from = p.done_time.load();
    const int to = StretchEnd(p, from);
    if (!cancelled_.load()) groups_.Run(g, from, to);
    p.done_time.store(to);
    if (to == p.end) {
      // Group g + 1 can finish between group g's last store and this one.
      int finished = finished_groups_.load();
      while (finished < g + 1 && !finished_groups_.compare_exchange_weak(finished, g + 1)) {
      }
    }
    p.claimed.store(false);
  }

  WavefrontGroups& groups_;
  const WavefrontPlan plan_;
  // A stretch to time `to` reads the elements up to `to` - 1 and, ahead of its chain 0, element
  // `to` (the vector sweep loads its term and sum for the next time): the last chain of the group
  // before takes that element at time `to` + Chains() - 1, the last time of a stretch that ends at
  // `to` + lag_.
  const int lag_;
  std::atomic<int> limit_;
  const int groups_ahead_;
  std::atomic<int> shown_{0};  ///< groups the calling thread has shown
  std::unique_ptr<GroupProgress[]> progress_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> in_flight_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> finished_groups_{0};
  int quiet_ends_ = 0;   ///< under mutex_: busy spells ended
  int busy_starts_ = 0;  ///< busy spells begun; only the calling thread begins them
  oneapi::tbb::task_arena& arena_;
};

}  // namespace

// The threads, and a task for each that holds its thread until all have come: a thread that has
// taken one cannot take another, so the library starts as many threads as the plan has. A task
// lets go once all are there, when the wavefront begins, or after kLongestWaitForThreads, and
// waits asleep, so as not to take a core from the calling thread's own sweeps.
struct WavefrontThreads::Threads {
  explicit Threads(const WavefrontPlan& wavefront_plan)
      : plan(wavefront_plan),
        // The calling thread only watches, so every thread of the plan is a worker of the library.
        workers(global_control::max_allowed_parallelism,
                static_cast<std::size_t>(wavefront_plan.threads) + 1),
        stacks(global_control::thread_stack_size, kWorkerStackBytes),
        arena(wavefront_plan.threads, 0),
        asked(std::chrono::steady_clock::now()) {
    try {
      for (int i = 0; i < plan.threads; ++i) {
        {
          const std::lock_guard lock(mutex);
          ++holds_left;
        }
        holds_asked.fetch_add(1);
        arena.enqueue(Hold{this});
      }
    } catch (...) {
      LetGo();
      throw;
    }
  }

  ~Threads() { LetGo(); }

  void Release() {
    const std::lock_guard lock(mutex);
    released = true;
    let_go.notify_all();
  }

  void LetGo() {
    Release();
    std::unique_lock lock(mutex);
    all_let_go.wait(lock, [&] { return holds_left == 0; });
  }

  // Three in four of the threads: the library may start the last of them some milliseconds
  // later, and they join the wavefront as they come.
  bool Ready() const {
    return arrived.load() >= plan.threads - plan.threads / 4 ||
           std::chrono::steady_clock::now() - asked >= kLongestWaitForThreads;
  }

  // The task's reading of its own field is left unchecked, as for the wavefront's tasks: all it
  // goes on to read comes after a load of holds_asked, which the constructor raised before the
  // hand-over.
  struct Hold {
    Threads* threads;
    ZELMAR_UNCHECKED_BY_THREAD_SANITIZER void operator()() const { threads->HoldThisThread(); }
  };

  // The library's threads take the holds as a phase begins, the holds being queued before any task
  // of the wavefront. A thread that comes once the holds have let go may find them all taken (a
  // thread let go early can take a second), so every task, not only the hold, begins with the
  // compute-thread entry.
  void HoldThisThread() {
    holds_asked.load(std::memory_order_acquire);
    EnterComputeThread();
    std::unique_lock lock(mutex);
    if (arrived.fetch_add(1) + 1 == plan.threads) let_go.notify_all();
    let_go.wait_for(lock, kLongestWaitForThreads,
                    [&] { return released || arrived.load() >= plan.threads; });
    // After this the task touches nothing of the object.
    if (--holds_left == 0) all_let_go.notify_all();
  }

  using global_control = oneapi::tbb::global_control;
  // Time enough for the library to start its threads on a machine of its own.
  static constexpr std::chrono::milliseconds kLongestWaitForThreads{4};

  const WavefrontPlan plan;
  const global_control workers;
  const global_control stacks;
  oneapi::tbb::task_arena arena;
  const std::chrono::steady_clock::time_point asked;
  std::atomic<int> holds_asked{0};
  std::atomic<int> arrived{0};
  std::mutex mutex;
  std::condition_variable let_go;
  std::condition_variable all_let_go;
  bool released = false;  ///< under mutex
  int holds_left = 0;     ///< under mutex
};

WavefrontThreads::WavefrontThreads(const WavefrontPlan& plan)
    : threads_(std::make_unique<Threads>(plan)) {}

WavefrontThreads::~WavefrontThreads() = default;

bool WavefrontThreads::Ready() const { return threads_->Ready(); }

int WavefrontThreads::RunWavefront(WavefrontGroups& groups, PhaseHooks& hooks) {
  threads_->Release();
  Wavefront wavefront(groups, threads_->plan, threads_->arena);
  return wavefront.Run(hooks);
}

}  // namespace zelmar
