#include "tests/support/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/ecma48_decoder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

/// The fields of /proc/PID/stat after the process's name; empty when there is no such process.
std::vector<std::string> StatFields(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name stands in parentheses and may itself hold spaces or a ")", so the fields are split
  // only after the last one.
  const std::size_t name_end = line.rfind(')');
  std::vector<std::string> fields;
  if (name_end == std::string::npos) return fields;
  std::stringstream in(line.substr(name_end + 1));
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

/// When process `pid` started, in clock ticks after the boot; empty when there is none.
std::string ProcessStartTime(int pid) {
  const std::vector<std::string> fields = StatFields(pid);
  constexpr std::size_t kStartTime = 22 - 3;  // field 22, counted from the state, field 3
  return fields.size() > kStartTime ? fields[kStartTime] : "";
}

bool IsZombie(int pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return !fields.empty() && fields[0] == "Z";
}

/// The processes whose parent is `pid`, from the children lists of its threads.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  // With an error code, a task folder that cannot be opened, as when the process has just ended,
  // gives an empty loop instead of an exception.
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::ifstream list(task.path() / "children");
    for (int child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

/// The server's socket in the trial's own folder, so that it goes with the folder.
std::string SocketIn(const std::string& folder) {
  static std::atomic<int> sessions{0};
  return folder + "/.tmux-" + std::to_string(++sessions);
}

}  // namespace

int CellColour(const PaneCell& cell) {
  if (cell.background != -1 || cell.foreground != -1) return -1;
  return cell.bold ? 15 : 7;
}

std::string PaneScreen::Row(int row) const {
  std::string text;
  // Length of the text up to the last glyph that is not a blank, in bytes rather than columns,
  // since a glyph may take several bytes.
  std::size_t kept = 0;
  for (const PaneCell& c : cells[row - 1]) {
    text += c.glyph;
    if (c.glyph != " ") kept = text.size();
  }
  return text.substr(0, kept);
}

int PaneScreen::FindRow(std::string_view text) const {
  for (int row = 1; row <= static_cast<int>(cells.size()); ++row) {
    // Built from the cells rather than by Row, which would drop trailing blanks that `text` may
    // end with.
    std::string whole;
    for (const PaneCell& c : cells[row - 1]) whole += c.glyph;
    if (whole.find(text) != std::string::npos) return row;
  }
  return 0;
}

int PaneScreen::LastRow() const {
  for (int row = static_cast<int>(cells.size()); row >= 1; --row) {
    if (!Row(row).empty()) return row;
  }
  return 0;
}

std::string PaneScreen::Dump() const {
  std::string dump = "cursor at row " + std::to_string(cursor_row) + ", column " +
                     std::to_string(cursor_column) + "\n";
  for (int row = 1; row <= static_cast<int>(cells.size()); ++row) {
    dump += (row < 10 ? " " : "") + std::to_string(row) + "|" + Row(row) + "\n";
  }
  return dump;
}

PaneScreen ParseCapture(std::string_view capture, int rows, int columns) {
  // Each line of the capture is written at the start of its row, with no wrap; the attributes
  // run on from one line to the next, as tmux writes only their changes.
  testing::Ecma48Decoder terminal(rows, columns);
  terminal.bright_colours = true;
  terminal.Feed("\x1B[?7l");  // DECAWM off
  std::size_t start = 0;
  for (int row = 1; row <= rows && start < capture.size(); ++row) {
    const std::size_t end = std::min(capture.find('\n', start), capture.size());
    terminal.Feed("\x1B[" + std::to_string(row) + ";1H");  // CUP
    terminal.Feed(capture.substr(start, end - start));
    start = end + 1;
  }
  PaneScreen screen;
  screen.cells.assign(static_cast<std::size_t>(rows),
                      std::vector<PaneCell>(static_cast<std::size_t>(columns)));
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const testing::Ecma48Decoder::Cell& cell = terminal.cell(row, column);
      screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
          PaneCell{cell.glyph, cell.pen.foreground, cell.pen.background, cell.pen.bold};
    }
  }
  return screen;
}

TmuxSession::TmuxSession(const std::string& working_dir,
                         const std::vector<std::string>& environment, Shell shell)
    : socket_(SocketIn(working_dir)), working_dir_(working_dir) {
  // No history file: bash would write one in the home folder at its end.
  std::string command = "exec env -u TMUX PS1='$ ' ENV= HISTFILE= LC_ALL=C.UTF-8";
  for (const std::string& setting : environment) command += " " + ShellQuote(setting);
  command += shell == Shell::kBash ? " bash --norc --noprofile -i" : " dash -i";
  Tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows), "-s",
        "zelmar", "-c", working_dir_, command});
  WaitForText("$");
  prompt_modes_ = PaneModes();
  modes_before_ = JobModes(/*clear=*/true);
}

TmuxSession::~TmuxSession() {
  // Does nothing if the test has already hung up; Reap then works on the processes noted at that
  // time.
  HangUp();
  Reap();
}

void TmuxSession::HangUp() {
  if (hung_up_) return;
  NoteProcesses();
  Tmux({"kill-server"});
  unlink(socket_.c_str());
  hung_up_ = true;
}

// Walks the process tree from the shell down with a stack of ids still to visit. An id of 0, which
// ShellPid gives when tmux does not answer, and processes that have already gone are left out, so
// a noted start time is never empty.
void TmuxSession::NoteProcesses() {
  std::vector<int> pending = {ShellPid()};
  while (!pending.empty()) {
    const int pid = pending.back();
    pending.pop_back();
    if (pid <= 0) continue;
    const std::string start_time = ProcessStartTime(pid);
    if (start_time.empty()) continue;
    processes_.push_back({pid, start_time});
    for (const int child : ChildrenOf(pid)) pending.push_back(child);
  }
}

void TmuxSession::Reap() {
  // A process that has gone has an empty start time and a reused id a different one, so neither
  // matches the noted time and no unrelated process is killed.
  const auto still_running = [](const Started& process) {
    return ProcessStartTime(process.pid) == process.start_time && !IsZombie(process.pid);
  };
  for (const Started& process : processes_) {
    if (still_running(process)) kill(process.pid, SIGKILL);
  }
  // Not children of this process: each is waited for until it has gone or is only a zombie that
  // its new parent has yet to collect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const Started& process : processes_) {
    while (still_running(process) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  processes_.clear();
}

std::vector<std::string> TmuxSession::Tmux(std::vector<std::string> arguments) {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = RunCommand(argv, std::chrono::seconds(10));
  std::vector<std::string> lines;
  std::stringstream in(result.output);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TmuxSession::TmuxOutput(std::vector<std::string> arguments) {
  std::string joined;
  for (const std::string& line : Tmux(std::move(arguments))) joined += line + "\n";
  return joined;
}

void TmuxSession::Type(std::string_view text) {
  // "--": a text that begins with "-" is not an option.
  Tmux({"send-keys", "-t", "zelmar", "-l", "--", std::string(text)});
}

void TmuxSession::Keys(std::initializer_list<std::string> keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "zelmar"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxSession::Run(const std::string& command) {
  // The number keeps the report of an earlier command, still on the screen, from being taken for
  // this one: the third command ending well reports EXIT3=0.
  ++runs_;
  // The octal escape keeps the report's text out of the command line as it is echoed.
  Type(command + "; printf '\\105XIT" + std::to_string(runs_) + "=%s\\n' \"$?\"");
  Keys({"Enter"});
}

PaneScreen TmuxSession::Capture() {
  const std::string capture = TmuxOutput({"capture-pane", "-p", "-e", "-t", "zelmar"});
  PaneScreen screen = ParseCapture(capture, rows_, columns_);
  const std::vector<std::string> cursor =
      Tmux({"display-message", "-p", "-t", "zelmar", "#{cursor_y} #{cursor_x}"});
  if (!cursor.empty()) {
    std::stringstream in(cursor.front());
    in >> screen.cursor_row >> screen.cursor_column;
    // tmux counts the cursor from 0, PaneScreen from 1. Without an answer from tmux both stay 0,
    // which is no valid place.
    ++screen.cursor_row;
    ++screen.cursor_column;
  }
  return screen;
}

std::vector<std::string> TmuxSession::JoinedLines(bool history) {
  if (history) return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "zelmar"});
  return Tmux({"capture-pane", "-p", "-J", "-t", "zelmar"});
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux(
      {"resize-window", "-t", "zelmar", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  columns_ = columns;
  rows_ = rows;
  // tmux passes a new size on to the pane's terminal a moment later, and may fold quick changes
  // into one: the resize is done once the terminal has it (and the program its SIGWINCH).
  const std::vector<std::string> tty =
      Tmux({"display-message", "-p", "-t", "zelmar", "#{pane_tty}"});
  if (tty.empty()) return;
  // stty prints the rows first: a window 80 columns wide and 25 rows high reads "25 80".
  const std::string want = std::to_string(rows) + " " + std::to_string(columns) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RunCommand({"stty", "-F", tty.front(), "size"}).output != want &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval / 4);
  }
}

bool TmuxSession::WaitFor(const std::function<bool(const PaneScreen&)>& done, PaneScreen* last,
                          std::chrono::milliseconds timeout) {
  // The screen is looked at before the clock, so the condition is tried at least once even with a
  // timeout of 0, and `last` holds the very screen that decided the result.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    PaneScreen screen = Capture();
    const bool ok = done(screen);
    if (last != nullptr) *last = screen;
    if (ok) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::WaitForText(std::string_view text, PaneScreen* last,
                              std::chrono::milliseconds timeout) {
  return WaitFor([text](const PaneScreen& s) { return s.FindRow(text) != 0; }, last, timeout);
}

int TmuxSession::WaitForExit(PaneScreen* last, std::chrono::milliseconds timeout) {
  // The "=" closes the number, so EXIT1= is not found in EXIT12=. The status is read from behind
  // the marker wherever it stands in the row, so output left in front of it does no harm:
  // "abcEXIT2=130" gives 130.
  const std::string marker = "EXIT" + std::to_string(runs_) + "=";
  PaneScreen screen;
  if (!WaitForText(marker, &screen, timeout)) {
    if (last != nullptr) *last = screen;
    return -1;
  }
  if (last != nullptr) *last = screen;
  const std::string row = screen.Row(screen.FindRow(marker));
  return std::atoi(row.substr(row.find(marker) + marker.size()).c_str());
}

int TmuxSession::ShellPid() {
  const std::vector<std::string> pid =
      Tmux({"display-message", "-p", "-t", "zelmar", "#{pane_pid}"});
  return pid.empty() ? 0 : std::atoi(pid.front().c_str());
}

int TmuxSession::ProgramPid() {
  const int shell = ShellPid();
  // Reads the children of the shell's main thread and takes the first one listed; the number stays
  // 0 when the list is empty.
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                         "/children");
  int child = 0;
  children >> child;
  return child;
}

std::string TmuxSession::JobModes(bool clear) {
  const std::string file = working_dir_ + "/.tmux-job-modes";
  unlink(file.c_str());
  // Typed without a report of its status, so that the screen holds no more than the line typed
  // (and, cleared, only the prompt).
  Type("stty -g > " + ShellQuote(file) + (clear ? "; clear" : ""));
  Keys({"Enter"});
  std::string modes;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    if (std::getline(in, modes) && !in.eof()) break;
    modes.clear();
    std::this_thread::sleep_for(kPollInterval);
  }
  if (clear) {
    WaitFor([](const PaneScreen& p) { return p.Row(1) == "$" && p.LastRow() == 1; });
  }
  unlink(file.c_str());
  return modes.empty() ? "" : modes + "\n";
}

bool TmuxSession::InJobModes() { return PaneModes() == modes_before_; }

std::string TmuxSession::PaneModes() {
  const std::vector<std::string> tty =
      Tmux({"display-message", "-p", "-t", "zelmar", "#{pane_tty}"});
  if (tty.empty()) return "";
  return RunCommand({"stty", "-F", tty.front(), "-g"}).output;
}

::testing::AssertionResult TmuxSession::ModesAsBefore() {
  std::string now = PaneModes();
  // A shell that edits its own line (bash) holds other modes at its prompt than it gives a job:
  // the modes the next command gets tell.
  if (now != modes_before_ && now == prompt_modes_) now = JobModes(/*clear=*/false);
  if (!modes_before_.empty() && now == modes_before_) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the modes were " << modes_before_ << " and are " << now;
}

bool TmuxSession::ShellEchoesNormally(PaneScreen* last) {
  // A new word for each check, so that the rows of an earlier one cannot satisfy it. The third
  // check types echo "echo""ed3" and expects a row of exactly echoed3 right below it.
  const std::string word = "echoed" + std::to_string(++checks_);
  // The quotes tell the typed line from its output.
  const std::string typed = "echo \"echo\"\"ed" + std::to_string(checks_) + "\"";
  Type(typed);
  Keys({"Enter"});
  return WaitFor(
      [&](const PaneScreen& s) {
        const int row = s.FindRow("$ " + typed);
        return row != 0 && row < rows_ && s.Row(row + 1) == word;
      },
      last, std::chrono::seconds(5));
}

bool TmuxSession::ScrollingAndWrapAsNormal() {
  const std::vector<std::string> state =
      Tmux({"display-message", "-p", "-t", "zelmar",
            "#{scroll_region_upper} #{scroll_region_lower} #{wrap_flag} #{pane_height}"});
  if (state.empty()) return false;
  std::stringstream in(state.front());
  int upper = -1, lower = -1, wrap = -1, height = -1;
  in >> upper >> lower >> wrap >> height;
  // tmux counts the region's rows from 0, so in a window 25 rows high the whole window is 0 to 24.
  return upper == 0 && lower == height - 1 && wrap == 1;
}

bool TmuxSession::SeqScrollsNormally(PaneScreen* last) {
  Run("seq 1 60");
  PaneScreen s;
  const bool ended = WaitForExit(&s) == 0;
  if (last != nullptr) *last = s;
  const std::string marker = "EXIT" + std::to_string(runs_) + "=";
  const int exit_row = s.FindRow(marker);
  if (!ended || exit_row != rows_ - 1 || !s.Row(rows_).starts_with('$')) return false;
  for (int row = 1; row < exit_row; ++row) {
    // The numbers count back from 60 in the row above the report. With 25 rows the report is in
    // row 24, so row 23 must show 60 and row 1 must show 38. This works for windows of up to 62
    // rows; a higher one has more rows to fill than seq prints.
    if (s.Row(row) != std::to_string(60 - (exit_row - 1 - row))) return false;
  }
  return true;
}

}  // namespace zelmar::testing
