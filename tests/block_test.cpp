#include "crypto/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/assertion.h"
#include "tests/digits_pattern.h"
#include "tests/inspectable_blowfish.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kKey = {0x3A, 0x91, 0x07, 0xC4, 0x5E, 0x22, 0xF8, 0x6B, 0x10, 0xD3,
                    0x8F, 0x44, 0x29, 0xB6, 0x7D, 0x01, 0xEE, 0x53, 0x98, 0xA5};

Bytes Pattern(size_t length, unsigned seed) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + seed * 29 + 7);
  return bytes;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes result(a.size());
  for (size_t i = 0; i < a.size(); ++i) result[i] = a[i] ^ b[i];
  return result;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes result = a;
  result.insert(result.end(), b.begin(), b.end());
  return result;
}

// One unchained Blowfish encipherment under kKey, by a cipher of its own.
Bytes E(const Bytes& block) {
  BlowfishCipher cipher;
  cipher.SetKey(kKey.data(), static_cast<unsigned short>(kKey.size()));
  Bytes result = block;
  cipher.EncryptBlock(result.data(), result.data() + 4);
  return result;
}

// An encrypting and a decrypting cipher, both just keyed with kKey.
class ChainingTest : public testing::Test {
 protected:
  void SetUp() override { Rekey(); }

  void Rekey() {
    ASSERT_EQ(encrypter_.SetKey(kKey.data(), static_cast<unsigned short>(kKey.size())), 1);
    ASSERT_EQ(decrypter_.SetKey(kKey.data(), static_cast<unsigned short>(kKey.size())), 1);
  }

  Bytes Encrypt(Bytes data) {
    encrypter_.Encrypt(data.data(), static_cast<int>(data.size()));
    return data;
  }

  Bytes Decrypt(Bytes data) {
    decrypter_.Decrypt(data.data(), static_cast<int>(data.size()));
    return data;
  }

  InspectableBlowfish encrypter_;
  InspectableBlowfish decrypter_;
};

TEST_F(ChainingTest, EveryLengthUpTo40RoundTripsAfterAFreshKey) {
  for (size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    Rekey();
    const Bytes plaintext = Pattern(length, static_cast<unsigned>(length));
    const Bytes ciphertext = Encrypt(plaintext);
    ASSERT_EQ(ciphertext.size(), length);
    if (length > 0) {
      EXPECT_NE(ciphertext, plaintext);
    }
    EXPECT_EQ(Decrypt(ciphertext), plaintext);
    EXPECT_EQ(decrypter_.DecryptionVector(), encrypter_.EncryptionVector());
  }
}

TEST_F(ChainingTest, ZeroLengthChangesNeitherBufferNorVectors) {
  Decrypt(Encrypt(Pattern(13, 1)));
  const Bytes encryptionVector = encrypter_.EncryptionVector();
  const Bytes decryptionVector = decrypter_.DecryptionVector();

  Bytes buffer = Pattern(8, 2);
  encrypter_.Encrypt(buffer.data(), 0);
  decrypter_.Decrypt(buffer.data(), 0);
  EXPECT_EQ(buffer, Pattern(8, 2));
  EXPECT_EQ(encrypter_.EncryptionVector(), encryptionVector);
  EXPECT_EQ(decrypter_.DecryptionVector(), decryptionVector);
}

// Only the tail step runs: the data is combined with the enciphered zero
// vector, on both sides.
TEST_F(ChainingTest, ShortBufferIsCombinedWithTheEncipheredZeroVector) {
  const Bytes plaintext = Pattern(4, 3);
  const Bytes keystream = E(Bytes(8, 0));

  const Bytes ciphertext = Encrypt(plaintext);
  EXPECT_EQ(ciphertext, Xor(plaintext, Slice(keystream, 0, 4)));
  EXPECT_EQ(encrypter_.EncryptionVector(), Concat(ciphertext, Slice(keystream, 4, 4)));

  EXPECT_EQ(Decrypt(ciphertext), plaintext);
  EXPECT_EQ(decrypter_.DecryptionVector(), encrypter_.EncryptionVector());
}

TEST_F(ChainingTest, TwentyBytesFollowBlockChainingThenFeedback) {
  const Bytes plaintext = Pattern(20, 4);
  const Bytes c1 = E(Slice(plaintext, 0, 8));
  const Bytes c2 = E(Xor(Slice(plaintext, 8, 8), c1));
  const Bytes keystream = E(c2);
  const Bytes tail = Xor(Slice(plaintext, 16, 4), Slice(keystream, 0, 4));

  const Bytes ciphertext = Encrypt(plaintext);
  EXPECT_EQ(ciphertext, Concat(Concat(c1, c2), tail));
  EXPECT_EQ(encrypter_.EncryptionVector(), Concat(tail, Slice(keystream, 4, 4)));

  EXPECT_EQ(Decrypt(ciphertext), plaintext);
  EXPECT_EQ(decrypter_.DecryptionVector(), encrypter_.EncryptionVector());
}

TEST_F(ChainingTest, WholeBlockCallsContinueTheChain) {
  const Bytes plaintext = Pattern(24, 5);
  const Bytes first = Encrypt(Slice(plaintext, 0, 8));
  const Bytes split = Concat(first, Encrypt(Slice(plaintext, 8, 16)));
  EXPECT_EQ(encrypter_.EncryptionVector(), Slice(split, 16, 8));

  Rekey();
  EXPECT_EQ(Encrypt(plaintext), split);
  const Bytes restored = Decrypt(Slice(split, 0, 16));
  EXPECT_EQ(Concat(restored, Decrypt(Slice(split, 16, 8))), plaintext);
}

TEST_F(ChainingTest, TailCallsChangeTheBytesAndDecryptingNeedsTheSameSplit) {
  const Bytes plaintext = Pattern(8, 6);
  const Bytes first = Encrypt(Slice(plaintext, 0, 4));
  const Bytes split = Concat(first, Encrypt(Slice(plaintext, 4, 4)));
  Rekey();
  const Bytes whole = Encrypt(plaintext);
  EXPECT_NE(split, whole);

  const Bytes restored = Decrypt(Slice(split, 0, 4));
  EXPECT_EQ(Concat(restored, Decrypt(Slice(split, 4, 4))), plaintext);
  Rekey();
  EXPECT_NE(Decrypt(split), plaintext);
}

// Vectors carry from call to call, whatever each call leaves behind.
TEST_F(ChainingTest, SameSequenceOfCallsRoundTrips) {
  const std::vector<std::vector<int>> kSequences = {
      {3, 8, 5, 16, 1, 7}, {8, 8, 8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {15, 17, 0, 9}, {64, 4, 60}};
  for (const auto& lengths : kSequences) {
    Rekey();
    for (size_t call = 0; call < lengths.size(); ++call) {
      SCOPED_TRACE(testing::Message() << "call " << call << " of a sequence starting with " << lengths[0]);
      const Bytes plaintext = Pattern(static_cast<size_t>(lengths[call]), static_cast<unsigned>(call));
      EXPECT_EQ(Decrypt(Encrypt(plaintext)), plaintext);
      EXPECT_EQ(decrypter_.DecryptionVector(), encrypter_.EncryptionVector());
    }
  }
}

TEST(BlockCipherTest, NothingHappensBeforeAKeyIsSet) {
  const struct {
    const char* name;
    std::function<void(BlockCipher&, unsigned char*, int)> run;
  } kOperations[] = {
      {"Encrypt", [](BlockCipher& c, unsigned char* b, int n) { c.Encrypt(b, n); }},
      {"Decrypt", [](BlockCipher& c, unsigned char* b, int n) { c.Decrypt(b, n); }},
      {"EncryptBlocks", [](BlockCipher& c, unsigned char* b, int n) { c.EncryptBlocks(b, n); }},
      {"DecryptBlocks", [](BlockCipher& c, unsigned char* b, int n) { c.DecryptBlocks(b, n); }},
  };
  for (const auto& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    InspectableBlowfish cipher;
    Bytes buffer = Pattern(20, 7);
    operation.run(cipher, buffer.data(), 20);
    EXPECT_EQ(buffer, Pattern(20, 7));
    EXPECT_EQ(cipher.EncryptionVector(), Bytes(8, 0));
    EXPECT_EQ(cipher.DecryptionVector(), Bytes(8, 0));
  }
}

TEST_F(ChainingTest, BlockOperationsAreUnchainedAndLeaveVectorsAlone) {
  const Bytes vector = Pattern(8, 8);
  encrypter_.SetEVec(vector.data(), 8);
  encrypter_.SetDVec(vector.data(), 8);
  const Bytes plaintext = Pattern(20, 9);

  Bytes buffer = plaintext;
  encrypter_.EncryptBlocks(buffer.data(), 20);
  EXPECT_EQ(buffer,
            Concat(Concat(E(Slice(plaintext, 0, 8)), E(Slice(plaintext, 8, 8))), Slice(plaintext, 16, 4)));
  encrypter_.DecryptBlocks(buffer.data(), 20);
  EXPECT_EQ(buffer, plaintext);
  EXPECT_EQ(encrypter_.EncryptionVector(), vector);
  EXPECT_EQ(encrypter_.DecryptionVector(), vector);
}

TEST_F(ChainingTest, SetVectorCopiesAtMostOneBlockAndKeepsTheRest) {
  const Bytes before = Pattern(8, 10);
  const Bytes source = Pattern(16, 11);
  const struct {
    const char* name;
    std::function<void(const unsigned char*, int)> set;
    std::function<Bytes()> get;
  } kVectors[] = {
      {"EVec", [&](const unsigned char* b, int n) { encrypter_.SetEVec(b, n); },
       [&] { return encrypter_.EncryptionVector(); }},
      {"DVec", [&](const unsigned char* b, int n) { encrypter_.SetDVec(b, n); },
       [&] { return encrypter_.DecryptionVector(); }},
  };
  for (const auto& vector : kVectors) {
    SCOPED_TRACE(vector.name);
    vector.set(before.data(), 8);
    vector.set(source.data(), 3);
    EXPECT_EQ(vector.get(), Concat(Slice(source, 0, 3), Slice(before, 3, 5)));
    vector.set(source.data(), 16);
    EXPECT_EQ(vector.get(), Slice(source, 0, 8));
  }
  encrypter_.ResetEVec();
  encrypter_.ResetDVec();
  EXPECT_EQ(encrypter_.EncryptionVector(), Bytes(8, 0));
  EXPECT_EQ(encrypter_.DecryptionVector(), Bytes(8, 0));
}

TEST_F(ChainingTest, SetVectorsStartTheChainFromAnInitialValue) {
  const Bytes initial = Pattern(8, 12);
  const Bytes plaintext = Pattern(11, 13);
  encrypter_.SetEVec(initial.data(), 8);
  decrypter_.SetDVec(initial.data(), 8);

  const Bytes ciphertext = Encrypt(plaintext);
  const Bytes c1 = E(Xor(Slice(plaintext, 0, 8), initial));
  EXPECT_EQ(Slice(ciphertext, 0, 8), c1);
  EXPECT_EQ(Slice(ciphertext, 8, 3), Xor(Slice(plaintext, 8, 3), Slice(E(c1), 0, 3)));
  EXPECT_EQ(Decrypt(ciphertext), plaintext);
}

// ---- the base's own chaining, for a block size other than Blowfish's

// A toy cipher with 6-byte blocks: each byte moves one place left across the
// halves and gains the key and its position. It records where the base put
// the second half.
class ToyCipher : public BlockCipher {
 public:
  static constexpr int kBlock = 6;

  ToyCipher() { AllocateVectors(); }

  static Bytes Encipher(const Bytes& block, unsigned char key) {
    Bytes out(kBlock);
    for (int i = 0; i < kBlock; ++i) out[i] = static_cast<unsigned char>(block[(i + 1) % kBlock] + key + i);
    return out;
  }

  void EncryptBlock(unsigned char* left, unsigned char* right) override {
    Transform(left, right, [this](const Bytes& in) { return Encipher(in, key_); });
  }
  void DecryptBlock(unsigned char* left, unsigned char* right) override {
    Transform(left, right, [this](const Bytes& in) {
      Bytes out(kBlock);
      for (int i = 0; i < kBlock; ++i) out[(i + 1) % kBlock] = static_cast<unsigned char>(in[i] - key_ - i);
      return out;
    });
  }
  int SetKey(const unsigned char* key, unsigned short) override {
    key_ = key[0];
    KeySet = 1;
    ResetEVec();
    ResetDVec();
    return KeySet;
  }
  int MaxKeyLength() override { return 1; }
  int BlockSize() override { return kBlock; }
  const char* AlgorithmName() override { return "Toy"; }

  long halfOffset = 0;

 private:
  void Transform(unsigned char* left, unsigned char* right, const std::function<Bytes(const Bytes&)>& f) {
    halfOffset = right - left;
    Bytes block(kBlock);
    std::memcpy(block.data(), left, kBlock / 2);
    std::memcpy(block.data() + kBlock / 2, right, kBlock / 2);
    const Bytes out = f(block);
    std::memcpy(left, out.data(), kBlock / 2);
    std::memcpy(right, out.data() + kBlock / 2, kBlock / 2);
  }

  unsigned char key_ = 0;
};

// The chaining rules written out on whole vectors, as an oracle.
Bytes ModelEncrypt(Bytes& vector, const Bytes& plaintext, unsigned char key) {
  const size_t b = ToyCipher::kBlock;
  Bytes out;
  const size_t tail = plaintext.size() % b;
  const size_t whole = plaintext.size() - tail;
  for (size_t at = 0; at < whole; at += b) {
    vector = ToyCipher::Encipher(Xor(Slice(plaintext, at, b), vector), key);
    out.insert(out.end(), vector.begin(), vector.end());
  }
  if (tail > 0) {
    vector = ToyCipher::Encipher(vector, key);
    for (size_t i = 0; i < tail; ++i) vector[i] ^= plaintext[whole + i];
    out.insert(out.end(), vector.begin(), vector.begin() + tail);
  }
  return out;
}

TEST(BlockCipherTest, BaseChainsAnyEvenBlockSize) {
  const unsigned char key = 0x6D;
  ToyCipher encrypter, decrypter;
  encrypter.SetKey(&key, 1);
  decrypter.SetKey(&key, 1);
  EXPECT_EQ(encrypter.Tag(), 0);

  Bytes modelVector(ToyCipher::kBlock, 0);
  for (int length : {0, 1, 5, 6, 7, 12, 13, 17, 30, 3, 6}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const Bytes plaintext = Pattern(static_cast<size_t>(length), static_cast<unsigned>(length));
    Bytes buffer = plaintext;
    encrypter.Encrypt(buffer.data(), length);
    EXPECT_EQ(buffer, ModelEncrypt(modelVector, plaintext, key));
    decrypter.Decrypt(buffer.data(), length);
    EXPECT_EQ(buffer, plaintext);
  }
  EXPECT_EQ(encrypter.halfOffset, ToyCipher::kBlock / 2);
  EXPECT_EQ(decrypter.halfOffset, ToyCipher::kBlock / 2);
}

// ---- failed allocations

TEST(BlockCipherDeathTest, FailedVectorAllocationIsFatal) {
  const struct {
    unsigned long nth;
    const char* expression;
  } kCases[] = {{1, "EVec"}, {2, "DVec"}};
  for (const auto& failure : kCases) {
    SCOPED_TRACE(failure.expression);
    EXPECT_DEATH(
        {
          platform::FailGuardedAllocation(failure.nth);
          BlowfishCipher cipher;
        },
        std::string("Assertion failed: ") + failure.expression + ", file block, line " DIGITS_PATTERN);
  }
}

// The base's block-by-block Decrypt borrows a scratch block.
TEST(BlockCipherDeathTest, FailedScratchAllocationIsFatal) {
  const unsigned char key = 1;
  ToyCipher cipher;
  cipher.SetKey(&key, 1);
  Bytes buffer = Pattern(12, 14);
  EXPECT_DEATH(
      {
        platform::FailGuardedAllocation(1);
        cipher.Decrypt(buffer.data(), 12);
      },
      "Assertion failed: scratch, file block, line " DIGITS_PATTERN);
}

}  // namespace
