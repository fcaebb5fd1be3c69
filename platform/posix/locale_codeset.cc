#include "platform/posix/locale_codeset.h"

#include <langinfo.h>

#include <clocale>

namespace zelmar {

std::string EnvironmentCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return "";
  std::string codeset = nl_langinfo(CODESET);
  // The rest of the program reads and writes single bytes; it keeps the locale it started with.
  std::setlocale(LC_CTYPE, before.c_str());
  return codeset;
}

}  // namespace zelmar
