#pragma once

#include <string>

namespace zelmar {

/// The name of the character set of the environment's locale (LC_ALL, LC_CTYPE, LANG); "" when
/// that locale cannot be set. The program's own locale is left as it was; CodesetIsUtf8 tells
/// what the name means.
std::string EnvironmentCodeset();

}  // namespace zelmar
