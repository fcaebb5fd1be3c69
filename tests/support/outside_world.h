#pragma once

namespace zelmar::testing {

/// The fakes stand for the world outside the program (the terminal, the disk, the printer,
/// standard error), and what they keep is not the program's memory. While one of these is alive
/// on a thread, a test that takes the program's memory away lets that thread's allocations through.
class OutsideWorld {
 public:
  OutsideWorld() { ++depth_; }
  ~OutsideWorld() { --depth_; }
  OutsideWorld(const OutsideWorld&) = delete;
  OutsideWorld& operator=(const OutsideWorld&) = delete;

  static bool Active() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace zelmar::testing
