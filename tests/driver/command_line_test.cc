/*
 * Turns argument lists into CommandLine results and checks what each one asks for: a run, the
 * help, the version or a usage error. Each test passes its arguments through Read, which chains
 * ScanArguments and ReadCommandLine, and then compares the action with the reply, output, error
 * text or exit status where they matter. The tests share no state, so their order is free.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/option_scanner.h"

namespace zelmar::testing {
namespace {

using Action = CommandLine::Action;

// The list leaves out the program name, which goes to both calls by itself; the version given here
// is the one the --version check expects.
CommandLine Read(const std::vector<std::string_view>& arguments) {
  return ReadCommandLine("zelmar48", "1.2.3",
                         ScanArguments("zelmar48", arguments, kLongOptionNames));
}

// Brackets keep blank and empty arguments visible in a failure message: -- followed by an empty
// argument gives [--][].
std::string Joined(const std::vector<std::string_view>& arguments) {
  std::string joined;
  for (const std::string_view a : arguments) joined += "[" + std::string(a) + "]";
  return joined;
}

TEST(CommandLine, RepliesThatThePromptTakesAreRunWithTheArgumentAsGiven) {
  // An empty reply is 0 at the prompt too.
  const std::vector<std::vector<std::string_view>> cases = {
      {},       {"1000"}, {"&H3E8"}, {" 1 000 "},     {"1E3"},      {"-5"}, {"-.5"},
      {"-1E3"}, {"52&"},  {"\t7"},   {"--", "-&H10"}, {"--", "-5"}, {""},
  };
  // The table sets -5, which runs as it stands, against -&H10, which needs -- before it: otherwise
  // the & is taken for an option letter, as the usage error cases show.
  for (const auto& arguments : cases) {
    const CommandLine c = Read(arguments);
    EXPECT_EQ(c.action, Action::kRun) << Joined(arguments) << ": " << c.error;
    EXPECT_EQ(c.ExitStatus(), 0) << Joined(arguments);
    // No argument leaves the optional empty, whereas an empty argument must give a reply that is
    // present but has no characters.
    if (arguments.empty()) {
      EXPECT_FALSE(c.reply) << "no argument, no reply";
    } else {
      EXPECT_EQ(c.reply, std::string(arguments.back())) << Joined(arguments);
    }
  }
}

TEST(CommandLine, LongOptionsMayBeShortenedToAnyPrefix) {
  // A prefix can't run past the name, so --helpx fails. After -- the text --hel is a reply and
  // fails as one, while --he after the reply 5 still counts as an option.
  const std::vector<std::pair<std::vector<std::string_view>, Action>> cases = {
      {{"--h"}, Action::kHelp},           {{"--hel"}, Action::kHelp},
      {{"--v"}, Action::kVersion},        {{"--vers"}, Action::kVersion},
      {{"5", "--he"}, Action::kHelp},     {{"--", "--hel"}, Action::kUsageError},
      {{"--helpx"}, Action::kUsageError},
  };
  for (const auto& [arguments, action] : cases) {
    EXPECT_EQ(Read(arguments).action, action) << Joined(arguments);
  }
}

TEST(CommandLine, HelpAndVersionActWhateverFollows) {
  const CommandLine help = Read({"--help", "--bogus", "1", "2"});
  EXPECT_EQ(help.action, Action::kHelp);
  EXPECT_TRUE(help.output.starts_with("Usage: zelmar48 [REPLY]\n")) << help.output;
  EXPECT_TRUE(help.error.empty());
  for (std::size_t start = 0, end; start < help.output.size(); start = end + 1) {
    end = help.output.find('\n', start);
    // This must stop the test: with no line end left, end would be npos, end + 1 would wrap to 0,
    // and the loop would start the text again forever.
    ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
    EXPECT_LE(end - start, 80u) << help.output.substr(start, end - start);
  }
  EXPECT_EQ(Read({"100", "--help"}).action, Action::kHelp);

  const CommandLine version = Read({"--version", "--help"});
  EXPECT_EQ(version.action, Action::kVersion);
  EXPECT_EQ(version.output, "zelmar48 1.2.3\n");
  EXPECT_EQ(version.ExitStatus(), 0);
}

TEST(CommandLine, UsageErrorsNameTheArgument) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string first_line;
  };
  // A shortened option given a value is reported under its full name, so --vers=2 names
  // '--version', while an unknown option is quoted as typed. Control characters appear as
  // hexadecimal escapes, which keeps a line end from splitting the message.
  const std::vector<Case> cases = {
      {{"--bogus"}, "zelmar48: unrecognized option '--bogus'"},
      {{"--bogus=1"}, "zelmar48: unrecognized option '--bogus=1'"},
      {{"-h"}, "zelmar48: invalid option -- 'h'"},
      {{"-xy"}, "zelmar48: invalid option -- 'x'"},
      {{"-&H10"}, "zelmar48: invalid option -- '&'"},
      {{"--help=x"}, "zelmar48: option '--help' doesn't allow an argument"},
      {{"--vers=2"}, "zelmar48: option '--version' doesn't allow an argument"},
      {{"-5", "-x"}, "zelmar48: invalid option -- 'x'"},
      {{"-5", "-6"}, "zelmar48: one reply only; '-6' follows '-5'"},
      {{"-5", "--", "-6"}, "zelmar48: one reply only; '-6' follows '-5'"},
      {{"5", "6"}, "zelmar48: one reply only; '6' follows '5'"},
      {{"5", "--", "6"}, "zelmar48: one reply only; '6' follows '5'"},
      {{"12x"}, "zelmar48: the reply '12x' is not a number; the prompt would ask again"},
      {{"100 %"}, "zelmar48: the reply '100 %' is not a number; the prompt would ask again"},
      {{"&H"}, "zelmar48: the reply '&H' is not a number; the prompt would ask again"},
      {{"1E10"}, "zelmar48: the reply '1E10' gives Overflow; the prompt would ask again"},
      {{"1.5%"}, "zelmar48: the reply '1.5%' gives Type mismatch; the prompt would ask again"},
      {{"-"}, "zelmar48: the reply '-' is not a number; the prompt would ask again"},
      {{"--", "--help"},
       "zelmar48: the reply '--help' is not a number; the prompt would ask again"},
      {{"5\n"}, "zelmar48: the reply '5\\x0A' holds a line end; the prompt would ask again"},
      {{"5\x01"}, "zelmar48: the reply '5\\x01' is not a number; the prompt would ask again"},
  };
  for (const Case& c : cases) {
    const CommandLine result = Read(c.arguments);
    EXPECT_EQ(result.action, Action::kUsageError) << Joined(c.arguments);
    EXPECT_EQ(result.ExitStatus(), 2) << Joined(c.arguments);
    EXPECT_EQ(result.error, c.first_line + "\nTry 'zelmar48 --help' for more information.\n")
        << Joined(c.arguments);
    EXPECT_TRUE(result.output.empty()) << Joined(c.arguments);
  }
}

// A longer argument goes by the rule of a typed reply: its first 255 characters (a multibyte
// character counts as one) are kept and parsed, the rest dropped.
TEST(CommandLine, ALongerArgumentKeepsItsFirst255Characters) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string argument;
    std::optional<std::string> reply;  // none: a usage error
  };
  // The cases lie on both sides of the limit. After 254 blanks a 7 is character 255 and is kept,
  // and an x behind it is dropped; after 255 blanks the 7 itself is dropped and the blank rest
  // still runs. With 253 blanks and a 7, the two-byte letter is character 255 and spoils the
  // reply, but one more blank makes it character 256 and it is dropped.
  const std::vector<Case> cases = {
      {std::string(254, ' ') + "7", std::string(254, ' ') + "7"},
      {std::string(254, ' ') + "7" + "x", std::string(254, ' ') + "7"},
      {std::string(254, ' ') + "7" + std::string(300, 'x'), std::string(254, ' ') + "7"},
      {"-7" + std::string(253, ' ') + "&H", "-7" + std::string(253, ' ')},
      {std::string(255, ' ') + "7", std::string(255, ' ')},
      {std::string(254, ' ') + "x7", std::nullopt},
      {e_acute + std::string(254, 'x'), std::nullopt},
      // 254 stray characters of two bytes each and a blank: 509 bytes, 255 characters.
      {std::string(253, ' ') + "7" + e_acute + "1", std::nullopt},
      {std::string(253, ' ') + "7 " + e_acute, std::string(253, ' ') + "7 "},
      {std::string(300, '7') + "\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const CommandLine result = Read({c.argument});
    // Needs an argument of at least 3 bytes: for a shorter one the unsigned subtraction would wrap
    // and substr would throw std::out_of_range.
    const std::string what = std::to_string(c.argument.size()) + " bytes ending " +
                             c.argument.substr(c.argument.size() - 3);
    if (c.reply) {
      EXPECT_EQ(result.action, Action::kRun) << what << ": " << result.error;
      EXPECT_EQ(result.reply, c.reply) << what;
    } else {
      EXPECT_EQ(result.action, Action::kUsageError) << what;
      // The phrase ends the errors about a reply, so it shows that the argument was refused as a
      // reply and not as an option.
      EXPECT_NE(result.error.find("the prompt would ask again"), std::string::npos) << result.error;
    }
  }
}

}  // namespace
}  // namespace zelmar::testing
