#include "crypto/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/assertion.h"
#include "platform/wipe.h"
#include "tests/digits_pattern.h"
#include "tests/runtime_secret.h"

// Sees the private context, so the wipe after Final can be checked byte by byte.
struct Md5HashTestAccess {
  static const unsigned char* Context(const Md5Hash& hash) {
    return reinterpret_cast<const unsigned char*>(hash.thisctx);
  }
  static constexpr std::size_t kContextSize = sizeof(Md5Hash::Context);
};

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

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Byte i is i * 7 + 1 modulo 256: no two neighbouring bytes are equal and no
// run of the pattern lines up with a word or a block.
std::vector<unsigned char> Pattern(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return bytes;
}

std::string DigestByteByByte(Md5Hash& hash, const unsigned char* data, std::size_t n) {
  hash.Init();
  for (std::size_t i = 0; i < n; ++i) hash.Update(data + i, 1);
  return Hex(hash.Final(), 16);
}

struct MessageVector {
  const char* message;
  const char* digest;
};

// RFC 1321, appendix A.5.
const MessageVector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5HashTest, DigestsTheRfc1321Suite) {
  Md5Hash hash;
  for (const MessageVector& vector : kRfc1321Suite) {
    SCOPED_TRACE(vector.message);
    const std::string message = vector.message;
    EXPECT_EQ(Hex(hash.Hash(Bytes(message), static_cast<unsigned int>(message.size())), 16), vector.digest);
    EXPECT_EQ(DigestByteByByte(hash, Bytes(message), message.size()), vector.digest);
  }
}

struct LengthVector {
  std::size_t length;
  const char* digest;
};

// Digests of Pattern(length), computed with `openssl dgst -md5` and Python's
// hashlib: the lengths around the 56-byte limit of one final block and the
// lengths that end exactly on a block.
const LengthVector kBlockBoundaries[] = {
    {55, "8c3eb046bcdb1f0ffe75fdbaf890cf13"},  {56, "d5e0fa3122448ddd3d843a9c5ed9e839"},
    {63, "1dd0d6ddeb881b118518c2881555f34b"},  {64, "7b412e00d38c31b0845a4f502d39d5e3"},
    {119, "dac58560b386c3d5b29ebbdec5197e10"}, {120, "6818845a0494b5fade3155f6a8e47b15"},
    {128, "912f49566518d1b4c883f811d86ddecc"},
};

TEST(Md5HashTest, PadsAroundBlockBoundaries) {
  Md5Hash hash;
  for (const LengthVector& vector : kBlockBoundaries) {
    SCOPED_TRACE(vector.length);
    const std::vector<unsigned char> message = Pattern(vector.length);
    // One byte in, so the words are read from addresses that are not aligned.
    std::vector<unsigned char> shifted(message.size() + 1);
    std::memcpy(shifted.data() + 1, message.data(), message.size());
    EXPECT_EQ(Hex(hash.Hash(shifted.data() + 1, static_cast<unsigned int>(message.size())), 16),
              vector.digest);
    EXPECT_EQ(DigestByteByByte(hash, message.data(), message.size()), vector.digest);
  }
}

// Pattern(300): four whole blocks and a 44-byte tail (Python's hashlib).
constexpr std::size_t kLongLength = 300;
constexpr const char* kLongDigest = "713e123e325cc98790004c7ef2dc0560";

TEST(Md5HashTest, UpdateSplitAtEveryOffsetMatchesOneHash) {
  const std::vector<unsigned char> message = Pattern(kLongLength);
  Md5Hash hash;
  ASSERT_EQ(Hex(hash.Hash(message.data(), kLongLength), 16), kLongDigest);
  for (std::size_t split = 0; split <= kLongLength; ++split) {
    SCOPED_TRACE(split);
    hash.Init();
    hash.Update(message.data(), static_cast<unsigned int>(split));
    hash.Update(message.data() + split, static_cast<unsigned int>(kLongLength - split));
    EXPECT_EQ(Hex(hash.Final(), 16), kLongDigest);
  }
}

TEST(Md5HashTest, UpdateInIrregularPiecesMatchesOneHash) {
  // Piece sizes, repeated until the message is used up: pieces that fill the
  // buffer exactly, overfill it, pass whole blocks while bytes wait, and empty
  // pieces in between.
  const std::vector<std::vector<unsigned int>> schedules = {
      {1}, {63, 1}, {64}, {65, 0}, {3, 61, 64}, {10, 118, 0, 1}, {32, 127}, {59, 200},
  };
  const std::vector<unsigned char> message = Pattern(kLongLength);
  Md5Hash hash;
  for (const std::vector<unsigned int>& schedule : schedules) {
    SCOPED_TRACE(::testing::PrintToString(schedule));
    hash.Init();
    std::size_t offset = 0;
    for (std::size_t i = 0; offset < kLongLength; ++i) {
      const std::size_t piece = std::min<std::size_t>(schedule[i % schedule.size()], kLongLength - offset);
      hash.Update(message.data() + offset, static_cast<unsigned int>(piece));
      offset += piece;
    }
    EXPECT_EQ(Hex(hash.Final(), 16), kLongDigest);
  }
}

TEST(Md5HashTest, HashStartsAfreshAndAnswersTheSameBuffer) {
  Md5Hash hash;
  const std::string abc = "abc";
  unsigned char* first = hash.Hash(Bytes(abc), 3);
  const std::vector<unsigned char> other = Pattern(kLongLength);
  EXPECT_EQ(hash.Hash(other.data(), kLongLength), first);
  // A piecewise digest left open must not leak into the next Hash either.
  hash.Init();
  hash.Update(other.data(), 100);
  EXPECT_EQ(hash.Hash(Bytes(abc), 3), first);
  EXPECT_EQ(Hex(first, 16), "900150983cd24fb0d6963f7d28e17f72");
  hash.Init();
  EXPECT_EQ(hash.Final(), first);
}

TEST(Md5HashTest, FinalWipesTheWholeContext) {
  const std::vector<unsigned char> message = Pattern(kLongLength);
  const std::vector<unsigned char> zeros(Md5HashTestAccess::kContextSize, 0);
  Md5Hash hash;
  // 300 bytes leave 44 waiting in the buffer; 56 to 63 waiting bytes take the
  // path with two final blocks.
  for (std::size_t length : {kLongLength, std::size_t{60}}) {
    SCOPED_TRACE(length);
    hash.Init();
    hash.Update(message.data(), static_cast<unsigned int>(length));
    const unsigned char* context = Md5HashTestAccess::Context(hash);
    ASSERT_NE(std::memcmp(context, zeros.data(), zeros.size()), 0);
    hash.Final();
    EXPECT_EQ(std::memcmp(context, zeros.data(), zeros.size()), 0);
  }
}

// The single block that RFC 1321 pads "abc" into.
std::vector<unsigned char> PaddedAbcBlock() {
  std::vector<unsigned char> block(64, 0);
  block[0] = 'a';
  block[1] = 'b';
  block[2] = 'c';
  block[3] = 0x80;
  block[56] = 24;  // length in bits, least significant byte first
  return block;
}

TEST(Md5HashTest, TransformIsTheBlockFunctionOnTheCallersState) {
  const std::vector<unsigned char> padded = PaddedAbcBlock();
  // Read from an odd address, as a caller's buffer may well be.
  std::vector<unsigned char> shifted(65);
  std::memcpy(shifted.data() + 1, padded.data(), 64);
  uint32_t state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  Md5Hash::Transform(state, shifted.data() + 1);

  unsigned char digest[16];
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
  EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5HashTest, TransformLeavesTheObjectAlone) {
  const std::vector<unsigned char> message = Pattern(kLongLength);
  const std::vector<unsigned char> padded = PaddedAbcBlock();
  Md5Hash hash;
  unsigned char* md = hash.Hash(Bytes(std::string("abc")), 3);
  const std::string digestBefore = Hex(md, 16);

  hash.Init();
  hash.Update(message.data(), 100);
  uint32_t state[4] = {1, 2, 3, 4};
  Md5Hash::Transform(state, padded.data());
  EXPECT_EQ(Hex(md, 16), digestBefore);
  hash.Update(message.data() + 100, kLongLength - 100);
  EXPECT_EQ(Hex(hash.Final(), 16), kLongDigest);
}

// More than 2^32 bits: the low word of the bit count wraps and must carry
// into the high word, which then ends up in the last padding block.
TEST(Md5HashTest, BitCountCarriesIntoTheHighWord) {
  constexpr std::size_t kPiece = 1 << 20;
  constexpr unsigned int kPieces = 512;
  std::vector<unsigned char> piece = Pattern(kPiece);
  Md5Hash hash;
  hash.Init();
  for (unsigned int i = 0; i < kPieces; ++i) hash.Update(piece.data(), kPiece);
  hash.Update(piece.data(), 3);
  // 512 copies of Pattern(1 MiB) and its first three bytes (Python's hashlib).
  EXPECT_EQ(Hex(hash.Final(), 16), "a39898c81d9adc7377bf75e8dc6c4917");
}

// Once the object is gone, nothing it was fed is left anywhere in the
// process, not even when it was destroyed in the middle of a digest.
TEST(Md5HashTest, NeitherAPasswordNorItsDigestOutlivesTheObject) {
  for (const bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "after Final" : "before Final");
    std::string password = test_support::RuntimeSecret(40);
    const std::string maskedPassword = test_support::Masked(password);
    std::string maskedDigest;
    {
      const auto hash = std::make_unique<Md5Hash>();
      hash->Init();
      hash->Update(Bytes(password), 40);
      EXPECT_GE(test_support::CountInProcessMemory(maskedPassword), 1);
      if (finished) {
        maskedDigest = test_support::MaskedBytes(hash->Final(), 16);
        EXPECT_GE(test_support::CountInProcessMemory(maskedDigest), 1);
      }
    }
    platform::Wipe(password);
    EXPECT_EQ(test_support::CountInProcessMemory(maskedPassword), 0);
    if (finished) {
      EXPECT_EQ(test_support::CountInProcessMemory(maskedDigest), 0);
    }
  }
}

TEST(Md5HashDeathTest, FailedAllocationNamesTheBuffer) {
  const struct {
    unsigned long failing;
    const char* expression;
  } cases[] = {{1, "thisctx"}, {2, "md"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_DEATH(
        {
          platform::FailGuardedAllocation(c.failing);
          Md5Hash hash;
        },
        std::string("^Assertion failed: ") + c.expression + ", file md5, line " DIGITS_PATTERN "\n");
  }
}

}  // namespace
