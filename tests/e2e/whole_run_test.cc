// Whole runs of each of the three programs in a real terminal: the progress row, the digit block
// scrolling through the console, the timing report, and the result file held against the
// reference decimals of pi.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/programs_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"
#include "tests/support/tmux_session.h"

namespace zelmar::testing {
namespace {

constexpr const char* kDoneMark = "\u263B";

using Program = testing::ProgramUnderTest;

/// The decimals of pi after the point, from the reference file, without line ends.
std::string ReferenceDecimals() {
  std::string decimals;
  for (char ch : testing::ReadFile(ZELMAR_PI_REFERENCE)) {
    if (ch >= '0' && ch <= '9') decimals.push_back(ch);
  }
  return decimals;
}

/// The digits of the digit block of a result file, in order.
std::string BlockDigits(const std::string& file) {
  std::string digits;
  std::size_t at = file.find("\r\n") + 2;  // after "pi = 3+."
  const std::size_t end = file.find("Pi to ");
  while (at < end) {
    const std::size_t line_end = file.find("\r\n", at);
    std::string line = file.substr(at, line_end - at);
    if (const auto colon = line.find("  :"); colon != std::string::npos) line.resize(colon);
    for (char ch : line) {
      if (ch != ' ') digits.push_back(ch);
    }
    at = line_end + 2;
  }
  return digits;
}

class WholeRunTest : public ::testing::TestWithParam<Program> {
 protected:
  /// Starts the program and waits for its prompt, the cursor after "? ".
  void StartAtPrompt(PaneScreen* last) {
    tmux.Run(ShellQuote(GetParam().path));
    EXPECT_TRUE(tmux.WaitFor(
        [](const PaneScreen& p) {
          return p.Row(1) == "How many digits?" && p.cursor_row == 1 && p.cursor_column == 18;
        },
        last))
        << last->Dump();
  }

  /// Types the program with `reply` at its prompt and waits for it to end.
  int RunWithReply(const std::string& reply, PaneScreen* last) {
    StartAtPrompt(last);
    tmux.Type(reply);
    tmux.Keys({"Enter"});
    return tmux.WaitForExit(last);
  }

  static void ExpectFourDoneMarks(const PaneScreen& s, int row) {
    for (int column = 1; column <= 4; ++column) {
      EXPECT_EQ(s.cell(row, column).glyph, kDoneMark) << "column " << column << "\n" << s.Dump();
      EXPECT_EQ(CellColour(s.cell(row, column)), 15) << "column " << column;
    }
  }

  testing::ScratchFolder dir;
  TmuxSession tmux{dir.path()};
};

TEST_P(WholeRunTest, FiftyTwoDigitsToTheEnd) {
  PaneScreen s;
  ASSERT_EQ(RunWithReply("52", &s), 0) << s.Dump();
  EXPECT_EQ(s.Row(1), "How many digits? 52");
  ExpectFourDoneMarks(s, 2);
  EXPECT_EQ(s.Row(3), "pi = 3+.");
  EXPECT_EQ(s.Row(4), " 141592653589 793238462643 383279502884 197169399375 105820974944  : 60");
  EXPECT_EQ(s.Row(7), "Pi to  52  digits...");
  for (int row = 8; row <= 11; ++row) {
    EXPECT_TRUE(s.Row(row).starts_with("... computed in: ")) << s.Dump();
  }
  EXPECT_TRUE(s.Row(8).ends_with(" seconds"));
  EXPECT_TRUE(s.Row(11).ends_with(" days"));
  EXPECT_EQ(s.Row(12), "");
  EXPECT_EQ(s.Row(13), "(Look in C:\\PI.TXT for full readout.)");
  EXPECT_EQ(s.FindRow("Hit any key"), 0) << "a normal end shows no closing prompt";

  const std::string file = testing::ReadFile(dir / "pi.txt");
  EXPECT_TRUE(file.starts_with(
      "pi = 3+.\r\n 141592653589 793238462643 383279502884 197169399375 105820974944  : 60 \r\n"
      " \r\n\r\nPi to  52  digits...\r\n... computed in: "))
      << file;
  EXPECT_TRUE(file.ends_with(" days\r\n")) << file;
}

TEST_P(WholeRunTest, AThousandDigitsScrollAndLeaveTheTrueDigitsInTheFile) {
  PaneScreen s;
  ASSERT_EQ(RunWithReply("1000", &s), 0) << s.Dump();
  // The block of 84 groups scrolled rows 1 to 3 away; the report stands at the bottom.
  const int look = s.FindRow("(Look in C:\\PI.TXT for full readout.)");
  ASSERT_GT(look, 0) << s.Dump();
  EXPECT_EQ(s.Row(look - 6), "Pi to  1000  digits...") << s.Dump();
  EXPECT_EQ(s.Row(look - 8), " 171226806613 001927876611 195909216420 198938095252") << s.Dump();
  EXPECT_EQ(s.FindRow("How many digits?"), 0) << "scrolled out\n" << s.Dump();

  const std::string file = testing::ReadFile(dir / "pi.txt");
  const std::string digits = BlockDigits(file);
  ASSERT_EQ(digits.size(), 84u * 12) << "elements 2 to 253";
  const std::string reference = ReferenceDecimals();
  // Element 253 is the guard element; the places asked for are the first 1000.
  EXPECT_EQ(digits.substr(0, 1000), reference.substr(0, 1000));
  EXPECT_NE(file.find("Pi to  1000  digits...\r\n"), std::string::npos);
}

TEST_P(WholeRunTest, FatalErrorExitStatus) {
  PaneScreen s;
  StartAtPrompt(&s);
  tmux.Type("131056");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system", &s)) << s.Dump();
  EXPECT_NE(s.FindRow("Overflow in module "), 0) << s.Dump();
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    tmux.Type("x");
    if (tmux.WaitForText("EXIT", &s, std::chrono::milliseconds(500))) status = tmux.WaitForExit(&s);
  }
  tmux.Keys({"C-u"});
  EXPECT_EQ(status, GetParam().fatal_status) << s.Dump();
  EXPECT_TRUE(tmux.ModesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Programs, WholeRunTest, ::testing::ValuesIn(kProgramsUnderTest),
                         [](const ::testing::TestParamInfo<Program>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace zelmar::testing
