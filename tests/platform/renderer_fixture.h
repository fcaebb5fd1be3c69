#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/buffered_output.h"
#include "platform/terminal/byte_sink.h"
#include "tests/support/outside_world.h"

namespace zelmar::testing {

/// Keeps every write a renderer makes, or fails them all with `fail_with`.
class StringSink final : public ByteSink {
 public:
  int Write(std::string_view bytes) override {
    ++attempts;
    if (fail_with != 0) return fail_with;
    const OutsideWorld outside;
    writes.emplace_back(bytes);
    return 0;
  }
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }

  std::vector<std::string> writes;
  int attempts = 0;
  int fail_with = 0;
};

/// The output side of a renderer under test: a string sink, the failures reported, a clock that
/// moves only when told.
struct RendererOutput {
  StringSink sink;
  std::vector<int> failures;
  std::int64_t now = 0;
  BufferedOutput out{sink, [this](int error) {
                       const OutsideWorld outside;
                       failures.push_back(error);
                     }};
  auto Clock() {
    return [this] { return now; };
  }
};

}  // namespace zelmar::testing
