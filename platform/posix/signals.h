#pragma once

namespace zelmar {

/// Installs the run's signal handlers, which record into the process's request flags and wake
/// the waits for input: SIGINT raises a break; every signal whose default action ends the
/// process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) asks
/// for the end with exit status 128 + the signal number; neither restarts the call it interrupts;
/// SIGTSTP gives the terminal back and stops the process, SIGCONT asks for the terminal to be taken
/// back, SIGWINCH for the screen to be shown again in the window's new size; the crash signals
/// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) give the terminal back and then take their default
/// action. SIGPIPE and SIGXFSZ are ignored, so that their faults come back as error numbers. A
/// break or terminating signal that was ignored when the program started (as under nohup) stays
/// ignored.
void InstallSignalHandlers();

/// Blocks, in the calling thread, every signal but the faults of its own (SIGSEGV, SIGBUS, SIGFPE,
/// SIGILL): for the threads that only compute and for the key reader, so that the signals sent to
/// the process reach the thread that draws the screen and waits, whose waits they end.
void KeepProcessSignalsOffThisThread();

}  // namespace zelmar
