#pragma once

#include <cstdint>
#include <string>

namespace zelmar {

/// The number format. An item text is the sign position (a space, or "-" for a negative value),
/// the digits, and one space; a decimal text has no trailing space. A 16-bit value has the same
/// text as a 32-bit value of equal value.
std::string IntegerItem(std::int32_t value);
std::string IntegerText(std::int32_t value);

/// Single precision: seven significant digits, decided on the value's sixteen-digit expansion,
/// in plain notation where it fits (" .05", " 1234568") and in exponent notation otherwise
/// (" 1.234568E+07", " 1E-08").
std::string SingleItem(float value);
std::string SingleText(float value);

}  // namespace zelmar
