// Wiping a text that held a secret.
#include "platform/wipe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WipeText, ZerosTheWholeBufferAlsoPastAShorterText) {
  std::string password = "an earlier password, longer than the later one";
  password = "later";
  const char* buffer = password.data();
  const std::size_t capacity = password.capacity();
  platform::Wipe(password);
  EXPECT_TRUE(password.empty());
  ASSERT_EQ(password.data(), buffer);
  EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0'));
}

}  // namespace
