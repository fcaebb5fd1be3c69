// Runs of the real programs with standard input and output redirected: the plain transcript,
// the end of the input, and the exit status of each program after a fatal error.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {
namespace {

// Runs the real programs through a shell with both ends redirected and checks the transcript, the
// result file and the exit status they leave. Replies come through a pipe, or the input is empty
// from /dev/null, and standard output lands in out.txt in the fixture's scratch folder, which is
// read back once the command has ended. Tests that need literal replies go through the shared
// helper; those that need raw bytes or an empty input build their own command line.
class RedirectedRunTest : public ::testing::Test {
 protected:
  /// Runs `program` in the test's directory with `input` on standard input (a pipe) and standard
  /// output into out.txt; returns the transcript.
  std::string Run(const std::string& program, const std::string& input, int& status) {
    // The shell reports the status of a pipeline's last command, so `status` is the program's and
    // not that of printf. With %s the reply passes through unchanged, backslashes included.
    const CommandResult result =
        RunShell("cd " + ShellQuote(dir.path()) + " && printf %s " + ShellQuote(input) + " | " +
                 ShellQuote(program) + " > out.txt");
    // A non-fatal check, so the status and whatever transcript there is still reach the caller.
    EXPECT_FALSE(result.timed_out) << "the program waited for something";
    status = result.status;
    return testing::ReadFile(dir / "out.txt");
  }

  testing::ScratchFolder dir;
};

TEST_F(RedirectedRunTest, PipedRepliesGiveATranscriptWithoutControlSequences) {
  int status = -1;
  const std::string transcript = Run(ZELMAR_B_PATH, "12abc\n52\n", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(transcript.find('\x1b'), std::string::npos) << transcript;
  // Searching backwards from position 0 can match only there, so a result of 0 means the
  // transcript starts with this text.
  EXPECT_EQ(transcript.rfind("How many digits? 12abc\n"
                             "\n"
                             "Redo from start\n"
                             "How many digits? 52\n",
                             0),
            0u)
      << transcript;
  EXPECT_NE(transcript.find(" 141592653589 793238462643 383279502884 197169399375 105820974944"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("\nPi to  52  digits...\n"), std::string::npos) << transcript;
  const std::string last_line = "(Look in C:\\PI.TXT for full readout.)\n";
  EXPECT_EQ(transcript.substr(transcript.size() - last_line.size()), last_line) << transcript;
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt").rfind("pi = 3+.\r\n", 0), 0u);
}

TEST_F(RedirectedRunTest, AStrayCharacterInAPipedReplyGivesRedoFromStart) {
  // printf formats: octal escapes carry the bytes, NUL included. Each stray reply is one cell
  // (the replacement character, or "?" without UTF-8) in the transcript.
  struct Case {
    const char* format;
    const char* shown;
  } cases[] = {
      {"5\\303\\2512", "5\uFFFD2"},
      {"\\342\\230\\27352", "\uFFFD52"},
      {"5\\000 2", "5\uFFFD 2"},
      {"5\\001 2", "5\uFFFD 2"},
      {"\\357\\274\\225\\357\\274\\222", "\uFFFD\uFFFD"},
      {"\\303\\251", "\uFFFD"},
  };
  for (const Case& c : cases) {
    // Here the reply is the printf format itself, so it must hold no single quote and no stray
    // percent sign. An octal escape takes at most three digits: 5\303\2512 gives 5, the two bytes
    // of one UTF-8 character, then 2, which the transcript shows as three cells.
    const CommandResult result =
        RunShell("cd " + ShellQuote(dir.path()) + " && printf '" + c.format +
                 "\\n52\\n' | LC_ALL=C.UTF-8 " + ShellQuote(ZELMAR_B_PATH) + " > out.txt");
    EXPECT_EQ(result.status, 0) << c.shown;
    const std::string transcript = testing::ReadFile(dir / "out.txt");
    EXPECT_EQ(transcript.rfind(std::string("How many digits? ") + c.shown +
                                   "\n\nRedo from start\nHow many digits? 52\n",
                               0),
              0u)
        << transcript;
    EXPECT_NE(transcript.find("\nPi to  52  digits...\n"), std::string::npos) << transcript;
  }
}

TEST_F(RedirectedRunTest, EndOfInputEndsTheRunWithoutWaitingForAKey) {
  const CommandResult result = RunShell("cd " + ShellQuote(dir.path()) + " && " +
                                        ShellQuote(ZELMAR_B_PATH) + " < /dev/null > out.txt");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  const std::string transcript = testing::ReadFile(dir / "out.txt");
  // The expected text stops before the address, which is therefore not compared.
  EXPECT_EQ(transcript.rfind("How many digits?\n"
                             "Input past end of file in module ZELMAR_B at address ",
                             0),
            0u)
      << transcript;
  EXPECT_EQ(transcript.find("Hit any key"), std::string::npos) << transcript;
}

// The last two cases send the same reply and expect the same report, module name included; only
// the exit status, 1 against 255, tells the two programs apart.
TEST_F(RedirectedRunTest, ExitStatusAfterAFatalErrorIsTheProgramsOwn) {
  struct Case {
    const char* program;
    const char* reply;
    const char* report;
    int status;
  } cases[] = {
      {ZELMAR_B_PATH, "131056\n", "Overflow in module ZELMAR_B at address ", 1},
      {ZELMAR48_PATH, "70000\n", "Subscript out of range in module ZELMAR48 at address ", 1},
      {ZELMAR48_186_PATH, "70000\n", "Subscript out of range in module ZELMAR48 at address ", 255},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a status that was never set cannot pass for a real one.
    int status = -1;
    const std::string transcript = Run(c.program, c.reply, status);
    EXPECT_EQ(status, c.status) << c.program;
    EXPECT_NE(transcript.find(c.report), std::string::npos) << c.program << "\n" << transcript;
  }
}

}  // namespace
}  // namespace zelmar::testing
