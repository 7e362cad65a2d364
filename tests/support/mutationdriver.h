// The mutation driver of the parser tests: thousands of damaged inputs made from a few seeds, in
// one process. Each input is handed to the parser in a guard-paged buffer (a read past its end
// faults at once); none may crash or hang it, and no single allocation during a parse may be
// larger than the input (or a small floor). The format's own damage (its chunk headers, its size
// fields, its nests) is the test's `mutate`; the driver supplies the loop, the watch, the report
// and the damage every format shares. A test run makes a fifth of each count the tests name;
// TIDELARK_MUTATION_RUNS=full makes them all.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/allocationwatch.h"
#include "tests/support/guardedbuffer.h"

namespace mutation {

// How many of a test's `full` count of damaged inputs this run makes: the first fifth of the same
// sequence by default, so that a default run stays short and what it finds the full run finds too.
inline int Runs(int full) {
  const char* const mode = std::getenv("TIDELARK_MUTATION_RUNS");
  return mode && std::strcmp(mode, "full") == 0 ? full : full / 5;
}

// A whole number below n, n > 0.
inline size_t Pick(std::mt19937& random, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

// Damage every format shares.
inline void FlipBits(std::string& bytes, size_t flips, std::mt19937& random) {
  for (; flips > 0 && !bytes.empty(); --flips) bytes[Pick(random, bytes.size())] ^= static_cast<char>(1 << Pick(random, 8));
}
inline void FlipBitsNear(std::string& bytes, const std::vector<size_t>& places, size_t span, size_t flips, std::mt19937& random) {
  for (; flips > 0 && !places.empty(); --flips) {
    const size_t at = places[Pick(random, places.size())] + Pick(random, span);
    if (at < bytes.size()) bytes[at] ^= static_cast<char>(1 << Pick(random, 8));
  }
}
inline void Truncate(std::string& bytes, std::mt19937& random) { bytes.resize(Pick(random, bytes.size() + 1)); }

// A damaged copy of the seed (`seedIndex` says which, for damage aimed at a seed's own headers).
using Mutator = std::function<std::string(const std::string& seed, size_t seedIndex, std::mt19937& random)>;
// Parses the input; true when the parser opened it, false when it refused it.
using Parser = std::function<bool(const BYTE* data, size_t size)>;

struct Report {
  int runs = 0, opened = 0, refused = 0;
  size_t worstAllocation = 0, worstInput = 1;  // the largest allocation for its input's size
  void Print(const char* what) const {
    printf("[ mutation ] %d damaged %s: %d opened, %d refused; largest allocation %zu bytes for an input of %zu\n",
           runs, what, opened, refused, worstAllocation, worstInput);
  }
};

inline Report Run(const std::vector<std::string>& seeds, int runs, unsigned randomSeed, const Mutator& mutate,
                  const Parser& parse, size_t allocationFloor = 1024) {
  Report report;
  std::mt19937 random(randomSeed);
  for (int run = 0; run < runs && !seeds.empty(); ++run) {
    const size_t seedIndex = run % seeds.size();
    const CGuardedBuffer input(mutate(seeds[seedIndex], seedIndex, random));
    allocation_watch::Start();
    const bool bOpened = parse(input.Data(), input.Size());
    const size_t largest = allocation_watch::Stop();
    if (largest > std::max(input.Size(), allocationFloor)) {
      ADD_FAILURE() << "run " << run << ": an allocation of " << largest << " bytes for an input of " << input.Size();
      return report;
    }
    if (largest * report.worstInput > report.worstAllocation * std::max<size_t>(input.Size(), 1)) {
      report.worstAllocation = largest;
      report.worstInput = std::max<size_t>(input.Size(), 1);
    }
    ++report.runs;
    ++(bOpened ? report.opened : report.refused);
  }
  return report;
}

}  // namespace mutation
