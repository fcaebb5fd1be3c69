#include "platform/posix/posix_thread_budget.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/posix/signals.h"

namespace zelmar {
namespace {

// Room that a thread takes from the address space besides its stack: the memory allocator keeps
// an arena for each thread that allocates, reserved 64 MiB at a time, and the task library its
// share; and room kept for the rest of the run.
constexpr std::size_t kRoomBesidesStack = std::size_t{65} << 20;
constexpr std::size_t kSpareRoom = std::size_t{16} << 20;

// The address space the process has now, from the first field of /proc/self/statm (pages); 0
// when it cannot be read.
std::size_t AddressSpaceInUse() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  const std::uint64_t pages = std::strtoull(text, nullptr, 10);
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// How many threads of `stack_bytes` the address space has room for, at most `wanted`.
int ThreadsWithRoom(int wanted, std::size_t stack_bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const std::size_t in_use = AddressSpaceInUse();
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  if (in_use == 0 || in_use + kSpareRoom >= most) return 0;
  const std::size_t room = (most - in_use - kSpareRoom) / (stack_bytes + kRoomBesidesStack);
  return static_cast<int>(std::min<std::size_t>(room, static_cast<std::size_t>(wanted)));
}

// Threads of the probe wait here until all are started, so that they are alive at once.
struct ProbeGate {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t opened = PTHREAD_COND_INITIALIZER;
  bool open = false;
};

void* WaitAtGate(void* argument) {
  auto* gate = static_cast<ProbeGate*>(argument);
  pthread_mutex_lock(&gate->mutex);
  while (!gate->open) pthread_cond_wait(&gate->opened, &gate->mutex);
  pthread_mutex_unlock(&gate->mutex);
  return nullptr;
}

// The threads of this process as the kernel counts them (the Threads line of
// /proc/self/status), or -1 when it cannot be read.
int ThreadsOfThisProcess() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  const char* const line = std::strstr(text, "\nThreads:");
  return line == nullptr ? -1 : std::atoi(line + 9);
}

// A joined thread still counts against the limit on the user's processes for a moment after
// the join returns, until the kernel has let it go, which it does before it takes the thread
// from the process's list. The threads of the task library come straight after the probe, so
// the probe waits until its own are off the list (at most some milliseconds).
void WaitUntilLetGo(int threads_before) {
  constexpr int kMostWaits = 2000;
  const timespec pause{0, 50'000};
  for (int i = 0; i < kMostWaits; ++i) {
    const int now = ThreadsOfThisProcess();
    if (now < 0 || now <= threads_before) return;
    nanosleep(&pause, nullptr);
  }
}

// How many of `wanted` threads of `stack_bytes` the system starts at once.
int ThreadsTheSystemStarts(int wanted, std::size_t stack_bytes) {
  const int threads_before = ThreadsOfThisProcess();
  constexpr int kMostProbed = 1024;
  pthread_t probes[kMostProbed];
  wanted = std::min(wanted, kMostProbed);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  ProbeGate gate;
  int started = 0;
  while (started < wanted &&
         pthread_create(&probes[started], &attributes, WaitAtGate, &gate) == 0) {
    ++started;
  }
  pthread_attr_destroy(&attributes);
  pthread_mutex_lock(&gate.mutex);
  gate.open = true;
  pthread_cond_broadcast(&gate.opened);
  pthread_mutex_unlock(&gate.mutex);
  for (int i = 0; i < started; ++i) pthread_join(probes[i], nullptr);
  WaitUntilLetGo(threads_before);
  return started;
}

}  // namespace

int PosixThreadBudget::UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max(1, CPU_COUNT(&cores));
}

int PosixThreadBudget::ThreadsGiven(int wanted, std::size_t stack_bytes) {
  if (!limited_ && wanted <= given_) return wanted;
  const int with_room = ThreadsWithRoom(wanted, stack_bytes);
  const int started = ThreadsTheSystemStarts(with_room, stack_bytes);
  // Once the system has refused a thread or the room ran short, the answer is what it gives
  // now, beside the threads the task library already has: the library starts new threads only
  // beyond those, up to the answer, and there is room for that many.
  limited_ = limited_ || started < wanted;
  if (limited_) return started;
  given_ = std::max(given_, started);
  return started;
}

void PosixThreadBudget::EnterComputeThread() { KeepProcessSignalsOffThisThread(); }

}  // namespace zelmar
