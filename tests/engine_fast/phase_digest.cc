/*
 * Reduces the state that a run of the series phases leaves to a small record that can be stored as
 * text, read back and compared. A run goes through the phases on one shared state and takes a
 * record after the first and the third; each record hashes the arrays block by block and keeps the
 * scalar fields as they are. The text form is read back by the parser here, so writer and parser
 * must agree on field names and layout. Comparison yields text, empty when nothing differs, that a
 * test can print as it stands.
 */
#include "tests/engine_fast/phase_digest.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/fast/phase1_arctan5.h"
#include "engine/fast/phase3_arctan239.h"
#include "engine/phases.h"
#include "tests/support/sha256.h"

namespace zelmar::testing {
namespace {

// upper_bound() is itself an element, hence the <= in both loops. An upper bound of 8198 gives
// blocks from 0, 4096 and 8192, the last with only 7 elements.
template <class Array>
std::vector<std::string> BlockDigests(const Array& array) {
  constexpr int kWidth = sizeof(array[0]);
  const int upper_bound = array.upper_bound();
  std::vector<std::string> blocks;
  for (int first = 0; first <= upper_bound; first += kDigestBlock) {
    Sha256 digest;
    const int last = std::min(upper_bound, first + kDigestBlock - 1);
    for (int i = first; i <= last; ++i) {
      // The cast sign-extends a negative element and the width limits what is hashed: a 16-bit
      // -9999 goes in as the bytes F1 D8.
      digest.UpdateLittleEndian(static_cast<std::uint64_t>(array[i]), kWidth);
    }
    blocks.push_back(digest.HexDigest());
  }
  return blocks;
}

std::string FirstBlockThatDiffers(const char* name, const std::vector<std::string>& got,
                                  const std::vector<std::string>& stored) {
  // Equal sizes are settled first, since the loop below indexes both lists by the same i.
  if (got.size() != stored.size()) {
    return std::string(name) + ": " + std::to_string(got.size()) + " blocks, " +
           std::to_string(stored.size()) + " stored\n";
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != stored[i]) {
      return std::string(name) + ": the block of " + std::to_string(kDigestBlock) +
             " elements from element " + std::to_string(i * kDigestBlock) +
             " differs from the stored one\n";
    }
  }
  return "";
}

// Each word brings its own leading space, so the result follows a field name directly, and an
// empty list leaves the bare name, which parses back as an empty list.
std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " " + word;
  return line;
}

// Reads until extraction fails, so the stream is always left in the failed state.
std::vector<std::string> WordsOf(std::istringstream& line) {
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

}  // namespace

PhaseDigest DigestOf(int digit_count, int phase, const SeriesState& state,
                     const CountingHooks& hooks) {
  PhaseDigest digest;
  digest.digit_count = digit_count;
  digest.phase = phase;
  digest.Divisor = state.Divisor;
  digest.LeadIndex = state.LeadIndex;
  digest.TailIndex = state.TailIndex;
  digest.spinner_steps = hooks.spinner_steps;
  Sha256 divisors;
  // Steps are hashed in order, so a missing or swapped step changes the digest as much as a
  // changed value does.
  for (const std::int32_t divisor : hooks.divisor_at_step) {
    divisors.UpdateLittleEndian(static_cast<std::uint32_t>(divisor), 4);
  }
  digest.divisor_at_step = divisors.HexDigest();
  digest.sum_blocks = BlockDigests(state.SumArray);
  digest.term_blocks = BlockDigests(state.TermArray);
  return digest;
}

std::string FormatDigest(const PhaseDigest& digest) {
  std::ostringstream out;
  out << "DigitCount " << digest.digit_count << " phase " << digest.phase << "\n";
  out << "Divisor " << digest.Divisor << "\n";
  out << "LeadIndex " << digest.LeadIndex << "\n";
  out << "TailIndex " << digest.TailIndex << "\n";
  out << "SpinnerSteps";
  for (const long steps : digest.spinner_steps) out << " " << steps;
  out << "\n";
  out << "DivisorAtStep " << digest.divisor_at_step << "\n";
  out << "SumArray" << Joined(digest.sum_blocks) << "\n";
  out << "TermArray" << Joined(digest.term_blocks) << "\n";
  return out.str();
}

std::vector<PhaseDigest> ParseDigests(std::istream& in) {
  std::vector<PhaseDigest> digests;
  int line_number = 0;
  for (std::string text; std::getline(in, text);) {
    ++line_number;
    // A line of blanks alone is not skipped: its key comes out empty and it is refused below.
    if (text.empty() || text[0] == '#') continue;
    std::istringstream line(text);
    std::string key;
    line >> key;
    const auto bad = [&] {
      return std::runtime_error("phase digests, line " + std::to_string(line_number) + ": " + text);
    };
    if (key == "DigitCount") {
      PhaseDigest digest;
      std::string phase_word;
      // For "DigitCount 100 1" the 1 lands in phase_word and the read of the phase then fails.
      if (!(line >> digest.digit_count >> phase_word >> digest.phase) || phase_word != "phase") {
        throw bad();
      }
      digests.push_back(digest);
      continue;
    }
    // A field belongs to the record opened last; without one, back() would be undefined.
    if (digests.empty()) throw bad();
    PhaseDigest& digest = digests.back();
    if (key == "Divisor") {
      line >> digest.Divisor;
    } else if (key == "LeadIndex") {
      line >> digest.LeadIndex;
    } else if (key == "TailIndex") {
      line >> digest.TailIndex;
    } else if (key == "SpinnerSteps") {
      for (long& steps : digest.spinner_steps) line >> steps;
    } else if (key == "DivisorAtStep") {
      line >> digest.divisor_at_step;
    } else if (key == "SumArray") {
      digest.sum_blocks = WordsOf(line);
      // Skips the fail() check below, which would refuse every list because WordsOf ends on a
      // failed read.
      continue;
    } else if (key == "TermArray") {
      digest.term_blocks = WordsOf(line);
      continue;
    } else {
      throw bad();
    }
    // Reaching the end of the line after a good value sets only eofbit, so fail() means a missing
    // or malformed value.
    if (line.fail()) throw bad();
  }
  return digests;
}

std::optional<PhaseDigest> StoredDigest(const std::string& path, int digit_count, int phase) {
  std::ifstream in(path);
  // An unreadable file throws, which keeps it apart from a file that merely lacks the record.
  if (!in) throw std::runtime_error("cannot read " + path);
  for (const PhaseDigest& digest : ParseDigests(in)) {
    if (digest.digit_count == digit_count && digest.phase == phase) return digest;
  }
  return std::nullopt;
}

SeriesDigests DigestSeries(int digit_count, const SeriesPhase& phase1, const SeriesPhase& phase3) {
  SeriesDigests digests;
  // The largest stored size, 131051, gives 32762 + 3 = 32765, which still fits in 16 bits.
  SeriesState state = SeededState(static_cast<std::int16_t>(digit_count / 4 + 3));
  // Asked before the phase runs, because the phase changes the state that the answer depends on.
  digests.phase1_fast_form_applies = Phase1FastFormApplies(state);
  CountingHooks phase1_hooks(&state);
  phase1(state, phase1_hooks);
  // Taken here because phase 2 goes on to work on the same state.
  digests.phase1 = DigestOf(digit_count, 1, state, phase1_hooks);
  digests.phase1_checks = phase1_hooks.checks;

  // Separate hooks for each phase keep the steps of phase 2 out of the counts recorded for phase
  // 3.
  CountingHooks phase2_hooks;
  RunPhase2(state, phase2_hooks);
  digests.phase3_fast_form_applies = Phase3FastFormApplies(state);
  CountingHooks phase3_hooks(&state);
  phase3(state, phase3_hooks);
  digests.phase3 = DigestOf(digit_count, 3, state, phase3_hooks);
  digests.phase3_checks = phase3_hooks.checks;
  return digests;
}

std::string Differences(const PhaseDigest& got, const PhaseDigest& stored) {
  std::ostringstream out;
  const auto field = [&out](const char* name, auto got_value, auto stored_value) {
    if (got_value != stored_value) {
      out << name << " " << got_value << ", stored " << stored_value << "\n";
    }
  };
  field("DigitCount", got.digit_count, stored.digit_count);
  field("phase", got.phase, stored.phase);
  field("Divisor", got.Divisor, stored.Divisor);
  field("LeadIndex", got.LeadIndex, stored.LeadIndex);
  field("TailIndex", got.TailIndex, stored.TailIndex);
  for (std::size_t p = 0; p < got.spinner_steps.size(); ++p) {
    const std::string name = "spinner steps of phase " + std::to_string(p);
    field(name.c_str(), got.spinner_steps[p], stored.spinner_steps[p]);
  }
  // Only a hash of the sequence is kept, so the step at which it diverged cannot be named.
  if (got.divisor_at_step != stored.divisor_at_step) {
    out << "Divisor at the spinner steps differs from the stored one\n";
  }
  out << FirstBlockThatDiffers("SumArray", got.sum_blocks, stored.sum_blocks);
  out << FirstBlockThatDiffers("TermArray", got.term_blocks, stored.term_blocks);
  return out.str();
}

}  // namespace zelmar::testing
