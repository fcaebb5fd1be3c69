#include "engine/fast/thread_plan.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zelmar {
namespace {

// Below this many elements (about 18000 places) a phase is over before the threads pay for
// themselves: the task library's start (a millisecond or so, while the calling thread sweeps on
// its own) and its end take about as long as the threads save. Measured as whole runs on one
// core and on all 15 of this project's build machine: about even at 16000 places, 15% faster
// with the threads at 18000 (see the thread counts in bench/thread_bench.cc).
constexpr int kSmallestThreadedElementCount = 4500;
// A stretch of 256 times of sixteen chains is a few microseconds of work, well above what handing
// a task to the library costs.
constexpr int kSmallestBlock = 256;

// Room that a thread takes from the address space besides its stack: the memory allocator keeps
// an arena for each thread that allocates, reserved 64 MiB at a time, and the library its share.
constexpr std::size_t kRoomBesidesStack = std::size_t{65} << 20;
constexpr std::size_t kSpareRoom = std::size_t{16} << 20;

// The task library ends the process when it cannot start a thread, and a thread's stack comes
// from the address space like the arrays: under a limit on it the phase does without threads
// unless the allocator can give, for a moment, room for all their stacks and more.
bool RoomForThreads(int threads) {
  const std::size_t room =
      static_cast<std::size_t>(threads) * (kWorkerStackBytes + kRoomBesidesStack) + kSpareRoom;
  void* volatile probe = ::operator new(room, std::nothrow);
  if (probe == nullptr) return false;
  ::operator delete(probe);
  return true;
}

// The task library also ends the process when the system refuses it a thread (a limit on the
// user's processes, say), and it starts its workers only once the tasks are under way. So the
// threads are asked for beforehand, all alive at once, then let go. Returns how many the system
// gave, up to `wanted`.
int ThreadsTheSystemGives(int wanted) {
  std::mutex mutex;
  std::condition_variable all_asked;
  bool asked = false;
  std::vector<std::thread> probes;
  try {
    probes.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
      probes.emplace_back([&] {
        std::unique_lock lock(mutex);
        all_asked.wait(lock, [&] { return asked; });
      });
    }
  } catch (const std::system_error&) {
    // The system gave no more: the count so far is the answer.
  } catch (const std::bad_alloc&) {
    // Nor is there memory for more threads.
  }
  {
    const std::lock_guard lock(mutex);
    asked = true;
  }
  all_asked.notify_all();
  for (std::thread& probe : probes) probe.join();
  return static_cast<int>(probes.size());
}

// The library keeps the workers it has started until the process ends, and a phase given no
// more threads than an earlier one starts none: only the threads beyond those are asked for.
int WorkersTheLibraryMayUse(int wanted) {
  static std::atomic<int> started_before{0};
  const int before = started_before.load();
  if (wanted <= before) return wanted;
  const int workers = before + ThreadsTheSystemGives(wanted - before);
  started_before.store(workers);
  return workers;
}

}  // namespace

int UsableCores() { return std::max(1, oneapi::tbb::info::default_concurrency()); }

WavefrontPlan PlanForElements(int element_count, int most_threads) {
  WavefrontPlan plan;
  plan.smallest_block = kSmallestBlock;
  if (element_count < kSmallestThreadedElementCount) return plan;
  // Each thread should find two stretches of the wave ahead of it.
  const int most_useful = std::max(1, element_count / (4 * kSmallestBlock));
  const int threads = std::max(1, std::min(most_threads, most_useful));
  if (threads > 1 && RoomForThreads(threads)) {
    const int workers = WorkersTheLibraryMayUse(threads);
    if (workers > 1) plan.threads = workers;
  }
  return plan;
}

}  // namespace zelmar
