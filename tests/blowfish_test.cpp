#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/block.h"
#include "crypto/blowfish_tables.h"
#include "platform/wipe.h"
#include "tests/inspectable_blowfish.h"
#include "tests/runtime_secret.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Chains whole blocks with the base's block-by-block loops instead of
// Blowfish's own.
class BlockByBlockBlowfish : public InspectableBlowfish {
 protected:
  void EncryptChained(unsigned char* blocks, int count) override {
    BlockCipher::EncryptChained(blocks, count);
  }
  void DecryptChained(unsigned char* blocks, int count) override {
    BlockCipher::DecryptChained(blocks, count);
  }
};

Bytes Pattern(size_t length, unsigned seed) {
  Bytes bytes(length);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

void SetKey(BlockCipher& cipher, const Bytes& key) {
  ASSERT_EQ(cipher.SetKey(key.data(), static_cast<unsigned short>(key.size())), 1);
}

// The schedule that a key produces.
std::vector<uint32_t> ScheduleOf(const Bytes& key) {
  InspectableBlowfish cipher;
  SetKey(cipher, key);
  return cipher.Schedule();
}

// ---- the initial tables

// Bailey-Borwein-Plouffe: 16^n pi mod 1 = 4 S(1) - 2 S(4) - S(5) - S(6), with
// S(j) = sum over k of 16^(n-k) / (8k + j) mod 1. Each S(j) is kept in 64-bit
// fixed point, where unsigned wrap-around is the "mod 1"; n steps by 8 digits
// a call, so each term's power of 16 moves on by one multiplication.
class BbpSeries {
 public:
  explicit BbpSeries(uint64_t j) : j_(j) {}

  // S(j) at n = 0, 8, 16, ... on successive calls.
  uint64_t Next() {
    for (size_t k = 0; k < residues_.size(); ++k) residues_[k] = residues_[k] * steps_[k] % Modulus(k);
    for (uint64_t k = residues_.size(); k <= n_; ++k) {
      uint64_t residue = 1;
      for (uint64_t e = k; e < n_; ++e) residue = residue * 16 % Modulus(k);
      residues_.push_back(residue);
      steps_.push_back((uint64_t{1} << 32) % Modulus(k));  // 16^8
    }
    uint64_t sum = 0;
    for (uint64_t k = 0; k <= n_; ++k) sum += Fraction(residues_[k], Modulus(k));
    for (uint64_t d = 1; 4 * d < 64; ++d) sum += (uint64_t{1} << (64 - 4 * d)) / Modulus(n_ + d);
    n_ += 8;
    return sum;
  }

 private:
  uint64_t Modulus(uint64_t k) const { return 8 * k + j_; }

  // floor(r * 2^64 / m) for r < m < 2^32, in two 32-bit steps of long division.
  static uint64_t Fraction(uint64_t r, uint64_t m) {
    const uint64_t high = (r << 32) / m;
    const uint64_t low = (((r << 32) % m) << 32) / m;
    return high << 32 | low;
  }

  uint64_t j_;
  uint64_t n_ = 0;
  std::vector<uint64_t> residues_;
  std::vector<uint64_t> steps_;
};

TEST(BlowfishTablesTest, InitialTablesAreTheHexDigitsOfPi) {
  BbpSeries s1(1), s4(4), s5(5), s6(6);
  for (int i = 0; i < 18 + 4 * 256; ++i) {
    const uint64_t fraction = 4 * s1.Next() - 2 * s4.Next() - s5.Next() - s6.Next();
    const uint32_t digits = static_cast<uint32_t>(fraction >> 32);
    const uint32_t table =
        i < 18 ? blowfish::kInitialP[i] : blowfish::kInitialS[(i - 18) / 256][(i - 18) % 256];
    testing::Message word;
    if (i < 18)
      word << "P[" << i << "]";
    else
      word << "S" << (i - 18) / 256 << "[" << (i - 18) % 256 << "]";
    EXPECT_EQ(table, digits) << word;
  }
}

// ---- published vectors, through the word interface

Bytes BigEndian(uint64_t value, size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * (length - 1 - i)));
  return bytes;
}

// The published vectors give a block as one 64-bit value, L in the high half;
// the cipher reads each half from four bytes, least significant first.
Bytes HalvesAsBlock(uint64_t block) {
  Bytes bytes(8);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>(block >> (32 + 8 * i));
    bytes[4 + i] = static_cast<unsigned char>(block >> (8 * i));
  }
  return bytes;
}

uint64_t BlockAsHalves(const Bytes& bytes) {
  uint64_t left = 0, right = 0;
  for (int i = 3; i >= 0; --i) {
    left = left << 8 | bytes[i];
    right = right << 8 | bytes[4 + i];
  }
  return left << 32 | right;
}

struct KnownAnswer {
  Bytes key;
  uint64_t plaintext;
  uint64_t ciphertext;
};

void CheckBothWays(const KnownAnswer& vector) {
  BlowfishCipher cipher;
  SetKey(cipher, vector.key);
  Bytes block = HalvesAsBlock(vector.plaintext);
  cipher.EncryptBlock(block.data(), block.data() + 4);
  EXPECT_EQ(BlockAsHalves(block), vector.ciphertext);
  cipher.DecryptBlock(block.data(), block.data() + 4);
  EXPECT_EQ(BlockAsHalves(block), vector.plaintext);
}

TEST(BlowfishVectorsTest, PublishedVariableKeyVectors) {
  const struct {
    uint64_t key, plaintext, ciphertext;
  } kVectors[] = {
      {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
      {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
      {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
      {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
      {0x1111111111111111, 0x0123456789ABCDEF, 0x7D0CC630AFDA1EC7},
      {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
      {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0x0ACEAB0FC6A0A28D},
      {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x59C68245EB05282B},
      {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0xB1B8CC0B250F09A0},
      {0x07A1133E4A0B2686, 0x0248D43806F67172, 0x1730E5778BEA1DA4},
      {0x3849674C2602319E, 0x51454B582DDF440A, 0xA25E7856CF2651EB},
      {0x04B915BA43FEB5B6, 0x42FD443059577FA2, 0x353882B109CE8F1A},
      {0x0113B970FD34F2CE, 0x059B5E0851CF143A, 0x48F4D0884C379918},
      {0x0170F175468FB5E6, 0x0756D8E0774761D2, 0x432193B78951FC98},
      {0x43297FAD38E373FE, 0x762514B829BF486A, 0x13F04154D69D1AE5},
      {0x07A7137045DA2A16, 0x3BDD119049372802, 0x2EEDDA93FFD39C79},
      {0x04689104C2FD3B2F, 0x26955F6835AF609A, 0xD887E0393C2DA6E3},
      {0x37D06BB516CB7546, 0x164D5E404F275232, 0x5F99D04F5B163969},
      {0x1F08260D1AC2465E, 0x6B056E18759F5CCA, 0x4A057A3B24D3977B},
      {0x584023641ABA6176, 0x004BD6EF09176062, 0x452031C1E4FADA8E},
      {0x025816164629B007, 0x480D39006EE762F2, 0x7555AE39F59B87BD},
      {0x49793EBC79B3258F, 0x437540C8698F3CFA, 0x53C55F9CB49FC019},
      {0x4FB05E1515AB73A7, 0x072D43A077075292, 0x7A8E7BFA937E89A3},
      {0x49E95D6D4CA229BF, 0x02FE55778117F12A, 0xCF9C5D7A4986ADB5},
      {0x018310DC409B26D6, 0x1D9D5C5018F728C2, 0xD1ABB290658BC778},
      {0x1C587F1C13924FEF, 0x305532286D6F295A, 0x55CB3774D13EF201},
      {0x0101010101010101, 0x0123456789ABCDEF, 0xFA34EC4847B268B2},
      {0x1F1F1F1F0E0E0E0E, 0x0123456789ABCDEF, 0xA790795108EA3CAE},
      {0xE0FEE0FEF1FEF1FE, 0x0123456789ABCDEF, 0xC39E072D9FAC631D},
      {0x0000000000000000, 0xFFFFFFFFFFFFFFFF, 0x014933E0CDAFF6E4},
      {0xFFFFFFFFFFFFFFFF, 0x0000000000000000, 0xF21E9A77B71C49BC},
      {0x0123456789ABCDEF, 0x0000000000000000, 0x245946885754369A},
      {0xFEDCBA9876543210, 0xFFFFFFFFFFFFFFFF, 0x6B5C5A9C5D9E0A5A},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(testing::Message() << std::hex << "key " << v.key << " plaintext " << v.plaintext);
    CheckBothWays({BigEndian(v.key, 8), v.plaintext, v.ciphertext});
  }
}

// Keys of 1 to 24 bytes, each a prefix of the same 24: lengths that are no
// multiple of 4 show whether the key is read cyclically byte by byte.
TEST(BlowfishVectorsTest, PublishedKeyLengthVectors) {
  const Bytes kFullKey = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B,
                          0x3C, 0x2D, 0x1E, 0x0F, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  const uint64_t kCiphertexts[24] = {
      0xF9AD597C49DB005E, 0xE91D21C1D961A6D6, 0xE9C2B70A1BC65CF3, 0xBE1E639408640F05, 0xB39E44481BDB1E6E,
      0x9457AA83B1928C0D, 0x8BB77032F960629D, 0xE87A244E2CC85E82, 0x15750E7A4F4EC577, 0x122BA70B3AB64AE0,
      0x3A833C9AFFC537F6, 0x9409DA87A90F6BF2, 0x884F80625060B8B4, 0x1F85031C19E11968, 0x79D9373A714CA34F,
      0x93142887EE3BE15C, 0x03429E838CE2D14B, 0xA4299E27469FF67B, 0xAFD5AED1C1BC96A8, 0x10851C0E3858DA9F,
      0xE6F51ED79B9DB21F, 0x64A6E14AFD36B46F, 0x80C7D7D45A5479AD, 0x05044B62FA52D080,
  };
  for (size_t length = 1; length <= 24; ++length) {
    SCOPED_TRACE(testing::Message() << "key length " << length);
    CheckBothWays(
        {Bytes(kFullKey.begin(), kFullKey.begin() + length), 0xFEDCBA9876543210, kCiphertexts[length - 1]});
  }
}

TEST(BlowfishVectorsTest, BlockBytesHoldEachHalfLeastSignificantByteFirst) {
  const Bytes kExpected = {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61};
  BlowfishCipher cipher;
  SetKey(cipher, Bytes(8, 0));
  Bytes block(8, 0);
  cipher.EncryptBlock(block.data(), block.data() + 4);
  EXPECT_EQ(block, kExpected);

  // The first chained block after SetKey meets an all-zero vector.
  Bytes buffer(8, 0);
  cipher.Encrypt(buffer.data(), 8);
  EXPECT_EQ(buffer, kExpected);
}

TEST(BlowfishTest, ReportsItsParameters) {
  InspectableBlowfish cipher;
  EXPECT_EQ(cipher.Tag(), 1);
  EXPECT_STREQ(cipher.AlgorithmName(), "Blowfish");
  EXPECT_EQ(cipher.BlockSize(), 8);
  EXPECT_EQ(cipher.MaxKeyLength(), 56);
  EXPECT_EQ(cipher.EncryptionVector(), Bytes(8, 0));
  EXPECT_EQ(cipher.DecryptionVector(), Bytes(8, 0));
}

// ---- the key schedule

// Each key against its own bytes repeated out to 72, the most the schedule
// reads.
TEST(BlowfishKeyTest, ShortKeysAreReadCyclically) {
  for (size_t length : {1, 3, 5, 20, 56, 71}) {
    SCOPED_TRACE(testing::Message() << "key length " << length);
    const Bytes key = Pattern(length, static_cast<unsigned>(length));
    Bytes repeated(72);
    for (size_t i = 0; i < repeated.size(); ++i) repeated[i] = key[i % length];
    EXPECT_EQ(ScheduleOf(key), ScheduleOf(repeated));
  }
}

TEST(BlowfishKeyTest, BytesUpTo72CountAndLaterOnesDoNot) {
  const Bytes key = Pattern(100, 7);
  const std::vector<uint32_t> schedule = ScheduleOf(key);

  EXPECT_EQ(ScheduleOf(Bytes(key.begin(), key.begin() + 72)), schedule);
  for (size_t changed : {72, 80, 99}) {
    Bytes other = key;
    other[changed] ^= 0x5A;
    EXPECT_EQ(ScheduleOf(other), schedule) << "byte " << changed;
  }

  // The reported maximum of 56 is not enforced: bytes 56 to 71 still count.
  for (size_t changed : {56, 71}) {
    Bytes other = key;
    other[changed] ^= 0x5A;
    EXPECT_NE(ScheduleOf(other), schedule) << "byte " << changed;
  }
  EXPECT_NE(ScheduleOf(Bytes(key.begin(), key.begin() + 57)),
            ScheduleOf(Bytes(key.begin(), key.begin() + 56)));
}

// Key, the same key again, another, and the first once more: each time the
// schedule is the one a fresh cipher gets, and both vectors are zero again.
TEST(BlowfishKeyTest, EachSetKeyStartsAfreshAndZeroesBothVectors) {
  const Bytes key = Pattern(20, 1);
  InspectableBlowfish cipher;
  SetKey(cipher, key);
  for (const Bytes& next : {key, Pattern(20, 2), key}) {
    Bytes data = Pattern(13, 3);
    cipher.Encrypt(data.data(), 13);
    cipher.Decrypt(data.data(), 13);
    ASSERT_NE(cipher.EncryptionVector(), Bytes(8, 0));
    ASSERT_NE(cipher.DecryptionVector(), Bytes(8, 0));

    SetKey(cipher, next);
    EXPECT_EQ(cipher.Schedule(), ScheduleOf(next));
    EXPECT_EQ(cipher.EncryptionVector(), Bytes(8, 0));
    EXPECT_EQ(cipher.DecryptionVector(), Bytes(8, 0));
  }
}

// ---- the fast chained forms against the block-by-block rules

class FastChainingTest : public testing::Test {
 protected:
  void Key() {
    SetKey(fast_, Pattern(20, 9));
    SetKey(reference_, Pattern(20, 9));
  }

  // Runs one Encrypt and one Decrypt of `length` bytes on both ciphers.
  void CompareOneCall(int length, unsigned seed) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const Bytes plaintext = Pattern(static_cast<size_t>(length), seed);
    Bytes fast = plaintext, reference = plaintext;
    fast_.Encrypt(fast.data(), length);
    reference_.Encrypt(reference.data(), length);
    ASSERT_EQ(fast, reference);
    ASSERT_EQ(fast_.EncryptionVector(), reference_.EncryptionVector());

    fast_.Decrypt(fast.data(), length);
    reference_.Decrypt(reference.data(), length);
    ASSERT_EQ(fast, plaintext);
    ASSERT_EQ(reference, plaintext);
    ASSERT_EQ(fast_.DecryptionVector(), reference_.DecryptionVector());
  }

  InspectableBlowfish fast_;
  BlockByBlockBlowfish reference_;
};

TEST_F(FastChainingTest, EveryLengthUpTo200MatchesAfterAFreshKey) {
  for (int length = 0; length <= 200; ++length) {
    Key();
    CompareOneCall(length, static_cast<unsigned>(length));
  }
}

TEST_F(FastChainingTest, SixtyFourKibibytesMatch) {
  Key();
  CompareOneCall(64 << 10, 64);
}

// Vectors that carry over, including after tails, in either direction.
TEST_F(FastChainingTest, SuccessiveCallsMatch) {
  Key();
  for (int call = 0; call < 60; ++call) CompareOneCall((call * 37) % 83, static_cast<unsigned>(call));
}

// The key schedule is key material: once the cipher is gone, no subkey or
// S-box it computed is left anywhere in the process.
TEST(BlowfishTest, TheKeyScheduleDoesNotOutliveTheCipher) {
  std::string key = test_support::RuntimeSecret(20);
  std::string maskedSubkeys, maskedLastBox;
  {
    auto cipher = std::make_unique<InspectableBlowfish>();
    SetKey(*cipher, Bytes(key.begin(), key.end()));
    Bytes block(16, 0);
    cipher->Encrypt(block.data(), 16);
    cipher->Decrypt(block.data(), 16);
    maskedSubkeys = test_support::MaskedBytes(cipher->Subkeys(), 18 * sizeof(uint32_t));
    maskedLastBox = test_support::MaskedBytes(cipher->SBox(3), 256 * sizeof(uint32_t));
    EXPECT_GE(test_support::CountInProcessMemory(maskedSubkeys), 1);
    EXPECT_GE(test_support::CountInProcessMemory(maskedLastBox), 1);
  }
  platform::Wipe(key);
  EXPECT_EQ(test_support::CountInProcessMemory(maskedSubkeys), 0);
  EXPECT_EQ(test_support::CountInProcessMemory(maskedLastBox), 0);
}

}  // namespace
