// The run's signal handlers, checked in-process against the signals themselves: which signals end
// a process by their default action is found by letting each one do so to a child, and every one
// of them must then meet its handler in a child that installed them. The real terminal keeps one
// signal of each way of ending (break, terminate, crash, stop) at every stage of a run.

#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/request_flags.h"

namespace zelmar::testing {
namespace {

// What a child reports with its exit status after the signal met it and it lived on.
constexpr int kNothingRecorded = 0;
constexpr int kBreakRecorded = 100;
constexpr int kRestartsTheCall = 101;

std::string Name(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  }
  return std::string("SIG") + sigabbrev_np(signal_number);
}

/// A child's end by a signal, told apart from an exit status (which a handler that recorded the
/// signal gives as 128 + its number).
constexpr int KilledBy(int signal_number) { return 1000 + signal_number; }

/// The child's end: its exit status, or KilledBy the signal that ended it; -1 if it stopped (and
/// was then killed).
int WaitForChild(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, WUNTRACED) != child) return -2;
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : KilledBy(WTERMSIG(status));
}

/// Runs `body` in a child that dumps no core and has every signal unblocked; its end.
template <typename Body>
int InAChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    // A process group of its own, whose parent (this test) is in another group of the session:
    // never an orphaned group, in which the system would drop the stop signals.
    setpgid(0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    _exit(body());
  }
  return WaitForChild(child);
}

/// Whether the default action of `signal_number` ends a process (with or without a core).
bool EndsAProcessByDefault(int signal_number) {
  return InAChild([signal_number] {
           signal(signal_number, SIG_DFL);
           raise(signal_number);
           return kNothingRecorded;
         }) == KilledBy(signal_number);
}

/// Raises `signal_number` in a child that installed the run's handlers (after ignoring the signal
/// first, when `ignored_at_start`): its end, or what it recorded when it lived on.
int RaisedAfterTheHandlers(int signal_number, bool ignored_at_start = false) {
  return InAChild([=] {
    if (ignored_at_start) signal(signal_number, SIG_IGN);
    InstallSignalHandlers();
    struct sigaction installed {};
    sigaction(signal_number, nullptr, &installed);
    // Only the stop signal's handler lets the call it interrupts go on.
    const bool handled = installed.sa_handler != SIG_IGN && installed.sa_handler != SIG_DFL;
    if (handled && signal_number != SIGTSTP && (installed.sa_flags & SA_RESTART) != 0) {
      return kRestartsTheCall;
    }
    raise(signal_number);
    RequestFlags& flags = ProcessRequestFlags();
    if (flags.terminate_status() != 0) return flags.terminate_status();
    return flags.BreakOrTerminatePending() ? kBreakRecorded : kNothingRecorded;
  });
}

bool IsCrash(int signal_number) {
  for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    if (signal_number == crash) return true;
  }
  return false;
}

std::vector<int> SignalsThatEndAProcessByDefault() {
  std::vector<int> ending;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    if (signal_number > SIGSYS && signal_number < SIGRTMIN) continue;  // none there
    if (EndsAProcessByDefault(signal_number)) ending.push_back(signal_number);
  }
  return ending;
}

TEST(SignalHandlersTest, EverySignalThatEndsAProcessMeetsItsHandler) {
#ifdef ZELMAR_EMULATED
  GTEST_SKIP() << "the emulator delivers the signals, not the system";
#endif
  const std::vector<int> ending = SignalsThatEndAProcessByDefault();
  // The list found is the system's, not a copy of the program's: it holds the usual ones.
  for (const int known :
       {SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
    EXPECT_NE(std::find(ending.begin(), ending.end(), known), ending.end()) << Name(known);
  }
  for (const int signal_number : ending) {
    const int outcome = RaisedAfterTheHandlers(signal_number);
    if (signal_number == SIGINT) {
      EXPECT_EQ(outcome, kBreakRecorded) << "the break: " << Name(signal_number);
    } else if (signal_number == SIGPIPE || signal_number == SIGXFSZ) {
      EXPECT_EQ(outcome, kNothingRecorded)
          << "ignored, its fault comes back as an error number: " << Name(signal_number);
    } else if (IsCrash(signal_number)) {
      EXPECT_EQ(outcome, KilledBy(signal_number))
          << "a crash gives the terminal back and takes its default action: "
          << Name(signal_number);
    } else {
      EXPECT_EQ(outcome, 128 + signal_number)
          << "recorded as the end with 128 + the signal number, the call it interrupts not "
             "restarted: "
          << Name(signal_number);
    }
  }
}

TEST(SignalHandlersTest, ABreakOrTerminatingSignalIgnoredAtTheStartStaysIgnored) {
#ifdef ZELMAR_EMULATED
  GTEST_SKIP() << "the emulator delivers the signals, not the system";
#endif
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGUSR1, SIGRTMIN}) {
    EXPECT_EQ(RaisedAfterTheHandlers(signal_number, /*ignored_at_start=*/true), kNothingRecorded)
        << Name(signal_number);
  }
}

TEST(SignalHandlersTest, TheStopSignalFromTheKeyboardStopsTheProcess) {
#ifdef ZELMAR_EMULATED
  GTEST_SKIP() << "the emulator delivers the signals, not the system";
#endif
  // The terminal is given back and the default action stops the child, which is then killed.
  EXPECT_EQ(RaisedAfterTheHandlers(SIGTSTP), -1);
}

}  // namespace
}  // namespace zelmar::testing
