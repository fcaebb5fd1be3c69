/*
 * Brings a real run in tmux to a chosen stage and keeps it there. HoldAtStage presses what the
 * stage needs and then waits for the run's own word through the seam, or for a full pipe. For a
 * phase, PhaseHold first has a whole run made to learn the printer's stream, picks a byte in it
 * with HoldingPlace and lets the echo through only that far.
 */
#include "tests/support/run_stage.h"

#include <map>
#include <utility>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {

bool RunHasBegun(const testing::PaneScreen& screen) { return !screen.Row(2).empty(); }

bool PressKeyForTheHeldRun(testing::TmuxSession& tmux, const WaitSeam& seam, int pid,
                           const std::string& key) {
  return TypeAndWaitUntilRead(seam, pid, [&] { tmux.Keys({key}); });
}

bool BreakTheHeldRun(testing::TmuxSession& tmux, testing::PaneScreen* last) {
  tmux.Keys({"C-c"});
  return tmux.WaitForText("Hit any key to return to system", last);
}

bool HoldAtStage(RunStage stage, testing::TmuxSession& tmux, HeldResultFile& file,
                 const WaitSeam& seam, int pid, const PhaseHold* printer) {
  // Taken before any key is pressed, so that only a wait the key brings about counts for the pause
  // and the closing prompt. The prompt and the missing reader count from the start, as the run may
  // be waiting there already.
  const std::size_t mark = seam.Mark();
  const auto told_after_mark = [&seam, mark](SeamEvent event) {
    return [&seam, mark, event] { return seam.CameAfter(event, mark); };
  };
  switch (stage) {
    case RunStage::kPrompt:
      return HoldUntil(file, seam, pid, [&seam] { return WaitsForAKey(seam); });
    case RunStage::kPhase:
      return printer != nullptr &&
             HoldUntil(file, seam, pid, [printer] { return printer->Holding(); });
    case RunStage::kAwaitingReader:
      return HoldUntil(file, seam, pid,
                       [&seam] { return seam.CameAfter(SeamEvent::kWaitForReader, 0); });
    case RunStage::kPause:
      tmux.Keys({"C-s"});
      return HoldUntil(file, seam, pid, told_after_mark(SeamEvent::kWaitInPause));
    case RunStage::kResultFile:
      return HoldUntil(file, seam, pid, [&file, &seam] { return file.Full(seam); });
    case RunStage::kClosingPrompt:
      // The closing prompt waits for a key once its short pause is over; until then a key would
      // be thrown away.
      return BreakTheHeldRun(tmux) &&
             HoldUntil(file, seam, pid, told_after_mark(SeamEvent::kWaitForKey));
  }
  return false;
}

namespace {

std::string MakeWholePrinterEcho(const std::string& program, const std::string& reply) {
  ScratchFolder drive;
  HeldResultFile file(drive / "pi.txt");
  WaitSeam seam(drive.path());
  testing::TmuxSession tmux(drive.path());
  tmux.Run(seam.Command(testing::ShellQuote(program)));
  if (!tmux.WaitForText("How many digits?")) return "";
  const int pid = tmux.ProgramPid();
  // The text can be on the screen before the program waits for a key, so the keys are sent only
  // after this.
  if (!HoldUntil(file, seam, pid, [&seam] { return WaitsForAKey(seam); })) return "";
  tmux.Keys({"C-p"});
  tmux.Type(reply);
  tmux.Keys({"Enter"});
  // Takes the result file as it comes, so that this run is not held and ends by itself.
  file.Release();
  if (tmux.WaitForExit() != 0) return "";
  file.Finish();
  return drive.Read("prn.txt").value_or("");
}

}  // namespace

const std::string& WholePrinterEcho(const std::string& program, const std::string& reply) {
  static std::map<std::pair<std::string, std::string>, std::string> made;
  const auto key = std::make_pair(program, reply);
  auto found = made.find(key);
  // An empty echo from a failed run is kept too. References handed out stay valid, since a map
  // does not move its entries.
  if (found == made.end()) found = made.emplace(key, MakeWholePrinterEcho(program, reply)).first;
  return found->second;
}

// In "25\r\na\r\nb\r\n\x02\r\n" phase 1 begins at 4 and its done mark is at 10; the second step,
// at 7, is the place. Phase 2 would begin at 13.
std::size_t HoldingPlace(const std::string& echo, int phase) {
  std::size_t begin = echo.find("\r\n");
  if (begin == std::string::npos) return 0;
  begin += 2;  // the reply's line
  for (int done = 1; done < phase; ++done) {
    begin = echo.find('\x02', begin);
    if (begin == std::string::npos) return 0;
    begin += 3;  // the done mark and its line end
  }
  const std::size_t end = echo.find('\x02', begin);
  if (end == std::string::npos) return 0;
  // In phase 1 the step after the first, so that the screen shows its spinner.
  const std::size_t first_end = phase == 1 ? echo.find("\r\n", begin) : begin;
  if (first_end == std::string::npos) return 0;
  const std::size_t first = phase == 1 ? first_end + 2 : begin;
  if (first >= end) return 0;
  if (end < HeldResultFile::kRoom) return first;
  const std::size_t middle = echo.find("\r\n", (begin + end) / 2);
  if (middle == std::string::npos || middle + 2 >= end) return 0;
  // A later phase from 1000 to 13000 is held just after the first line end from 7000 on. One from
  // 1000 to 5000 gives 0: its middle, near 3000, is not past 1000 + 4096.
  return middle > first + HeldResultFile::kRoom ? middle + 2 : 0;
}

PhaseHold::PhaseHold(const std::string& folder, const std::string& program,
                     const std::string& reply, int phase, const WaitSeam& seam)
    : seam_(seam), printer_(folder + "/prn.txt") {
  const std::size_t place = HoldingPlace(WholePrinterEcho(program, reply), phase);
  // With no place, LetThrough is not called and Holding stays false.
  ready_ = place != 0 && printer_.LetThrough(place, seam_);
}

bool ShellReportsOnAFreshRow(const testing::PaneScreen& screen) {
  const int row = screen.FindRow("EXIT");
  if (row == 0) return false;
  const std::string text = screen.Row(row);
  const std::size_t equals = text.find('=');
  // "EXIT1=0" passes; "textEXIT1=0", "EXIT1=" and "EXIT1=0text" do not.
  return text.starts_with("EXIT") && equals != std::string::npos && equals + 1 < text.size() &&
         text.find_first_not_of("0123456789", equals + 1) == std::string::npos;
}

}  // namespace zelmar::testing
