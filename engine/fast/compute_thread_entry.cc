/*
 * Keeps one process-wide function pointer and calls it at most once per thread.
 */
#include "engine/fast/compute_thread_entry.h"

#include <atomic>

#include "engine/phases.h"

namespace zelmar {
namespace {

std::atomic<ComputeThreadEntry> entry{nullptr};

}  // namespace

void SetComputeThreadEntry(ComputeThreadEntry thread_entry) { entry.store(thread_entry); }

void EnterComputeThread() {
  thread_local bool entered = false;
  if (entered) return;
  // Set even when the entry is null, so one stored later does not run on this thread.
  entered = true;
  if (const ComputeThreadEntry thread_entry = entry.load()) thread_entry();
}

}  // namespace zelmar
