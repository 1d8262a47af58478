#include "crypto/ripemd.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/assertion.h"
#include "platform/wipe.h"
#include "tests/digits_pattern.h"
#include "tests/runtime_secret.h"

namespace {

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string HashHex(Ripemd160& hash, const std::string& message) {
  return Hex(
      hash.Hash(reinterpret_cast<const unsigned char*>(message.data()), static_cast<int>(message.size())),
      20);
}

struct MessageVector {
  std::string message;
  const char* digest;
};

// The reference vectors published with RIPEMD-160 (Dobbertin, Bosselaers,
// Preneel).
const MessageVector kReferenceVectors[] = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

TEST(Ripemd160Test, DigestsTheReferenceVectors) {
  Ripemd160 hash;
  for (const MessageVector& vector : kReferenceVectors) {
    SCOPED_TRACE(vector.message.substr(0, 80));
    EXPECT_EQ(HashHex(hash, vector.message), vector.digest);
  }
}

struct LengthVector {
  int length;
  const char* digest;
};

// Digests of `length` bytes where byte i is i * 7 + 1 modulo 256, computed
// with `openssl dgst -provider legacy -rmd160` and Python's hashlib: the
// lengths around the 56-byte limit of one final block and the lengths that
// end exactly on a block.
const LengthVector kBlockBoundaries[] = {
    {55, "d572e603fa9a47ed623eaa8a5b9b6e689171214b"},  {56, "5578c46224cc2de8e3c709d5f70478f0539c071f"},
    {63, "49e296f205e4ccf0eb622960d857853fffcbf721"},  {64, "79b913dafd7cdb22d56f1b488351435e15367d0d"},
    {119, "eb2eeb9bfc8034314edf6fef1af24f6c42da6550"}, {120, "e6888fd66e598e8971c75704cd4a19976646ed48"},
    {128, "13ce470e11725c14aebb0cee3782c2492d94d833"},
};

TEST(Ripemd160Test, PadsAroundBlockBoundaries) {
  Ripemd160 hash;
  for (const LengthVector& vector : kBlockBoundaries) {
    SCOPED_TRACE(vector.length);
    // One byte in, so the words are read from addresses that are not aligned.
    std::vector<unsigned char> buffer(vector.length + 1);
    for (int i = 0; i < vector.length; ++i) buffer[i + 1] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(Hex(hash.Hash(buffer.data() + 1, vector.length), 20), vector.digest);
  }
}

TEST(Ripemd160Test, EveryHashStartsAfreshInTheSameBuffer) {
  Ripemd160 hash;
  ASSERT_EQ(hash.DigestLength(), 20);
  unsigned char* first = hash.Hash(reinterpret_cast<const unsigned char*>("abc"), 3);
  EXPECT_EQ(hash.Hash(reinterpret_cast<const unsigned char*>("message digest"), 14), first);
  EXPECT_EQ(hash.Hash(reinterpret_cast<const unsigned char*>("abc"), 3), first);
  EXPECT_EQ(Hex(first, 20), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
}

TEST(Ripemd160Test, HashingACopiedDigestGivesTheDigestOfTheDigest) {
  // RIPEMD-160 of RIPEMD-160("password"), and the 20th digest in such a chain
  // (Python's hashlib).
  Ripemd160 hash;
  unsigned char digest[20];
  std::memcpy(digest, hash.Hash(reinterpret_cast<const unsigned char*>("password"), 8), sizeof digest);
  EXPECT_EQ(Hex(hash.Hash(digest, sizeof digest), 20), "5922744a716669a6a62f056827323528004b2cb2");
  for (int round = 2; round < 20; ++round) {
    std::memcpy(digest, hash.Hash(digest, sizeof digest), sizeof digest);
  }
  EXPECT_EQ(Hex(hash.Hash(digest, sizeof digest), 20), "3a5e7c5c2eddcd5b21cdad114aaf61109f046ce0");
}

// Once the object is gone, neither the password it hashed nor the digest is
// left anywhere in the process: not in its freed buffers, not on the stack.
// A digest of the digest, as the password derivation makes, is the second case.
TEST(Ripemd160Test, NeitherAPasswordNorItsDigestOutlivesTheObject) {
  for (const int digests : {1, 2}) {
    SCOPED_TRACE(digests);
    std::string password = test_support::RuntimeSecret(40);
    const std::string maskedPassword = test_support::Masked(password);
    std::string maskedDigest;
    unsigned char digest[20];
    {
      const auto hash = std::make_unique<Ripemd160>();
      std::memcpy(digest, hash->Hash(reinterpret_cast<const unsigned char*>(password.data()), 40), 20);
      maskedDigest = test_support::MaskedBytes(digest, sizeof digest);
      if (digests == 2) hash->Hash(digest, sizeof digest);
      // While they live the scan finds them, so it cannot pass for want of looking.
      EXPECT_GE(test_support::CountInProcessMemory(maskedPassword), 1);
      EXPECT_GE(test_support::CountInProcessMemory(maskedDigest), 1);
    }
    platform::Wipe(password);
    platform::Wipe(digest, sizeof digest);
    EXPECT_EQ(test_support::CountInProcessMemory(maskedPassword), 0);
    EXPECT_EQ(test_support::CountInProcessMemory(maskedDigest), 0);
  }
}

TEST(Ripemd160DeathTest, FailedAllocationNamesTheBuffer) {
  const struct {
    unsigned long failing;
    const char* expression;
  } cases[] = {{1, "md"}, {2, "MDbuffer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_DEATH(
        {
          platform::FailGuardedAllocation(c.failing);
          Ripemd160 hash;
        },
        std::string("^Assertion failed: ") + c.expression + ", file ripemd, line " DIGITS_PATTERN "\n");
  }
}

}  // namespace
