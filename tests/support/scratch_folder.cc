/*
 * Gives a test run a folder of its own and works with the result files such runs leave.
 * CompleteResultFile makes one run in a ScratchFolder and keeps the text for the rest of the test
 * process, so that IsResultFilePrefix can hold the text of an interrupted run against it.
 */
#include "tests/support/scratch_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "tests/support/child_process.h"

namespace zelmar::testing {

ScratchFolder::ScratchFolder() {
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and path_
  // is taken from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmar-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  // mkdtemp creates the folder with mode 0700; 0755 lets other users enter and list it, but not
  // create files there.
  chmod(path_.c_str(), 0755);
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code reports a failed removal there rather than by an exception,
  // which must not leave a destructor.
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
  // Past the fixed text, no more than the 17 characters of kTimingLine are compared: a rest of
  // "... comp" is checked over its 8 characters, and a longer one only over its first 17.
  const std::string rest = partial.substr(fixed);
  return rest.compare(0, std::min(rest.size(), kTimingLine.size()), kTimingLine, 0,
                      std::min(rest.size(), kTimingLine.size())) == 0;
}

const std::string& CompleteResultFile(const std::string& program, const std::string& reply) {
  static std::map<std::pair<std::string, std::string>, std::string> made;
  const auto key = std::make_pair(program, reply);
  auto found = made.find(key);
  if (found == made.end()) {
    ScratchFolder drive;
    ChildLaunch launch;
    launch.argv = {program};
    launch.input = reply + "\n";
    launch.directory = drive.path();
    launch.output = ChildLaunch::Output::kDiscarded;
    launch.timeout_ms = 120000;
    const ChildOutcome outcome = RunChild(launch);
    const bool whole = outcome.exited && outcome.status == 0;
    // A failed run is stored too, as an empty text, so later calls with the same key return that
    // without trying again.
    found = made.emplace(key, whole ? drive.Read("pi.txt").value_or("") : "").first;
  }
  return found->second;
}

}  // namespace zelmar::testing
