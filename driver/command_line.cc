#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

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

// The argument as it can be shown in a message: bytes outside printable ASCII as \xNN.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted.push_back(c);
    } else {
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

// The first `most` characters of `reply`, counted as the line editor counts them: a UTF-8 lead
// byte with the continuation bytes that follow it is one character, any other byte is one.
std::string_view FirstCharacters(std::string_view reply, std::size_t most) {
  std::size_t characters = 0;
  int continuations = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const auto byte = static_cast<unsigned char>(reply[i]);
    if (continuations > 0 && IsUtf8Continuation(byte)) {
      --continuations;
      continue;
    }
    if (characters == most) return reply.substr(0, i);
    ++characters;
    continuations = Utf8ContinuationsAfter(byte);
  }
  return reply;
}

// Why the prompt would not take `reply` at once, or "" when it would. It reads the reply's first
// 255 characters, as it reads a typed or piped line.
std::string RefusalOfReply(std::string_view reply) {
  if (reply.find_first_of("\r\n") != std::string_view::npos) return "holds a line end";
  switch (ParseReply(FirstCharacters(reply, LineEditor::kLongestReply)).kind) {
    case ReplyOutcome::Kind::kValue:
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

constexpr int kNonOption = 1;  // what getopt_long returns for an argument that is no option
constexpr int kHelp = 'h';
constexpr int kVersion = 'V';
constexpr std::array<option, 3> kLongOptions = {{
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};
// '-': every argument that is no option comes back in its place, as kNonOption. ':': no message
// of getopt_long's own (opterr is off as well). The digits and the point are short options only
// so that a negative reply (-5, -.5, -1E3) reaches this code whole: as the first character of an
// argument they make it a reply, never an option.
constexpr const char* kShortOptions = "-:0123456789.";

bool StartsAReply(int code) { return (code >= '0' && code <= '9') || code == '.'; }

// The message for a refused option, in getopt_long's words. `argument` is the argument that held
// it; `code` is the short option's character when that was what getopt_long refused.
std::string RefusalOfOption(std::string_view argument, int code) {
  if (!argument.starts_with("--")) {
    return "invalid option -- '" + std::string(1, static_cast<char>(code)) + "'";
  }
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  if (argument.find('=') != std::string_view::npos && !name.empty()) {
    for (const option& known : kLongOptions) {
      if (known.name != nullptr && std::string_view(known.name).starts_with(name)) {
        return "option '--" + std::string(known.name) + "' doesn't allow an argument";
      }
    }
  }
  return "unrecognized option " + Quoted(argument);
}

}  // namespace

CommandLine ReadCommandLine(std::string_view program, std::string_view version,
                            std::span<const std::string_view> arguments) {
  std::optional<std::string_view> reply;
  // Takes `argument` as the reply; returns a usage error when there is one already.
  const auto take_reply = [&](std::string_view argument) -> std::optional<CommandLine> {
    if (reply) {
      return UsageError(program,
                        "one reply only; " + Quoted(argument) + " follows " + Quoted(*reply));
    }
    reply = argument;
    return std::nullopt;
  };

  // getopt_long reads a copy of the arguments, its program name first. A negative reply ends its
  // scan; it starts again after that argument (optind 0 starts a new scan).
  std::size_t next = 0;  // the first argument not yet read
  bool options_ended = false;
  while (next < arguments.size()) {
    if (options_ended) {
      if (auto error = take_reply(arguments[next++])) return *error;
      continue;
    }
    std::vector<std::string> copies{std::string(program)};
    for (std::size_t i = next; i < arguments.size(); ++i) copies.emplace_back(arguments[i]);
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());
    // argv[i] is arguments[next + i - 1].
    const auto argument_at = [&](int index) {
      return arguments[next + static_cast<std::size_t>(index) - 1];
    };

    optind = 0;
    opterr = 0;
    std::size_t resume = arguments.size();
    for (;;) {
      // Each argument here is read whole (an option refused or a reply ends the scan), so the
      // argument read next is the one at optind (1 when a new scan starts).
      const int at = std::max(optind, 1);
      const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr);
      if (code == -1) {
        // The end, or "--": then optind stands at the argument after it.
        if (optind < argc) {
          options_ended = true;
          resume = next + static_cast<std::size_t>(optind) - 1;
        }
        break;
      }
      if (code == kHelp) return Printing(Action::kHelp, UsageText(program));
      if (code == kVersion) {
        return Printing(Action::kVersion, std::string(program) + " " + std::string(version) + "\n");
      }
      if (code == kNonOption || StartsAReply(code)) {
        if (auto error = take_reply(argument_at(at))) return *error;
        if (code == kNonOption) continue;
        resume = next + static_cast<std::size_t>(at);
        break;
      }
      return UsageError(program, RefusalOfOption(argument_at(at), optopt));
    }
    next = resume;
  }

  if (!reply) return CommandLine{};
  if (const std::string refusal = RefusalOfReply(*reply); !refusal.empty()) {
    return UsageError(
        program, "the reply " + Quoted(*reply) + " " + refusal + "; the prompt would ask again");
  }
  CommandLine command_line;
  command_line.reply = std::string(FirstCharacters(*reply, LineEditor::kLongestReply));
  return command_line;
}

}  // namespace zelmar
