// zelmar_job_control REPORT PROGRAM [ARG...]: does to PROGRAM what a job-control shell does on
// Ctrl+Z and `fg`, on the terminal that is its standard input, and writes down what it saw.
//
// It starts PROGRAM in a process group of its own and makes that group the terminal's foreground
// group. At the first SIGUSR1 it sends SIGTSTP to the group, waits until the program has stopped
// and takes the terminal back, as a shell would, and compares the terminal's modes with those it
// had before the program started. At the second SIGUSR1 it gives the terminal to the program
// again and sends SIGCONT. When the program ends it takes the terminal back and compares once
// more. Each step is one line of REPORT:
//
//   helper PID / program PID / stopped by signal N / terminal as before (or: terminal changed:
//   ...) / continued / exit status N (or: killed by signal N) / terminal as before
//
// Its own exit status is 0 when every step happened as described, 1 otherwise.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

FILE* report = nullptr;

void Note(const std::string& line) {
  std::fprintf(report, "%s\n", line.c_str());
  std::fflush(report);
}

std::string Modes(const termios& t) {
  char text[128];
  std::snprintf(text, sizeof text, "iflag %x oflag %x cflag %x lflag %x",
                static_cast<unsigned>(t.c_iflag), static_cast<unsigned>(t.c_oflag),
                static_cast<unsigned>(t.c_cflag), static_cast<unsigned>(t.c_lflag));
  return text;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/// Takes the terminal back for this process's group and compares its modes with `before`.
bool TakeBackAndCompare(const termios& before) {
  tcsetpgrp(STDIN_FILENO, getpgrp());
  termios now{};
  tcgetattr(STDIN_FILENO, &now);
  if (SameModes(before, now)) {
    Note("terminal as before");
    return true;
  }
  Note("terminal changed: " + Modes(before) + " became " + Modes(now));
  return false;
}

/// Waits for the test's next SIGUSR1; false if none comes within a minute.
bool AwaitCue(const sigset_t& cue) {
  const timespec minute{60, 0};
  return sigtimedwait(&cue, nullptr, &minute) == SIGUSR1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  termios before{};
  if (tcgetattr(STDIN_FILENO, &before) != 0) {
    Note("standard input is not a terminal");
    return 1;
  }
  // As a shell does: this process may change the foreground group from the background.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  sigset_t cue;
  sigemptyset(&cue);
  sigaddset(&cue, SIGUSR1);
  sigprocmask(SIG_BLOCK, &cue, nullptr);
  Note("helper " + std::to_string(getpid()));

  int go[2];
  if (pipe(go) != 0) return 2;
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    char ready = 0;
    close(go[1]);
    if (read(go[0], &ready, 1) != 1) _exit(127);
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &cue, nullptr);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(program, program);
  tcsetpgrp(STDIN_FILENO, program);
  close(go[0]);
  if (write(go[1], "g", 1) != 1) return 2;
  close(go[1]);
  Note("program " + std::to_string(program));

  bool well = AwaitCue(cue);
  int status = 0;
  kill(-program, SIGTSTP);
  waitpid(program, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    Note("stopped by signal " + std::to_string(WSTOPSIG(status)));
    well = TakeBackAndCompare(before) && well;

    well = AwaitCue(cue) && well;
    tcsetpgrp(STDIN_FILENO, program);
    kill(-program, SIGCONT);
    waitpid(program, &status, WCONTINUED);
    Note(WIFCONTINUED(status) ? "continued" : "not continued");
    waitpid(program, &status, 0);
  } else {
    well = false;
    Note("not stopped");
  }
  if (WIFEXITED(status)) {
    Note("exit status " + std::to_string(WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    Note("killed by signal " + std::to_string(WTERMSIG(status)));
  }
  well = TakeBackAndCompare(before) && well;
  return well ? 0 : 1;
}
