#pragma once

#include <string_view>

namespace zelmar {

/// Where the renderers' bytes go: standard output in the programs, a string in the tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes all of `bytes`; 0, or the system's error number of the failure.
  virtual int Write(std::string_view bytes) = 0;
};

}  // namespace zelmar
