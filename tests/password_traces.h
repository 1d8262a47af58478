// What a typed password leaves in this process's memory, for the tests of
// the front-ends' password edits: whole copies in the code page, and the
// runs of its characters that are left of a text kept a character at a time
// or of a block the allocator wrote its links over, in the code page and in
// UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>

#include "tests/memory_scan.h"

namespace password_traces {

// The shortest runs that only a password leaves, in each form. Rendered
// glyphs, pointers and the records of Qt's own lists hold every few bytes
// somewhere: after the applet's dialogs had run on Qt, of 1280 passwords
// drawn as below and never typed, 221 had a run of three bytes in memory and
// 101 a run of three characters in records, none a run of four, five or a
// run of three characters side by side in UTF-16.
constexpr std::size_t kCodePageRun = 5;
constexpr std::size_t kUtf16Run = 3;
constexpr std::size_t kRecordRun = 5;

struct Traces {
  int copies = 0;
  int codePageRuns = 0;
  int utf16Runs = 0;
  int recordRuns = 0;
  bool operator==(const Traces&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Traces& traces) {
  return out << traces.copies << " copies, " << traces.codePageRuns << " runs in the code page, "
             << traces.utf16Runs << " in UTF-16, " << traces.recordRuns << " in records of UTF-16";
}

// The traces of the password whose masked form is `masked`.
inline Traces TracesOf(const std::string& masked) {
  using test_support::RunSearch;
  const std::array<int, 3> runs = test_support::CountRunsInProcessMemory(
      masked, std::array<RunSearch, 3>{RunSearch{test_support::kCodePageText, kCodePageRun},
                                       RunSearch{test_support::kUtf16Text, kUtf16Run},
                                       RunSearch{test_support::kUtf16Records, kRecordRun}});
  return {test_support::CountInProcessMemory(masked), runs[0], runs[1], runs[2]};
}

// A password of `length` characters in its masked form: each run of three
// holds a letter of the code page outside ASCII beside two ASCII marks or
// digits, which neither UTF-8 nor the texts of Qt's strings put together.
inline std::string DrawnPassword(std::size_t length) {
  static constexpr char kMarks[] = "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~";
  static constexpr unsigned char kLetters[] = {
      0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
      0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
      0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
      0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
  std::random_device source;
  std::uniform_int_distribution<std::size_t> mark(0, sizeof kMarks - 2);
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 1);
  std::string masked(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char plain = i % 3 == 0 ? kLetters[letter(source)] : kMarks[mark(source)];
    masked[i] = static_cast<char>(plain ^ test_support::kSecretMask);
  }
  return masked;
}

// A drawn password none of whose runs lies in memory already, so that every
// one found later comes from it.
inline std::string UnseenPassword(std::size_t length) {
  constexpr int kDraws = 20;
  std::string masked;
  for (int draw = 0; draw < kDraws; ++draw) {
    masked = DrawnPassword(length);
    if (TracesOf(masked) == Traces{}) return masked;
  }
  ADD_FAILURE() << "each of " << kDraws << " passwords drawn has a run in memory already";
  return masked;
}

// While a dialog is open the core holds the text of each of its `edits`
// that took the password, which the scan must find, or it proves nothing;
// the widgets show masks and hold none of its characters.
inline void ExpectHeldWhileOpen(const std::string& masked, int edits) {
  const Traces traces = TracesOf(masked);
  EXPECT_GE(traces.copies, edits) << "the scan misses the edits' texts";
  EXPECT_GE(traces.codePageRuns, edits * static_cast<int>(masked.size() - kCodePageRun + 1))
      << "the scan misses their runs";
  EXPECT_EQ(traces.utf16Runs, 0) << "a widget holds the characters";
  EXPECT_EQ(traces.recordRuns, 0) << "a widget keeps the characters typed";
}

}  // namespace password_traces
