#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "run_guards/fatal_error.h"

namespace zelmar {

/// The code location as the report shows it: four upper-case hexadecimal digits, ":", four more.
struct AddressText {
  explicit AddressText(CodeLocation where);
  std::string_view view() const { return std::string_view(text.data(), 9); }
  std::array<char, 10> text{};
};

/// The report line: "<message> in module <module> at address XXXX:XXXX", built in place, so that
/// the report can be made when no memory is left. A message or module too long for the line is
/// cut short.
class FatalReportLine {
 public:
  FatalReportLine(std::string_view message, std::string_view module, CodeLocation where);
  std::string_view view() const { return std::string_view(text_.data(), size_); }

 private:
  void Append(std::string_view part);

  std::array<char, 160> text_{};
  std::size_t size_ = 0;
};

}  // namespace zelmar
