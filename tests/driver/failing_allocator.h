#pragma once

namespace zelmar::testing {

/// Which allocations a fault counts: every one, or only the non-throwing array form, which the
/// digit arrays are taken with.
enum class Counted { kEvery, kNothrowArray };

/// A lack of memory for the executable that links failing_allocator.cc, which replaces the global
/// operator new and new[] in all their forms. Only the program's allocations count: those made for
/// the outside world (OutsideWorld) go through untouched.
struct AllocationFault {
  Counted counted = Counted::kEvery;
  /// The allocation that fails, counted from 1 among those `counted`; 0 for none.
  long fail_at = 0;
  /// Whether every allocation after it fails too, as when memory has run out for good.
  bool lasting = false;
};

/// From now on allocations are counted and fail as `fault` says.
void ArmAllocationFault(AllocationFault fault);
/// From now on every allocation fails, until the fault is disarmed: memory has run out.
void RunOutOfMemory();
/// Allocations succeed again.
void DisarmAllocationFault();
/// The allocations refused since the fault was armed.
long RefusedAllocations();

}  // namespace zelmar::testing
