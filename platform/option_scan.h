#pragma once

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

}  // namespace zelmar
