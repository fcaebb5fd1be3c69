/*
 * Turns the argument list into one CommandLine value. A single pass from left to right returns at
 * once for help, version or an error, and otherwise remembers the one reply. After the pass the
 * reply is tried with the prompt's parser, so a run starts only with a reply that passes. Nothing
 * is printed here: the texts travel in the output and error fields.
 */
#include "driver/command_line.h"

#include <cstdio>
#include <utility>

#include "console/line_editor.h"
#include "console/reply_parser.h"

namespace zelmar {

namespace {

using Action = CommandLine::Action;

std::string UsageText(std::string_view program) {
  const std::string name(program);
  std::string text = "Usage: " + name + " [REPLY]\n";
  text += "       " + name + " --help | --version\n";
  text +=
      "Computes pi to as many decimal places as asked for on a 25x80 console and leaves\n"
      "the digits and the elapsed time in pi.txt in the working directory.\n"
      "\n"
      "  REPLY      answers \"How many digits?\" as if it had been typed: it is shown\n"
      "             after the prompt and read as a typed reply is (1000, 1E3, &H3E8).\n"
      "             A reply that the prompt would not take is a usage error. A reply\n"
      "             that begins with - is read as one when a digit or a point follows\n"
      "             (-5, -.5); any other goes after --.\n"
      "  --help     show this text and exit\n"
      "  --version  show the name and version and exit\n"
      "\n";
  text += "Without REPLY the program asks. The manual page " + name + "(1) has the keys, the\n";
  text += "messages and the exit statuses.\n";
  return text;
}

// The argument as it can be shown in a message: bytes outside printable ASCII as \xNN.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted.push_back(c);
    } else {
      // Backslash, x, two hex digits and the terminating null fill exactly 5 characters. Going
      // through unsigned char keeps a byte such as 0xE9 from being sign-extended into more digits.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      quoted += escaped;
    }
  }
  return quoted + "'";
}

CommandLine Printing(Action action, std::string output) {
  CommandLine command_line;
  command_line.action = action;
  command_line.output = std::move(output);
  return command_line;
}

CommandLine UsageError(std::string_view program, const std::string& what) {
  const std::string name(program);
  CommandLine command_line;
  command_line.action = Action::kUsageError;
  command_line.error = name + ": " + what + "\nTry '" + name + " --help' for more information.\n";
  return command_line;
}

// Why the prompt would not take `reply` at once, or "" when it would.
std::string RefusalOfReply(std::string_view reply) {
  // These two tests come first, so the parser sees only a single line of at most kLongestReply
  // characters.
  if (reply.find_first_of("\r\n") != std::string_view::npos) return "holds a line end";
  if (reply.size() > LineEditor::kLongestReply) return "is longer than 255 characters";
  switch (ParseReply(reply).kind) {
    case ReplyOutcome::Kind::kValue:
      return "";
    case ReplyOutcome::Kind::kRetry:
      return "is not a number";
    case ReplyOutcome::Kind::kOverflow:
      return "gives Overflow";
    case ReplyOutcome::Kind::kTypeMismatch:
      return "gives Type mismatch";
  }
  // Reached for a kind that no case names. It must not be empty, since the caller takes an empty
  // string as acceptance.
  return "is not a number";
}

// An argument that begins with '-' is an option, unless a digit or a point follows the '-': a
// negative reply. A lone '-' is a reply too (one that the prompt would not take).
bool IsOption(std::string_view argument) {
  // The size test also makes argument[1] valid below. So -5 and -.5 are replies, while -x and --
  // are options.
  if (!argument.starts_with('-') || argument.size() < 2) return false;
  const char next = argument[1];
  return !((next >= '0' && next <= '9') || next == '.');
}

}  // namespace

CommandLine ReadCommandLine(std::string_view program, std::string_view version,
                            std::span<const std::string_view> arguments) {
  // An optional, not an empty view, so that an empty argument still counts as the reply and a
  // second argument after it is still an error.
  std::optional<std::string_view> reply;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    // Once -- has been seen this test is skipped, so a later --help or a second -- is taken as the
    // reply and judged by RefusalOfReply.
    if (!options_ended && IsOption(argument)) {
      if (argument == "--") {
        options_ended = true;
      } else if (argument == "--help") {
        // Returning here leaves later arguments unread and drops a reply already seen without
        // testing it: --help --bad shows the usage text, --bad --help is an error.
        return Printing(Action::kHelp, UsageText(program));
      } else if (argument == "--version") {
        return Printing(Action::kVersion, std::string(program) + " " + std::string(version) + "\n");
      } else {
        return UsageError(program, "unknown option " + Quoted(argument));
      }
    } else if (reply) {
      return UsageError(program,
                        "one reply only; " + Quoted(argument) + " follows " + Quoted(*reply));
    } else {
      reply = argument;
    }
  }
  // The default value has the action kRun and no reply, which leaves the question to the prompt.
  if (!reply) return CommandLine{};
  if (const std::string refusal = RefusalOfReply(*reply); !refusal.empty()) {
    return UsageError(
        program, "the reply " + Quoted(*reply) + " " + refusal + "; the prompt would ask again");
  }
  CommandLine command_line;
  command_line.reply = std::string(*reply);
  return command_line;
}

}  // namespace zelmar
