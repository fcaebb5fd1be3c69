#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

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

/// Reads the arguments after the program's name with getopt_long, so that a long option may be
/// shortened to any prefix (`--hel`) and a refused option gets getopt_long's own words.
/// `--help` and `--version` act at once, whatever follows them. `--` ends the options. One
/// further argument is the reply to the question: its first 255 characters are read by the
/// prompt's own parser, as a typed reply is, and they must be a reply that the prompt takes
/// without the retry dialogue, of one line. An argument that begins with `-` is a reply when a
/// digit or a point follows the `-` (negative requests are replies like any other), and
/// otherwise an option, of which there are only the two. Anything else is a usage error.
CommandLine ReadCommandLine(std::string_view program, std::string_view version,
                            std::span<const std::string_view> arguments);

}  // namespace zelmar
