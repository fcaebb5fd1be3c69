#include "platform/posix/output_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <string>
#include <thread>

namespace zelmar::testing {
namespace {

// Waits for output with real FIFOs and pipes: a request to end (in flags of the test's own)
// ends every wait, with a signal to the waiting thread as the program's handlers send it.
class OutputWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelmar-wait-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fifo_ = folder_ + "/pi.txt";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous_);
    // A reader gone comes back as EPIPE, as in the programs.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    sigaction(SIGUSR1, &previous_, nullptr);
    unlink(fifo_.c_str());
    rmdir(folder_.c_str());
  }

  /// A pipe whose write end is full; the write end blocks unless `non_blocking`.
  static void FullPipe(int (&fds)[2], bool non_blocking) {
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    if (!non_blocking) fcntl(fds[1], F_SETFL, 0);
  }

  RequestFlags flags;
  int shown = 0;
  OutputWait wait{flags, [this] { ++shown; }};
  std::string folder_;
  std::string fifo_;
  struct sigaction previous_ {};
};

TEST_F(OutputWaitTest, AFifoIsOpenedOnceItsReaderComesAndTheScreenIsShownBeforeTheWait) {
  auto opened = std::async(std::launch::async,
                           [this] { return wait.Open(fifo_.c_str(), O_WRONLY | O_CLOEXEC, 0666); });
  // The blocking open of the reader returns once the writer has opened too.
  const int reader = open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = opened.get();
  ASSERT_GE(writer, 0);
  EXPECT_NE(fcntl(writer, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(wait.Write(writer, "pi = 3+.\r\n"), 0);
  char bytes[16] = {};
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 10);
  close(writer);
  close(reader);
  EXPECT_LE(shown, 1);
}

TEST_F(OutputWaitTest, TheWaitForAReaderEndsOnARequestToEnd) {
  auto opened = std::async(std::launch::async, [this] {
    const int fd = wait.Open(fifo_.c_str(), O_WRONLY | O_CLOEXEC, 0666);
    return std::make_pair(fd, errno);
  });
  // Whenever the request comes, before the wait or during it, the open gives up.
  flags.Terminate(143);
  const auto [fd, error] = opened.get();
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(shown, 1) << "the screen is shown once, as the wait begins";

  // With a request pending, no reader is waited for at all.
  shown = 0;
  EXPECT_EQ(wait.Open(fifo_.c_str(), O_WRONLY | O_CLOEXEC, 0666), -1);
  EXPECT_EQ(errno, EINTR);
}

TEST_F(OutputWaitTest, AWaitForRoomEndsOnARequestToEndWhetherTheDescriptorBlocksOrNot) {
  for (const bool non_blocking : {true, false}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    RequestFlags own;
    std::atomic<int> waits = 0;
    const OutputWait this_wait{own, [&waits] { ++waits; }};
    int fds[2];
    FullPipe(fds, non_blocking);
    std::promise<pthread_t> writer_thread;
    auto written = std::async(std::launch::async, [&] {
      writer_thread.set_value(pthread_self());
      return this_wait.Write(fds[1], std::string(100000, 'y'));
    });
    const pthread_t thread = writer_thread.get_future().get();
    // The request comes once the writer waits: one that came before would end the write
    // before any wait began, with nothing to show.
    while (waits.load() == 0) std::this_thread::yield();
    own.Terminate(143);
    pthread_kill(thread, SIGUSR1);
    EXPECT_EQ(written.get(), EINTR);
    EXPECT_EQ(waits, 1);
    close(fds[1]);
    close(fds[0]);
  }
}

TEST_F(OutputWaitTest, WriteWhatFitsNeverWaits) {
  int fds[2];
  FullPipe(fds, /*non_blocking=*/true);
  char one[1];
  ASSERT_EQ(read(fds[0], one, 1), 1);
  EXPECT_EQ(OutputWait::WriteWhatFits(fds[1], std::string(100000, 'z')), 0);
  close(fds[0]);
  // The reader gone: the fault is reported, not waited for.
  EXPECT_EQ(OutputWait::WriteWhatFits(fds[1], "z"), EPIPE);
  close(fds[1]);
}

TEST_F(OutputWaitTest, OutputWithRoomIsWrittenEvenWithARequestPending) {
  flags.Terminate(143);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(wait.Write(fds[1], "the leave sequence"), 0);
  char bytes[32] = {};
  EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 18);
  EXPECT_EQ(shown, 0);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zelmar::testing
