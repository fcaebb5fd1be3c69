/*
 * Builds the fatal-error line piece by piece: message, module, then an address made of a file-name
 * hash and the line number, both in hex.
 */
#include "console/fatal_report.h"

#include <algorithm>
#include <cstdint>

namespace zelmar {

namespace {

/// A 16-bit number for the source file, so that the address tells the files apart.
std::uint16_t FileNumber(std::string_view path) {
  // The directory is dropped, so the number doesn't depend on where the sources were compiled.
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char ch : path) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

void PutHex(std::uint16_t value, char* out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // Filled from the right, lowest digit first: 0x02AF gives "02AF", leading zero kept.
  for (int i = 3; i >= 0; --i) {
    out[i] = kDigits[value & 0xFu];
    value = static_cast<std::uint16_t>(value >> 4);
  }
}

}  // namespace

AddressText::AddressText(CodeLocation where) {
  PutHex(FileNumber(where.file), text.data());
  text[4] = ':';
  PutHex(static_cast<std::uint16_t>(static_cast<unsigned>(where.line) & 0xFFFFu), text.data() + 5);
}

FatalReportLine::FatalReportLine(std::string_view message, std::string_view module,
                                 CodeLocation where) {
  Append(message);
  Append(" in module ");
  Append(module);
  Append(" at address ");
  Append(AddressText(where).view());
}

void FatalReportLine::Append(std::string_view part) {
  // A part that doesn't fit is cut to the room left.
  const std::size_t room = text_.size() - size_;
  const std::size_t n = std::min(room, part.size());
  std::copy_n(part.data(), n, text_.data() + size_);
  size_ += n;
}

}  // namespace zelmar
