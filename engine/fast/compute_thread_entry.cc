#include "engine/fast/compute_thread_entry.h"

#include <atomic>

#include "engine/phases.h"

namespace zelmar {
namespace {

std::atomic<ComputeThreadEntry> entry{nullptr};

}  // namespace

void SetComputeThreadEntry(ComputeThreadEntry thread_entry) { entry.store(thread_entry); }

ComputeThreadEntry CurrentComputeThreadEntry() { return entry.load(); }

}  // namespace zelmar
