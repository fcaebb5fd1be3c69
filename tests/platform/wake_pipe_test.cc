#include "platform/posix/wake_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

namespace zelmar::testing {
namespace {

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

// A signal handler wakes the pipe: a wake must never block, not even on a pipe that nobody has
// drained and that is full, and a drain must return on an empty one.
TEST(WakePipeTest, WakesAndDrainsWithoutEverBlocking) {
  WakePipe pipe;
  ASSERT_TRUE(pipe.Open());
  const int read_fd = pipe.read_fd();
  ASSERT_GE(read_fd, 0);
  EXPECT_NE(fcntl(read_fd, F_GETFD) & FD_CLOEXEC, 0) << "the read end is closed on exec";

  EXPECT_FALSE(Readable(read_fd));
  pipe.Wake();
  EXPECT_TRUE(Readable(read_fd));
  pipe.Drain();
  EXPECT_FALSE(Readable(read_fd));

  // More bytes than any system's pipe holds.
  for (int wake = 0; wake < (1 << 17); ++wake) pipe.Wake();
  EXPECT_TRUE(Readable(read_fd));
  pipe.Drain();
  EXPECT_FALSE(Readable(read_fd));
  pipe.Drain();

  pipe.Close();
  EXPECT_EQ(pipe.read_fd(), -1);
  pipe.Wake();  // a closed pipe ignores a late wake
}

}  // namespace
}  // namespace zelmar::testing
