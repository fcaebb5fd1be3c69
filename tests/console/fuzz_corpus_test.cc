// The fuzz targets' seed inputs, replayed with the fuzz targets' own checks in the ordinary build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_properties.h"

namespace zelmar::testing {
namespace {

// Looks directly in the target's folder, without descending into subfolders. The order of the
// files is unspecified, so no test may depend on it.
std::vector<std::filesystem::path> Seeds(const std::string& target) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZELMAR_FUZZ_CORPUS) / target)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  return seeds;
}

std::string Contents(const std::filesystem::path& path) {
  // Binary mode and the raw stream buffer iterators keep each byte, blanks and line ends included,
  // as a seed's exact bytes are its input.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzCorpusTest, ReplyParserSeedsKeepEveryProperty) {
  const std::vector<std::filesystem::path> seeds = Seeds("reply_parser");
  // Without this, an empty folder would let the loop pass with nothing checked.
  ASSERT_FALSE(seeds.empty());
  for (const auto& seed : seeds) {
    // A check returns an empty text when its properties hold, so a failure prints the returned
    // text beside the seed's name.
    EXPECT_EQ(fuzzing::CheckReplyParser(Contents(seed)), "") << seed.filename();
  }
}

TEST(FuzzCorpusTest, LineEditorSeedsKeepEveryProperty) {
  const std::vector<std::filesystem::path> seeds = Seeds("line_editor");
  ASSERT_FALSE(seeds.empty());
  for (const auto& seed : seeds) {
    EXPECT_EQ(fuzzing::CheckLineEditor(Contents(seed)), "") << seed.filename();
  }
}

TEST(FuzzCorpusTest, ReplyParserSeedsAreLineEditorInputsToo) {
  for (const auto& seed : Seeds("reply_parser")) {
    // The added CR acts as Enter, so each input also takes the editor through ending a reply.
    EXPECT_EQ(fuzzing::CheckLineEditor(Contents(seed) + "\r"), "") << seed.filename();
  }
}

}  // namespace
}  // namespace zelmar::testing
