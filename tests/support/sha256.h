#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelmar::testing {

/// The SHA-256 digest of a byte stream fed in pieces, for the stored references of the tests: a
/// state digest that a change of a single bit anywhere changes, with no library behind it.
class Sha256 {
 public:
  Sha256();

  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  /// Appends `value` as `width` bytes, least significant first, whatever the host's byte order.
  void UpdateLittleEndian(std::uint64_t value, int width);

  /// The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> hash_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

/// The digest of `bytes` in one call.
std::string Sha256Hex(std::string_view bytes);

}  // namespace zelmar::testing
