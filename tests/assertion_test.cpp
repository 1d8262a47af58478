#include "platform/assertion.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertionDeathTest, NamesExpressionBaseNameAndLine) {
  const int line = __LINE__ + 1;
  auto fail = [] { FATAL_ASSERT(static_cast<int*>(nullptr)); };
  std::string expected = "Assertion failed: static_cast<int\\*>\\(nullptr\\), file assertion_test, line " +
                         std::to_string(line) + "\n";
  EXPECT_DEATH(fail(), "^" + expected);
}

TEST(AssertionTest, HoldingExpressionContinues) {
  int value = 0;
  FATAL_ASSERT(&value);
  SUCCEED();
}

TEST(GuardedNewTest, FailsExactlyTheNthAllocation) {
  platform::FailGuardedAllocation(3);
  unsigned char* first = platform::GuardedNew<unsigned char>(8);
  unsigned char* second = platform::GuardedNew<unsigned char>(8);
  unsigned char* third = platform::GuardedNew<unsigned char>(8);
  unsigned char* fourth = platform::GuardedNew<unsigned char>(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  delete[] first;
  delete[] second;
  delete[] fourth;
}

TEST(GuardedNewTest, ObjectsCountAmongGuardedAllocations) {
  struct Pair {
    Pair(int a, int b) : sum(a + b) {}
    int sum;
  };
  platform::FailGuardedAllocation(2);
  Pair* first = platform::GuardedNewObject<Pair>(2, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->sum, 5);
  EXPECT_EQ(platform::GuardedNewObject<Pair>(1, 1), nullptr);
  delete first;
}

TEST(GuardedNewTest, ZeroTurnsFailingOff) {
  platform::FailGuardedAllocation(1);
  platform::FailGuardedAllocation(0);
  unsigned char* block = platform::GuardedNew<unsigned char>(8);
  EXPECT_NE(block, nullptr);
  delete[] block;
}

}  // namespace
