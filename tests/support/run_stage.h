#pragma once

#include <ostream>
#include <string>

#include "tests/support/held_run.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {

/// A stage at which a test holds a real run before it acts on it from outside: the prompt, a
/// pause (the pause key holds the run at its next break check), the result file (a FIFO read by
/// the test, so the run waits in its write) and the closing prompt after a break.
enum class RunStage { kPrompt, kPause, kResultFile, kClosingPrompt };

inline const char* StageName(RunStage stage) {
  switch (stage) {
    case RunStage::kPrompt:
      return "Prompt";
    case RunStage::kPause:
      return "Pause";
    case RunStage::kResultFile:
      return "ResultFile";
    case RunStage::kClosingPrompt:
      return "ClosingPrompt";
  }
  return "";
}

inline void PrintTo(RunStage stage, std::ostream* out) { *out << StageName(stage); }

/// Brings the run of process `pid` in `tmux`, its result file `file`, to `stage` and holds it
/// there; false when it does not get there. Past the prompt, the run must have taken its reply.
bool HoldAtStage(RunStage stage, e2e::TmuxSession& tmux, HeldResultFile& file, int pid);

}  // namespace zelmar::testing
