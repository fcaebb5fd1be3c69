#pragma once

namespace zelmar {

/// Installs the run's signal handlers, which record into the process's request flags and wake
/// the waits for input: SIGINT raises a break; SIGTERM, SIGHUP and SIGQUIT ask for the end with
/// exit status 128 + the signal number; SIGTSTP gives the terminal back and stops the process,
/// SIGCONT asks for the terminal to be taken back; the crash signals (SIGSEGV, SIGBUS, SIGFPE,
/// SIGILL, SIGABRT) give the terminal back and then take their default action. SIGPIPE and
/// SIGXFSZ are ignored, so that their faults come back as error numbers. A break or terminating
/// signal that was ignored when the program started (as under nohup) stays ignored.
void InstallSignalHandlers();

}  // namespace zelmar
