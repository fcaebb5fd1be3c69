#include "tests/support/run_stage.h"

namespace zelmar::testing {

bool HoldAtStage(RunStage stage, e2e::TmuxSession& tmux, HeldResultFile& file, int pid) {
  const auto waits_for_a_key = [pid] { return WaitsForAKey(pid); };
  switch (stage) {
    case RunStage::kPrompt:
      return HoldUntil(file, pid, waits_for_a_key);
    case RunStage::kPause:
      tmux.Keys({"C-s"});
      return HoldUntil(file, pid, waits_for_a_key);
    case RunStage::kResultFile:
      return HoldUntil(file, pid, [&file] { return file.Full(); });
    case RunStage::kClosingPrompt:
      tmux.Keys({"C-c"});
      return HoldUntil(file, pid, [&] {
        return WaitsForAKey(pid) && tmux.Capture().FindRow("Hit any key to return to system") != 0;
      });
  }
  return false;
}

}  // namespace zelmar::testing
