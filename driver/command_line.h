#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/option_scan.h"

namespace zelmar {

/// What the command line asks a program to do.
struct CommandLine {
  enum class Action {
    kRun,         ///< run; `reply`, when given, answers the question
    kHelp,        ///< `output` holds the usage text for standard output
    kVersion,     ///< `output` holds the name and version for standard output
    kUsageError,  ///< `error` holds the message for standard error
  };
  Action action = Action::kRun;
  /// The argument that answers "How many digits?": its first 255 characters, as a typed reply
  /// keeps them.
  std::optional<std::string> reply;
  std::string output;
  std::string error;

  /// The exit status when the program does not run: 0, or 2 after a usage error.
  int ExitStatus() const { return action == Action::kUsageError ? 2 : 0; }
};

/// The long options, in the order the option scanner is given them: `--help`, `--version`.
inline constexpr std::array<std::string_view, 2> kLongOptionNames = {"help", "version"};
inline constexpr int kHelpOption = 0;

/// Decides what the command line asks from its arguments as the option scanner read them (with
/// kLongOptionNames). `--help` and `--version` act at once, whatever follows them; a refused
/// option is a usage error in the scanner's words. One operand is the reply to the question: its
/// first 255 characters are read by the prompt's own parser, as a typed reply is, and they must
/// be a reply that the prompt takes without the retry dialogue, of one line. A second operand is
/// a usage error.
CommandLine ReadCommandLine(std::string_view program, std::string_view version,
                            std::span<const ScannedArgument> arguments);

}  // namespace zelmar
