// zelmar_job_control [--started-in-background] REPORT STEPS PROGRAM [ARG...]: does to PROGRAM what
// a job-control shell does on Ctrl+Z, `bg` and `fg`, on the terminal that is its standard input,
// and writes down what it saw.
//
// It starts PROGRAM in a process group of its own and makes that group the terminal's foreground
// group (with --started-in-background it leaves the terminal to itself, as `PROGRAM &` does).
// STEPS is a comma-separated list of what to do, one step at each SIGUSR1 the test sends:
//
//   stop  sends SIGTSTP to the group, waits until the program has stopped, takes the terminal
//         back and compares its modes with those it had before the program started;
//   bg    continues the stopped program, the terminal left to this process (the background);
//   fg    gives the terminal to the program and sends SIGCONT, stopped or not (the foreground),
//         as dash does;
//   hand  gives the terminal to the program, and sends SIGCONT only if it is stopped: a running
//         program is handed the terminal with no signal at all, as bash and zsh do.
//
// When the program ends, the steps left are not taken; the terminal is taken back and compared
// once more. Each thing seen is one line of REPORT:
//
//   helper PID / program PID / stopped by signal N / terminal as before (or: terminal changed:
//   ..., or: terminal gone) / continued / in the foreground / exit status N (or: killed by
//   signal N)
//
// This process ignores SIGHUP (the program does not), so that it still writes down how the program
// ended after the terminal has hung up. Its exit status is 0 when every step taken happened as
// described and the terminal was as before at each comparison, 1 otherwise, 2 on a usage error.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
  if (tcgetattr(STDIN_FILENO, &now) != 0) {
    Note("terminal gone");
    return false;
  }
  if (SameModes(before, now)) {
    Note("terminal as before");
    return true;
  }
  Note("terminal changed: " + Modes(before) + " became " + Modes(now));
  return false;
}

std::vector<std::string> Steps(const char* list) {
  std::vector<std::string> steps;
  std::stringstream in(list);
  for (std::string step; std::getline(in, step, ',');) steps.push_back(step);
  return steps;
}

bool KnownStep(const std::string& step) {
  return step == "stop" || step == "bg" || step == "fg" || step == "hand";
}

/// The program and what this process knows of it.
class Job {
 public:
  explicit Job(pid_t pid) : pid_(pid) {}

  bool ended() const { return end_.has_value(); }

  /// Waits for the test's next SIGUSR1 while the program runs; false when none comes within a
  /// minute or the program ends first.
  bool AwaitCue(const sigset_t& cue) {
    const timespec minute{60, 0};
    for (;;) {
      const int signal_number = sigtimedwait(&cue, nullptr, &minute);
      if (signal_number == SIGUSR1) return !NoteEndIfOver(WNOHANG);
      if (signal_number != SIGCHLD || NoteEndIfOver(WNOHANG)) return false;
    }
  }

  bool Stop() {
    kill(-pid_, SIGTSTP);
    int status = 0;
    return waitpid(pid_, &status, WUNTRACED) == pid_ && NoteStopped(status);
  }

  /// With `signal_if_running` false, a program that is not stopped gets no SIGCONT.
  bool Continue(bool to_the_foreground, bool signal_if_running = true) {
    if (to_the_foreground) tcsetpgrp(STDIN_FILENO, pid_);
    if (stopped_ || signal_if_running) kill(-pid_, SIGCONT);
    if (!stopped_) {
      Note(to_the_foreground ? "in the foreground" : "not stopped");
      return to_the_foreground;
    }
    int status = 0;
    if (waitpid(pid_, &status, WCONTINUED) != pid_) return false;
    stopped_ = false;
    // A program that ends at once (a signal that came while it was stopped) may be reported
    // ended rather than continued: it went on first all the same.
    Note("continued");
    if (!WIFCONTINUED(status)) NoteEnd(status);
    return true;
  }

  void WaitForTheEnd() {
    if (!ended()) NoteEndIfOver(0);
  }

 private:
  /// Notes the program's end if it has ended (waiting for it with `options` 0); true if it has.
  /// A stop that this process did not ask for (the terminal stopping a background job) is noted
  /// too.
  bool NoteEndIfOver(int options) {
    if (ended()) return true;
    int status = 0;
    while (waitpid(pid_, &status, options | WUNTRACED) == pid_) {
      if (!NoteStopped(status)) return true;
    }
    return false;
  }

  /// Notes what a wait with WUNTRACED found: a stop (true) or the end (false).
  bool NoteStopped(int status) {
    if (!WIFSTOPPED(status)) {
      NoteEnd(status);
      return false;
    }
    stopped_ = true;
    Note("stopped by signal " + std::to_string(WSTOPSIG(status)));
    return true;
  }

  void NoteEnd(int status) {
    end_ = status;
    if (WIFEXITED(status)) {
      Note("exit status " + std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      Note("killed by signal " + std::to_string(WTERMSIG(status)));
    }
  }

  pid_t pid_;
  bool stopped_ = false;
  std::optional<int> end_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool started_in_background =
      argc > 1 && std::strcmp(argv[1], "--started-in-background") == 0;
  if (started_in_background) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [--started-in-background] REPORT STEPS PROGRAM [ARG...]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<std::string> steps = Steps(argv[2]);
  for (const std::string& step : steps) {
    if (!KnownStep(step)) {
      std::fprintf(stderr, "%s: unknown step %s\n", argv[0], step.c_str());
      return 2;
    }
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
  signal(SIGHUP, SIG_IGN);
  sigset_t cue;
  sigemptyset(&cue);
  sigaddset(&cue, SIGUSR1);
  sigaddset(&cue, SIGCHLD);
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
    for (const int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP}) {
      signal(signal_number, SIG_DFL);
    }
    sigprocmask(SIG_UNBLOCK, &cue, nullptr);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  setpgid(program, program);
  if (!started_in_background) tcsetpgrp(STDIN_FILENO, program);
  close(go[0]);
  if (write(go[1], "g", 1) != 1) return 2;
  close(go[1]);
  Note("program " + std::to_string(program));

  Job job(program);
  bool well = true;
  for (const std::string& step : steps) {
    if (!job.AwaitCue(cue)) {
      well = job.ended() && well;
      break;
    }
    if (step == "stop") {
      well = job.Stop() && TakeBackAndCompare(before) && well;
    } else if (step == "hand") {
      well = job.Continue(true, false) && well;
    } else {
      well = job.Continue(step == "fg") && well;
    }
    if (job.ended()) break;
  }
  job.WaitForTheEnd();
  well = TakeBackAndCompare(before) && well;
  return well ? 0 : 1;
}
