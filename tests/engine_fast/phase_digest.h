#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "engine/series_state.h"
#include "tests/engine/series_fixture.h"

namespace zelmar::testing {

/// The sizes whose plain-form states are stored rather than recomputed in every build: a medium
/// size, ZELMAR48's largest, two between, and ZELMAR_B's largest.
inline constexpr std::array<int, 5> kLargeDigitCounts = {10000, 65519, 100000, 109118, 131051};

/// Elements per digest of an array: a difference is located to its block.
inline constexpr int kDigestBlock = 4096;

/// What the fast forms are compared on after phase 1 or 3 of the seeded state of a DigitCount:
/// Divisor, LeadIndex and TailIndex as they stand, the spinner steps of each phase, and SHA-256
/// digests of SumArray and TermArray block by block (each element in its width, least
/// significant byte first) and of Divisor at every spinner step. Equal digests mean equal arrays
/// bit for bit, as no one finds two inputs with one SHA-256 digest.
struct PhaseDigest {
  int digit_count = 0;
  int phase = 0;
  std::int32_t Divisor = 0;
  int LeadIndex = 0;
  int TailIndex = 0;
  std::array<long, 5> spinner_steps{};
  std::string divisor_at_step;
  std::vector<std::string> sum_blocks;
  std::vector<std::string> term_blocks;
};

/// The digest of `state` after `phase`, with the spinner steps and the Divisor of each step that
/// `hooks` (watching `state`) saw in that phase alone.
PhaseDigest DigestOf(int digit_count, int phase, const SeriesState& state,
                     const CountingHooks& hooks);

/// The record of a digest as the reference file holds it: a "DigitCount N phase P" line, then one
/// line per field, its name first.
std::string FormatDigest(const PhaseDigest& digest);

/// Every record of a reference file; lines that begin with '#' and empty lines are skipped.
/// Throws std::runtime_error naming the line of a record that cannot be read.
std::vector<PhaseDigest> ParseDigests(std::istream& in);

/// The stored digest of `digit_count` after `phase` in the file at `path`, if it holds one.
std::optional<PhaseDigest> StoredDigest(const std::string& path, int digit_count, int phase);

/// Phase 1 or phase 3, in one form or another.
using SeriesPhase = std::function<void(SeriesState&, PhaseHooks&)>;

/// What a run of phases 1 to 3 left: the digests after phases 1 and 3, whether the dispatcher
/// would pick the fast form for the state each of them began with, and the break checks each made.
struct SeriesDigests {
  PhaseDigest phase1;
  PhaseDigest phase3;
  bool phase1_fast_form_applies = false;
  bool phase3_fast_form_applies = false;
  long phase1_checks = 0;
  long phase3_checks = 0;
};

/// Phases 1 to 3 on the seeded state of `digit_count`: phase 1 by `phase1`, phase 2 (one form
/// only), phase 3 by `phase3`.
SeriesDigests DigestSeries(int digit_count, const SeriesPhase& phase1, const SeriesPhase& phase3);

/// "" when `got` matches `stored`; otherwise a line for each field that differs, naming for the
/// arrays the elements of the first block that differs.
std::string Differences(const PhaseDigest& got, const PhaseDigest& stored);

}  // namespace zelmar::testing
