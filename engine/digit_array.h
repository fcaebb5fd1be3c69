#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "run_guards/fatal_error.h"

namespace zelmar {

/// A digit array with indices 0 to its upper bound, zero-filled when created, never resized.
/// Every access is tested against the bounds ("Subscript out of range"). An array whose element
/// count does not fit in 16 bits can be created but none of its elements can be indexed.
template <class Element>
class DigitArray {
 public:
  DigitArray() = default;

  /// "Subscript out of range" for an upper bound below 0 or an array over `max_bytes`;
  /// "Out of memory" when the allocator has no room.
  static DigitArray Create(std::int32_t upper_bound, std::int64_t max_bytes,
                           CodeLocation where = CodeLocation::Here()) {
    if (upper_bound < 0) throw FatalError(message::kSubscriptOutOfRange, where);
    const std::int64_t count = std::int64_t{upper_bound} + 1;
    if (count * std::int64_t{sizeof(Element)} > max_bytes) {
      throw FatalError(message::kSubscriptOutOfRange, where);
    }
    DigitArray array;
    array.elements_.reset(new (std::nothrow) Element[static_cast<std::size_t>(count)]());
    if (!array.elements_) throw FatalError(message::kOutOfMemory, where);
    array.upper_bound_ = upper_bound;
    array.indexable_ = count <= INT16_MAX;
    return array;
  }

  Element& operator[](std::int32_t index) { return elements_[Checked(index)]; }
  /// As operator[], with the failing operation's own location in the report.
  Element& At(std::int32_t index, CodeLocation where = CodeLocation::Here()) {
    return elements_[Checked(index, where)];
  }
  const Element& operator[](std::int32_t index) const { return elements_[Checked(index)]; }

  /// Whether `index` may be used.
  bool Holds(std::int32_t index) const { return indexable_ && index >= 0 && index <= upper_bound_; }
  std::int32_t upper_bound() const { return upper_bound_; }

  /// The elements themselves, for loops whose indices have been proven in bounds beforehand.
  Element* data() { return elements_.get(); }
  const Element* data() const { return elements_.get(); }

 private:
  std::int32_t Checked(std::int32_t index, CodeLocation where = CodeLocation::Here()) const {
    if (!Holds(index)) [[unlikely]]
      throw FatalError(message::kSubscriptOutOfRange, where);
    return index;
  }

  std::unique_ptr<Element[]> elements_;
  std::int32_t upper_bound_ = -1;
  bool indexable_ = false;
};

}  // namespace zelmar
