#pragma once

#include <string>
#include <string_view>

namespace zelmar::testing {

/// The message of a fatal-error report line of `module` ("Overflow" from "Overflow in module
/// ZELMAR48 at address 0F3A:0098"), or "" when `row` is no such line: the message, " in module ",
/// the module, " at address " and four and four upper-case hexadecimal digits around a colon.
inline std::string ReportMessage(std::string_view row, std::string_view module) {
  const std::string tail = " in module " + std::string(module) + " at address ";
  constexpr std::size_t kAddress = 9;
  if (row.size() < tail.size() + kAddress) return "";
  const std::size_t at = row.size() - kAddress - tail.size();
  if (at == 0 || row.substr(at, tail.size()) != tail) return "";
  const std::string_view address = row.substr(row.size() - kAddress);
  for (std::size_t i = 0; i < kAddress; ++i) {
    const char ch = address[i];
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    if (i == 4 ? ch != ':' : !hex) return "";
  }
  return std::string(row.substr(0, at));
}

}  // namespace zelmar::testing
