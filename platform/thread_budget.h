#pragma once

#include <cstddef>

namespace zelmar {

/// The threads that the system gives a run for computing beside the calling thread, and what
/// each of them does first. The engine is handed one, as it is handed the break check, and asks
/// before each phase that could run on several threads; without one a phase runs on one thread.
class ThreadBudget {
 public:
  virtual ~ThreadBudget() = default;
  /// The cores this process may run on.
  virtual int UsableCores() = 0;
  /// How many of `wanted` threads, each with a stack of `stack_bytes`, the system will give at
  /// once and has room for, beside the threads that the engine's task library already has (it
  /// keeps those it started, and starts new ones only beyond them).
  virtual int ThreadsGiven(int wanted, std::size_t stack_bytes) = 0;
  /// Runs on each computing thread before any of its work.
  virtual void EnterComputeThread() = 0;
};

}  // namespace zelmar
