#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelmar {

/// The text operations from which the result writers build their four-character fields.

/// Sign position and digits: 60 gives " 60", -356 gives "-356".
std::string DecimalText(std::int32_t value);
/// The text without the spaces (character 32 only) at its start.
std::string DropLeadingSpaces(std::string_view text);
std::string Join(std::string_view left, std::string_view right);
/// The last `count` characters; the whole text when `count` is at least its length.
std::string LastCharacters(std::string_view text, int count);

}  // namespace zelmar
