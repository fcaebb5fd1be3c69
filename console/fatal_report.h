#pragma once

#include <string>
#include <string_view>

#include "console/fatal_error.h"

namespace zelmar {

/// The code location as the report shows it: four upper-case hexadecimal digits, ":", four more.
std::string AddressText(CodeLocation where);

/// The report line: "<message> in module <module> at address XXXX:XXXX".
std::string FatalReportLine(std::string_view message, std::string_view module, CodeLocation where);

}  // namespace zelmar
