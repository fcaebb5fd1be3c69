/*
 * Turns the scanned arguments into one CommandLine: a text to print, a usage error, or a start
 * with or without a reply for the prompt. ReadCommandLine takes the arguments in order, and the
 * first option, refused argument or second operand settles the result at once. A single reply is
 * judged only after the loop, so `abc --help` still gives the help text. That judgement uses
 * ParseReply, as the prompt does, on the same shortened text that is then handed on. Nothing is
 * printed here; texts travel back in `output` or `error`.
 */
#include "driver/command_line.h"

#include <utility>

#include "console/line_editor.h"
#include "console/reply_parser.h"
#include "platform/utf8_lead_byte.h"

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

// The first `most` characters of `reply`, counted as the line editor counts them: a UTF-8 lead
// byte with the continuation bytes that follow it is one character, any other byte is one.
std::string_view FirstCharacters(std::string_view reply, std::size_t most) {
  std::size_t characters = 0;
  // Continuation bytes that may still belong to the character counted last.
  int continuations = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const auto byte = static_cast<unsigned char>(reply[i]);
    // A byte that breaks off a sequence early falls through and counts as a character of its own;
    // the leftover count is then replaced below.
    if (continuations > 0 && IsUtf8Continuation(byte)) {
      --continuations;
      continue;
    }
    // Tested where a new character begins, not right after counting, so the last character kept
    // retains its continuation bytes.
    if (characters == most) return reply.substr(0, i);
    ++characters;
    continuations = Utf8ContinuationsAfter(byte);
  }
  return reply;
}

// Why the prompt would not take `reply` at once, or "" when it would. It reads the reply's first
// 255 characters, as it reads a typed or piped line.
std::string RefusalOfReply(std::string_view reply) {
  // Looks at the whole reply, before any shortening. ParseReply skips a line feed as a blank, so
  // "1\n2" would otherwise pass as 12.
  if (reply.find_first_of("\r\n") != std::string_view::npos) return "holds a line end";
  switch (ParseReply(FirstCharacters(reply, LineEditor::kLongestReply)).kind) {
    case ReplyOutcome::Kind::kValue:
      // An empty or blank reply also lands here, because ParseReply reads it as 0.
      return "";
    case ReplyOutcome::Kind::kRetry:
      return "is not a number";
    case ReplyOutcome::Kind::kOverflow:
      return "gives Overflow";
    case ReplyOutcome::Kind::kTypeMismatch:
      return "gives Type mismatch";
  }
  return "is not a number";
}

}  // namespace

CommandLine ReadCommandLine(std::string_view program, std::string_view version,
                            std::span<const ScannedArgument> arguments) {
  std::optional<std::string_view> reply;
  for (const ScannedArgument& scanned : arguments) {
    switch (scanned.kind) {
      case ScannedArgument::Kind::kLongOption:
        if (scanned.option == kHelpOption) return Printing(Action::kHelp, UsageText(program));
        return Printing(Action::kVersion, std::string(program) + " " + std::string(version) + "\n");
      case ScannedArgument::Kind::kRefused:
        return UsageError(program, scanned.message);
      case ScannedArgument::Kind::kOperand:
        // Tests for presence, not content: an empty first operand already counts as the reply.
        if (reply) {
          return UsageError(program, "one reply only; " + QuotedArgument(scanned.argument) +
                                         " follows " + QuotedArgument(*reply));
        }
        reply = scanned.argument;
        break;
    }
  }

  if (!reply) return CommandLine{};
  if (const std::string refusal = RefusalOfReply(*reply); !refusal.empty()) {
    return UsageError(program, "the reply " + QuotedArgument(*reply) + " " + refusal +
                                   "; the prompt would ask again");
  }
  CommandLine command_line;
  // Shortened exactly as for the check, so characters that were not judged never reach the prompt.
  command_line.reply = std::string(FirstCharacters(*reply, LineEditor::kLongestReply));
  return command_line;
}

}  // namespace zelmar
