#include "platform/posix/signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/terminal_guard.h"
#include "platform/posix/wake_pipe.h"
#include "platform/terminal/request_flags.h"

namespace zelmar {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Every signal whose default action ends the process and that is neither the break, a crash nor
// one of the two whose faults come back as error numbers (SIGPIPE, SIGXFSZ).
constexpr int kTerminatingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP,
#ifdef __linux__  // where these three end a process by default; SIGIO is ignored elsewhere
    SIGSTKFLT, SIGPWR,  SIGIO,
#endif
};

void OnBreak(int) {
  ProcessRequestFlags().RaiseBreak();
  ProcessWakePipe().Wake();
}

void OnTerminate(int signal_number) {
  ProcessRequestFlags().Terminate(128 + signal_number);
  ProcessWakePipe().Wake();
}

void OnContinue(int) {
  ProcessRequestFlags().NoteResumed();
  ProcessWakePipe().Wake();
}

void OnWindowChange(int) {
  ProcessRequestFlags().NoteWindowChanged();
  ProcessWakePipe().Wake();
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// The terminal is given back, the default action stops the process, and once it is continued the
// handler is put back; SIGCONT's handler asks the program to take the terminal again.
void OnStop(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminalFromSignal();
  Install(signal_number, SIG_DFL, 0);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  Install(signal_number, OnStop, SA_RESTART);
  errno = saved_errno;
}

// Installed with SA_RESETHAND: the default action is back in place, and the signal raised again
// here (blocked until the handler returns) or the faulting instruction repeated takes it.
void OnCrash(int signal_number) {
  RestoreTerminalFromSignal();
  raise(signal_number);
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// An alternate stack, so that a crash from a stack overflow still reaches its handler.
void ProvideAlternateStack() {
  static char* const stack = static_cast<char*>(std::malloc(SIGSTKSZ * 4));
  if (stack == nullptr) return;
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = SIGSTKSZ * 4;
  sigaltstack(&alternate, nullptr);
}

void InstallTerminating(int signal_number) {
  if (!IgnoredAtStart(signal_number)) Install(signal_number, OnTerminate, 0);
}

}  // namespace

// The break and the terminating signals come without SA_RESTART: a blocking call that one of them
// interrupts returns, so that no wait outlives a request to end (see output_wait.h).
void InstallSignalHandlers() {
  if (!IgnoredAtStart(SIGINT)) Install(SIGINT, OnBreak, 0);
  for (int signal_number : kTerminatingSignals) InstallTerminating(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    InstallTerminating(signal_number);
  }
#endif
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnWindowChange, SA_RESTART);
  ProvideAlternateStack();
  for (int signal_number : kCrashSignals) {
    Install(signal_number, OnCrash, SA_RESETHAND | SA_ONSTACK);
  }
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
}

void KeepProcessSignalsOffThisThread() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace zelmar
