#pragma once

#include <cstddef>
#include <memory>

namespace zelmar {

/// The keys typed ahead, oldest first, until the prompt or the closing prompt reads them. Its
/// room is taken once, when it is made, so that a key pressed when no memory is left (the one
/// that answers the closing prompt of an "Out of memory" report) is still taken. A key that finds
/// it full is dropped: that is far more than a person types ahead, or than a reply can use.
class TypeAhead {
 public:
  static constexpr std::size_t kCapacity = 16 * 1024;

  TypeAhead() : bytes_(new unsigned char[kCapacity]) {}

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  /// Appends a key; dropped when there is no room.
  void Push(unsigned char byte) {
    if (size_ == kCapacity) return;
    bytes_[(first_ + size_) % kCapacity] = byte;
    ++size_;
  }
  /// Takes the oldest key; there must be one.
  unsigned char Pop() {
    const unsigned char byte = bytes_[first_];
    first_ = (first_ + 1) % kCapacity;
    --size_;
    return byte;
  }
  void Clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zelmar
