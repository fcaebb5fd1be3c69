/*
 * Helpers that return each result as a new string, independent of the views passed in.
 */
#include "console/text_operations.h"

#include "console/number_format.h"

namespace zelmar {

std::string DecimalText(std::int32_t value) { return IntegerText(value); }

std::string DropLeadingSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string Join(std::string_view left, std::string_view right) {
  std::string joined(left);
  joined.append(right);
  return joined;
}

std::string LastCharacters(std::string_view text, int count) {
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(count);
  // With " 60" and count 2 the substring starts at 3 - 2 = 1 and gives "60"; testing n first keeps
  // the unsigned subtraction from wrapping.
  return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

}  // namespace zelmar
