#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zelmar {

/// One argument of the command line as the system's option scanner reads it: a long option it
/// knows (by its index in the list it was given, a shortened name included), an argument that
/// is no option (after `--`, or a reply such as `-5`), or an option it refuses in its own words.
struct ScannedArgument {
  enum class Kind { kLongOption, kOperand, kRefused };
  Kind kind = Kind::kOperand;
  int option = -1;            ///< kLongOption: its index in the names given to the scanner
  std::string_view argument;  ///< the argument as given
  std::string message;        ///< kRefused: why, in the scanner's words
};

/// An argument as a message shows it, in single quotes, bytes outside printable ASCII as \xNN.
inline std::string QuotedArgument(std::string_view argument) {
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

}  // namespace zelmar
