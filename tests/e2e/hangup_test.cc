// A terminal that hangs up under a run: the run ends at once with the status of SIGHUP, whether
// the signal comes or is ignored (then the writes that fail with EIO end it), and never spins.
// The run is held for the hang-up: at the prompt, or in a pause (its result file a FIFO read by
// the test, so that the run cannot end before the pause key is acted upon).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/shell_command.h"
#include "tests/faults/held_run.h"

namespace zelmar::e2e {
namespace {

struct PtyRun {
  pid_t pid = -1;
  int master = -1;
};

/// Starts zelmar_b on a new 80x25 pseudo-terminal of its own, in `working_dir`.
PtyRun StartOnTerminal(const std::string& working_dir, bool ignore_hangup_signal) {
  PtyRun run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  run.pid = forkpty(&run.master, nullptr, nullptr, &size);
  if (run.pid == 0) {
    if (ignore_hangup_signal) signal(SIGHUP, SIG_IGN);
    setenv("TERM", "xterm", 1);
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    execl(ZELMAR_B_PATH, ZELMAR_B_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

/// Reads the terminal's output until it holds `text`, or one of the characters of `any_of`,
/// after `from`; false after 20 s or at its end.
bool ReadUntil(int master, const std::string& text, std::string& seen, std::size_t from = 0,
               const std::string& any_of = "") {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto found = [&] {
    return any_of.empty() ? seen.find(text, from) != std::string::npos
                          : seen.find_first_of(any_of, from) != std::string::npos;
  };
  char bytes[4096];
  while (!found()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    seen.append(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

/// The exit status, or -1 if the program has not ended within `limit`.
int WaitForEnd(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

TEST(HangUpTest, RunEndsAtOnceWithTheStatusOfSigHup) {
  struct Case {
    const char* name;
    bool ignore_hangup_signal;
    bool while_computing;
  } cases[] = {
      {"at the prompt, SIGHUP", false, false},
      {"at the prompt, SIGHUP ignored", true, false},
      {"while computing, SIGHUP", false, true},
      {"while computing, SIGHUP ignored", true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::HeldResultFile file(dir / "pi.txt");
    PtyRun run = StartOnTerminal(dir.path(), c.ignore_hangup_signal);
    ASSERT_GT(run.pid, 0) << c.name;
    std::string seen;
    ASSERT_TRUE(ReadUntil(run.master, "How many digits? ", seen)) << c.name << "\n" << seen;
    // Whether the program waits for a key, its output read meanwhile.
    const auto waits_for_a_key = [&] {
      pollfd readable{run.master, POLLIN, 0};
      char bytes[4096];
      if (poll(&readable, 1, 0) > 0) {
        const ssize_t n = read(run.master, bytes, sizeof bytes);
        if (n > 0) seen.append(bytes, static_cast<std::size_t>(n));
      }
      return testing::WaitsForAKey(run.pid);
    };
    ASSERT_TRUE(testing::HoldUntil(file, run.pid, waits_for_a_key)) << c.name;
    if (c.while_computing) {
      // A spinner glyph after the echoed reply shows the run has begun; the pause key holds it.
      const std::string reply = "131051\r";
      ASSERT_EQ(write(run.master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      ASSERT_TRUE(ReadUntil(run.master, "131051", seen)) << c.name;
      ASSERT_TRUE(ReadUntil(run.master, "", seen, seen.find("131051") + 6, "|/-\\")) << c.name;
      ASSERT_EQ(write(run.master, "\x13", 1), 1);
      ASSERT_TRUE(testing::HoldUntil(file, run.pid, waits_for_a_key)) << c.name;
    }
    file.Release();
    close(run.master);
    EXPECT_EQ(WaitForEnd(run.pid, std::chrono::seconds(10)), 128 + SIGHUP) << c.name;
  }
}

}  // namespace
}  // namespace zelmar::e2e
