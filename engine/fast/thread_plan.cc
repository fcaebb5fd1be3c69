#include "engine/fast/thread_plan.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zelmar {
namespace {

// Below this many elements (about 10000 places) a phase is over before the threads pay for
// themselves: see the thread counts in bench/phase_bench.cc.
constexpr int kSmallestThreadedElementCount = 2500;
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
// threads are asked for beforehand: as many as the plan wants, all alive at once, then let go.
// The workers the library already holds from an earlier phase count against a limit too, which
// can only make the answer smaller. Returns how many the system gave.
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
    const int given = ThreadsTheSystemGives(threads);
    if (given > 1) plan.threads = given;
  }
  return plan;
}

}  // namespace zelmar
