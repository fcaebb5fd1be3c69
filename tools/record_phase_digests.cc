// Writes tests/data/phase_digests.txt: the plain form's state digests after phases 1 and 3 for
// the large sizes, against which the tests check the fast forms in every build instead of
// running the plain form (many times slower) at those sizes each time.
//
// Usage, from the source root, after a release build:
//
//     build/release/tests/engine_fast/record_phase_digests > tests/data/phase_digests.txt
//
// or tools/record_phase_digests.sh, which builds it first. Give DigitCounts as arguments to
// record others than the stored ones. A change of the plain form that changes a digest is a
// change of what the programs compute: record again only when that is meant.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "engine/phases.h"
#include "tests/engine_fast/phase_digest.h"

int main(int argc, char** argv) {
  using zelmar::testing::kLargeDigitCounts;
  std::vector<int> digit_counts(kLargeDigitCounts.begin(), kLargeDigitCounts.end());
  if (argc > 1) {
    digit_counts.clear();
    for (int i = 1; i < argc; ++i) digit_counts.push_back(std::atoi(argv[i]));
  }
  std::cout
      << "# The plain form's state after phases 1 and 3 of the seeded state of each\n"
         "# DigitCount, written by tools/record_phase_digests.cc. SumArray and TermArray are\n"
         "# SHA-256 digests of blocks of "
      << zelmar::testing::kDigestBlock
      << " elements, each element least significant\n"
         "# byte first; DivisorAtStep digests Divisor at each spinner step of the phase.\n";
  for (const int digit_count : digit_counts) {
    const zelmar::testing::SeriesDigests digests =
        zelmar::testing::DigestSeries(digit_count, zelmar::RunPhase1Plain, zelmar::RunPhase3Plain);
    std::cout << "\n"
              << zelmar::testing::FormatDigest(digests.phase1) << "\n"
              << zelmar::testing::FormatDigest(digests.phase3);
  }
  return std::cout.good() ? 0 : 1;
}
