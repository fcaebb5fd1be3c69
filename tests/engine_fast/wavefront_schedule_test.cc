// The threaded wavefront's schedule on its own, with groups that do no arithmetic but check, as
// each stretch begins, that what it reads is there: the stretch before it in its group, the
// elements of the group before it up to where it reads, that group's settled time before the
// group is set up; and on the calling thread that each group is shown in order, its last call
// only once the group has taken all its times, and that no group is swept beyond those shown.
// Each shape is swept many times, since a fault of the schedule shows only in some orders of
// the threads.

#include "engine/fast/threads/wavefront_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/series_state.h"

namespace zelmar::testing {
namespace {

// What a wavefront of groups looks like: as in phase 3, each group begins some elements on from
// the one before and every group ends at the same time, so that its last stretches are short
// and its settled time falls late in the last groups.
struct Shape {
  int groups = 0;    ///< the groups there are
  int begun = 0;     ///< Begin is false from this group on
  int chains = 0;    ///< per group
  int step = 0;      ///< FirstTime moves on by this much from group to group
  int settle = 0;    ///< SettledTime is this much after FirstTime
  int end = 0;       ///< EndTime of every group
  int calls = 0;     ///< per group
  int threads = 0;   ///< of the plan
  int smallest = 0;  ///< the plan's shortest stretch
  int sweeps = 0;    ///< times the shape is swept
};

std::string Describe(const Shape& shape) {
  return std::to_string(shape.groups) + " groups (" + std::to_string(shape.begun) + " begun), " +
         std::to_string(shape.chains) + " chains, end " + std::to_string(shape.end) + ", " +
         std::to_string(shape.threads) + " threads, stretches of " +
         std::to_string(shape.smallest) + " or more";
}

class CheckedGroups final : public WavefrontGroups {
 public:
  explicit CheckedGroups(const Shape& shape)
      : shape_(shape),
        done_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(shape.groups))),
        begun_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(shape.groups))) {
    for (int g = 0; g < shape.groups; ++g) {
      done_[static_cast<std::size_t>(g)].store(FirstTime(g));
      begun_[static_cast<std::size_t>(g)].store(false);
    }
  }

  int Chains() const override { return shape_.chains; }
  int GroupLimit() const override { return shape_.groups; }
  bool Begin(int g) override {
    if (g >= shape_.begun) return false;
    if (g > 0 && Done(g - 1) < SettledTime(g - 1)) Fault("group begun before it was settled");
    begun_[static_cast<std::size_t>(g)].store(true);
    return true;
  }
  int FirstTime(int g) const override { return 1 + shape_.step * g; }
  int EndTime(int /*g*/) const override { return shape_.end; }
  int SettledTime(int g) const override { return FirstTime(g) + shape_.settle; }
  int CallsPerGroup() const override { return shape_.calls; }

  void Run(int g, int from, int to) override {
    if (!begun_[static_cast<std::size_t>(g)].load()) Fault("stretch of a group not begun");
    if (Done(g) != from) Fault("stretches of a group out of order");
    if (g < shown_.load()) Fault("stretch of a group already shown");
    // Chain 0 takes element to - 1 and reads element to, which the last chain of group g - 1
    // takes at time to + chains - 1.
    if (g > 0 && Done(g - 1) < std::min(to + shape_.chains, EndTime(g - 1))) {
      Fault("stretch ahead of the group before it");
    }
    // Some work, so that the threads overtake one another in many ways.
    unsigned spin = 0;
    for (int t = from; t < to; ++t) spin = spin * 31 + static_cast<unsigned>(t);
    sink_.fetch_add(spin, std::memory_order_relaxed);
    done_[static_cast<std::size_t>(g)].store(to);
  }

  void Show(int g, int from, int to) override {
    if (g != shown_.load() || from != calls_shown_ || to <= from || to > shape_.calls) {
      Fault("calls shown out of order");
    }
    calls_shown_ = to;
    if (to == shape_.calls) {
      if (Done(g) != EndTime(g)) Fault("group shown whole before it had taken all its times");
      shown_.store(g + 1);
      calls_shown_ = 0;
    }
  }

  // After the wavefront: every group shown was taken whole, none after it was touched.
  void CheckTheEnd(int returned) {
    if (returned != shown_.load()) Fault("groups swept other than those shown");
    for (int g = returned; g < shape_.groups; ++g) {
      if (Done(g) != FirstTime(g)) Fault("a group past those shown was swept");
    }
  }

  std::string fault() const {
    const char* const what = first_fault_.load();
    return what == nullptr ? "" : what;
  }

 private:
  int Done(int g) const { return done_[static_cast<std::size_t>(g)].load(); }
  void Fault(const char* what) {
    const char* none = nullptr;
    first_fault_.compare_exchange_strong(none, what);
  }

  const Shape shape_;
  std::unique_ptr<std::atomic<int>[]> done_;  ///< per group: the times before this one taken
  std::unique_ptr<std::atomic<bool>[]> begun_;
  std::atomic<int> shown_{0};
  int calls_shown_ = 0;
  std::atomic<unsigned> sink_{0};
  std::atomic<const char*> first_fault_{nullptr};
};

class QuietHooks final : public PhaseHooks {
 public:
  void BreakCheck() override {}
  void SpinnerStep(int /*phase*/) override {}
};

// Sweeps `shape` many times; stops at the first fault.
void ExpectSoundSweeps(const Shape& shape) {
  for (int sweep = 0; sweep < shape.sweeps; ++sweep) {
    CheckedGroups groups(shape);
    QuietHooks hooks;
    const int returned = RunWavefront(groups, hooks, WavefrontPlan{shape.threads, shape.smallest});
    groups.CheckTheEnd(returned);
    ASSERT_EQ(groups.fault(), "") << Describe(shape) << ", sweep " << sweep;
  }
}

// The shapes of the small phases, where groups are few and end soon after they begin (phase 3
// at ElementCount 451 on two threads among them), and of longer ones where the ring of groups is
// used again.
TEST(WavefrontSchedule, EveryStretchFindsWhatItReadsAndTheGroupsAreShownInOrder) {
  if (!kEngineThreads) GTEST_SKIP() << "built without the task library: no threaded phase";
  const Shape shapes[] = {
      // groups, begun, chains, step, settle, end, calls, threads, smallest, sweeps
      {14, 14, 16, 32, 63, 467, 16, 2, 16, 400},  {14, 9, 16, 32, 63, 467, 16, 2, 16, 400},
      {14, 14, 16, 32, 63, 467, 16, 3, 16, 400},  {6, 6, 32, 48, 95, 300, 32, 2, 16, 400},
      {20, 20, 4, 8, 12, 200, 8, 2, 8, 400},      {20, 20, 4, 8, 12, 200, 8, 7, 4, 400},
      {6, 6, 16, 8, 63, 120, 16, 64, 16, 400},    {300, 300, 16, 3, 63, 1200, 16, 2, 16, 40},
      {300, 260, 16, 3, 63, 1200, 16, 3, 16, 40},
  };
  for (const Shape& shape : shapes) {
    ExpectSoundSweeps(shape);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zelmar::testing
