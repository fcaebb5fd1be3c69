#pragma once

#include <cstddef>

#include "platform/thread_budget.h"

namespace zelmar {

/// The threads this system gives the run. The cores are those of the process's affinity mask.
/// A thread asked for is one the system will start now (threads of a probe, started at once and
/// joined, since the task library ends the process when it is refused one) and for which the
/// address space has room under its limit: its stack and the allocator's arena that each thread
/// that allocates reserves. While the system gives every thread asked for, a later question for
/// no more threads has the same answer without a probe; once it has refused one, each question
/// is answered by what it gives at that moment.
class PosixThreadBudget final : public ThreadBudget {
 public:
  int UsableCores() override;
  int ThreadsGiven(int wanted, std::size_t stack_bytes) override;
  /// Keeps the signals sent to the process off the thread (signals.h).
  void EnterComputeThread() override;

 private:
  int given_ = 0;
  bool limited_ = false;
};

}  // namespace zelmar
