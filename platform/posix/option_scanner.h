#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/option_scan.h"

namespace zelmar {

/// Reads `arguments` (those after the program's name) with the system's getopt_long, so that a
/// long option may be shortened to any unambiguous prefix (`--hel`) and a refused option gets
/// getopt_long's own words. The long options are `long_options`, none taking a value; there are
/// no short options. `--` ends the options: every argument after it is an operand. An argument
/// that begins with `-` followed by a digit or a point is an operand (a negative reply), as is
/// any argument that does not begin with `-`. The arguments come back in their order.
std::vector<ScannedArgument> ScanArguments(std::string_view program,
                                           std::span<const std::string_view> arguments,
                                           std::span<const std::string_view> long_options);

}  // namespace zelmar
