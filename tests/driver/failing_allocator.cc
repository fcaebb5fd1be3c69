/*
 * Replaces the global operator new and delete so that a test can make a chosen allocation fail.
 * ArmAllocationFault stores the plan and clears the counts; from then on each operator new asks
 * Refuse before it turns to malloc or aligned_alloc. A refusal becomes std::bad_alloc, or a null
 * pointer in the nothrow forms.
 */
#include "tests/driver/failing_allocator.h"

#include <cstdlib>
#include <new>

#include "tests/support/outside_world.h"

namespace zelmar::testing {
namespace {

// The field calls counts only the allocations that match the plan, and stops once ran_out is set;
// refused counts those turned down.
struct FaultState {
  bool armed = false;
  AllocationFault fault;
  long calls = 0;
  bool ran_out = false;
  long refused = 0;
};
FaultState state;

// Allocations made while OutsideWorld is active are neither counted nor refused. With fail_at 3,
// two matching calls pass and the third is refused; a lasting fault then refuses all that follow,
// while any other lets them pass, since the count has moved beyond 3.
bool Refuse(bool nothrow_array) {
  if (!state.armed || OutsideWorld::Active()) return false;
  if (!state.ran_out) {
    // This filter applies only while counting. Once memory has run out, the other forms of new
    // fail as well.
    if (state.fault.counted == Counted::kNothrowArray && !nothrow_array) return false;
    if (++state.calls != state.fault.fail_at) return false;
    state.ran_out = state.fault.lasting;
  }
  ++state.refused;
  return true;
}

// malloc(0) may return null, which would look like a failure, so an empty request asks for one
// byte.
void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  // Rounds up to a multiple: size 20 with alignment 16 gives 35 / 16 * 16 = 32. Size 0 would stay
  // 0, so one whole alignment is added.
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc takes whole multiples of the alignment only.
  return std::aligned_alloc(align, (size + align - 1) / align * align + (size == 0 ? align : 0));
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  if (Refuse(false)) throw std::bad_alloc();
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}

// A planned refusal and a real shortage throw the same exception; only RefusedAllocations tells
// them apart.
void* AllocateOrThrow(std::size_t size) {
  if (Refuse(false)) throw std::bad_alloc();
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void ArmAllocationFault(AllocationFault fault) { state = FaultState{true, fault, 0, false, 0}; }

// Works only after arming, because Refuse looks at armed first and arming again clears ran_out.
void RunOutOfMemory() { state.ran_out = true; }

// Leaves the count of refusals in place, so it can still be read until the next arming.
void DisarmAllocationFault() { state.armed = false; }

long RefusedAllocations() { return state.refused; }

}  // namespace zelmar::testing

using zelmar::testing::Allocate;
using zelmar::testing::AllocateAligned;
using zelmar::testing::AllocateAlignedOrThrow;
using zelmar::testing::AllocateOrThrow;
using zelmar::testing::Refuse;

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Refuse(false) ? nullptr : Allocate(size);
}
// The nothrow array forms alone pass true, which is what Counted::kNothrowArray selects.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Refuse(true) ? nullptr : Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Refuse(false) ? nullptr : AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Refuse(true) ? nullptr : AllocateAligned(size, alignment);
}
// free takes memory from both malloc and aligned_alloc, so size and alignment can be ignored. Each
// form is replaced, so that no block obtained above reaches a library delete that expects another
// source.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
