#include "platform/posix/option_scanner.h"

#include <getopt.h>

#include <algorithm>
#include <string>

namespace zelmar {

namespace {

constexpr int kNonOption = 1;    // what getopt_long returns for an argument that is no option
constexpr int kFirstLong = 256;  // the codes of the long options: kFirstLong + their index

// '-': every argument that is no option comes back in its place, as kNonOption. ':': no message
// of getopt_long's own (opterr is off as well). The digits and the point are short options only
// so that a negative reply (-5, -.5, -1E3) reaches the caller whole: as the first character of
// an argument they make it an operand, never an option.
constexpr const char* kShortOptions = "-:0123456789.";

bool StartsANumber(int code) { return (code >= '0' && code <= '9') || code == '.'; }

// The message for a refused option, in getopt_long's words. `argument` is the argument that held
// it; `code` is the short option's character when that was what getopt_long refused.
std::string RefusalOfOption(std::string_view argument, int code,
                            std::span<const std::string_view> long_options) {
  if (!argument.starts_with("--")) {
    return "invalid option -- '" + std::string(1, static_cast<char>(code)) + "'";
  }
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(2, equals - 2);
  if (equals != std::string_view::npos && !name.empty()) {
    for (const std::string_view known : long_options) {
      if (known.starts_with(name)) {
        return "option '--" + std::string(known) + "' doesn't allow an argument";
      }
    }
  }
  return "unrecognized option " + QuotedArgument(argument);
}

// getopt_long reads a copy of the arguments from `first` on, the program's name before them.
struct ArgumentCopy {
  ArgumentCopy(std::string_view program, std::span<const std::string_view> arguments,
               std::size_t first) {
    copies.emplace_back(program);
    for (std::size_t i = first; i < arguments.size(); ++i) copies.emplace_back(arguments[i]);
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(copies.size()); }

  std::vector<std::string> copies;
  std::vector<char*> argv;
};

}  // namespace

std::vector<ScannedArgument> ScanArguments(std::string_view program,
                                           std::span<const std::string_view> arguments,
                                           std::span<const std::string_view> long_options) {
  std::vector<std::string> names(long_options.begin(), long_options.end());
  std::vector<option> table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    table.push_back({names[i].c_str(), no_argument, nullptr, kFirstLong + static_cast<int>(i)});
  }
  table.push_back({nullptr, 0, nullptr, 0});

  std::vector<ScannedArgument> scanned;
  const auto add = [&](ScannedArgument::Kind kind, std::string_view argument) -> auto& {
    return scanned.emplace_back(ScannedArgument{kind, -1, argument, {}});
  };

  // A negative reply ends a scan; the next starts after that argument (optind 0 starts anew).
  std::size_t next = 0;  // the first argument not yet read
  while (next < arguments.size()) {
    ArgumentCopy copy(program, arguments, next);
    // argv[index] is arguments[next + index - 1].
    const auto argument_at = [&](int index) {
      return arguments[next + static_cast<std::size_t>(index) - 1];
    };
    optind = 0;
    opterr = 0;
    std::size_t resume = arguments.size();
    for (;;) {
      // Each argument here is read whole (a refused option or a negative reply ends the scan),
      // so the argument read next is the one at optind (1 when a new scan starts).
      const int at = std::max(optind, 1);
      const int code =
          getopt_long(copy.argc(), copy.argv.data(), kShortOptions, table.data(), nullptr);
      if (code == -1) {
        // The end, or "--": then optind stands at the argument after it.
        for (int i = optind; i < copy.argc(); ++i) {
          add(ScannedArgument::Kind::kOperand, argument_at(i));
        }
        break;
      }
      if (code >= kFirstLong) {
        add(ScannedArgument::Kind::kLongOption, argument_at(at)).option = code - kFirstLong;
        continue;
      }
      if (code == kNonOption) {
        add(ScannedArgument::Kind::kOperand, argument_at(at));
        continue;
      }
      if (StartsANumber(code)) {
        add(ScannedArgument::Kind::kOperand, argument_at(at));
        resume = next + static_cast<std::size_t>(at);
        break;
      }
      add(ScannedArgument::Kind::kRefused, argument_at(at)).message =
          RefusalOfOption(argument_at(at), optopt, long_options);
      return scanned;
    }
    next = resume;
  }
  return scanned;
}

}  // namespace zelmar
