#include "console/fatal_report.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace zelmar {

namespace {

/// A 16-bit number for the source file, so that the address tells the files apart.
std::uint16_t FileNumber(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char ch : path) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string AddressText(CodeLocation where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(FileNumber(where.file)),
                static_cast<unsigned>(where.line) & 0xFFFFu);
  return text;
}

std::string FatalReportLine(std::string_view message, std::string_view module, CodeLocation where) {
  std::string line(message);
  line += " in ";
  line += "module ";
  line += module;
  line += " at address ";
  line += AddressText(where);
  return line;
}

}  // namespace zelmar
