/*
 * Keeps a replaceable callback that is asked for the live thread count.
 */
#include "engine/fast/live_thread_count.h"

#include <atomic>

#include "engine/phases.h"

namespace zelmar {
namespace {

std::atomic<int (*)()> source{nullptr};

}  // namespace

void SetLiveThreadCount(int (*live_thread_count)()) { source.store(live_thread_count); }

int CurrentLiveThreadCount() {
  // Loaded once, so the pointer tested is the pointer called.
  const auto count = source.load();
  return count != nullptr ? count() : -1;
}

}  // namespace zelmar
