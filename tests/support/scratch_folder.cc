#include "tests/support/scratch_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelmar::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmar-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Entries made read-only or owned by another user are removed by their owner's rights here.
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsResultFilePrefix(const std::string& partial, const std::string& complete) {
  static const std::string kTimingLine = "... computed in: ";
  const std::size_t timings = complete.find(kTimingLine);
  const std::size_t fixed = timings == std::string::npos ? complete.size() : timings;
  if (partial.size() <= fixed) return complete.compare(0, partial.size(), partial) == 0;
  if (partial.compare(0, fixed, complete, 0, fixed) != 0) return false;
  const std::string rest = partial.substr(fixed);
  return rest.compare(0, std::min(rest.size(), kTimingLine.size()), kTimingLine, 0,
                      std::min(rest.size(), kTimingLine.size())) == 0;
}

}  // namespace zelmar::testing
