// Chaining over whole buffers for every block cipher, and Blowfish.
#include "crypto/block.h"

#include <bit>
#include <cstring>

#include "crypto/blowfish_tables.h"
#include "crypto/bytes.h"
#include "platform/assertion.h"
#include "platform/wipe.h"

BlockCipher::BlockCipher() : EVec(nullptr), DVec(nullptr), KeySet(0), BlockLen(0) {}

// Called by each derived constructor: BlockSize is virtual, so the base
// constructor cannot ask it.
void BlockCipher::AllocateVectors() {
  BlockLen = BlockSize();
  EVec = platform::GuardedNew<unsigned char>(BlockLen);
  FATAL_ASSERT(EVec);
  DVec = platform::GuardedNew<unsigned char>(BlockLen);
  FATAL_ASSERT(DVec);
  ResetEVec();
  ResetDVec();
}

// The vectors hold ciphertext and enciphered key-dependent bytes.
BlockCipher::~BlockCipher() {
  platform::Wipe(EVec, EVec != nullptr ? BlockLen : 0);
  platform::Wipe(DVec, DVec != nullptr ? BlockLen : 0);
  delete[] EVec;
  delete[] DVec;
}

int BlockCipher::Tag() { return 0; }

void BlockCipher::Encrypt(unsigned char* buffer, int length) {
  if (KeySet == 0) return;
  const int count = length / BlockLen;
  if (count > 0) EncryptChained(buffer, count);
  const int tail = length % BlockLen;
  if (tail <= 0) return;
  unsigned char* rest = buffer + count * BlockLen;
  EncryptBlock(EVec, EVec + BlockLen / 2);
  for (int i = 0; i < tail; ++i) {
    EVec[i] ^= rest[i];
    rest[i] = EVec[i];
  }
}

void BlockCipher::Decrypt(unsigned char* buffer, int length) {
  if (KeySet == 0) return;
  const int count = length / BlockLen;
  if (count > 0) DecryptChained(buffer, count);
  const int tail = length % BlockLen;
  if (tail <= 0) return;
  unsigned char* rest = buffer + count * BlockLen;
  // The tail uses the encipher transform on both sides, so that DVec ends as
  // the encrypting side's EVec: the ciphertext bytes followed by the rest of
  // the enciphered vector.
  EncryptBlock(DVec, DVec + BlockLen / 2);
  for (int i = 0; i < tail; ++i) {
    const unsigned char ciphertext = rest[i];
    rest[i] = DVec[i] ^ ciphertext;
    DVec[i] = ciphertext;
  }
}

void BlockCipher::EncryptChained(unsigned char* blocks, int count) {
  for (int i = 0; i < count; ++i, blocks += BlockLen) {
    XorBlock(blocks, EVec);
    EncryptBlock(blocks, blocks + BlockLen / 2);
    std::memcpy(EVec, blocks, BlockLen);
  }
}

void BlockCipher::DecryptChained(unsigned char* blocks, int count) {
  unsigned char* scratch = platform::GuardedNew<unsigned char>(BlockLen);
  FATAL_ASSERT(scratch);
  for (int i = 0; i < count; ++i, blocks += BlockLen) {
    std::memcpy(scratch, blocks, BlockLen);
    DecryptBlock(blocks, blocks + BlockLen / 2);
    XorBlock(blocks, DVec);
    std::memcpy(DVec, scratch, BlockLen);
  }
  platform::Wipe(scratch, BlockLen);
  delete[] scratch;
}

void BlockCipher::EncryptBlocks(unsigned char* buffer, int length) {
  if (KeySet == 0) return;
  for (int i = 0; i < length / BlockLen; ++i, buffer += BlockLen) EncryptBlock(buffer, buffer + BlockLen / 2);
}

void BlockCipher::DecryptBlocks(unsigned char* buffer, int length) {
  if (KeySet == 0) return;
  for (int i = 0; i < length / BlockLen; ++i, buffer += BlockLen) DecryptBlock(buffer, buffer + BlockLen / 2);
}

void BlockCipher::SetEVec(const unsigned char* bytes, int length) {
  const int count = length < BlockLen ? length : BlockLen;
  if (count > 0) std::memcpy(EVec, bytes, count);
}

void BlockCipher::SetDVec(const unsigned char* bytes, int length) {
  const int count = length < BlockLen ? length : BlockLen;
  if (count > 0) std::memcpy(DVec, bytes, count);
}

void BlockCipher::ResetEVec() { std::memset(EVec, 0, BlockLen); }

void BlockCipher::ResetDVec() { std::memset(DVec, 0, BlockLen); }

void BlockCipher::XorBlock(unsigned char* target, const unsigned char* source) {
  for (int i = 0; i < BlockLen; ++i) target[i] ^= source[i];
}

// ---- Blowfish

namespace {

using SBoxes = uint32_t[4][256];

// Inlined even where the compiler would rather call: the hot loops and the
// key schedule spend their time here.
#if defined(_MSC_VER)
#define BF_INLINE __forceinline
#elif defined(__GNUC__)
#define BF_INLINE inline __attribute__((always_inline))
#else
#define BF_INLINE inline
#endif

// The subkeys and S-boxes as the rounds read them. S1 is read through a byte
// pointer of its own that the compiler cannot fold into `this`: its lookup,
// which waits on a shift and a mask, is the slowest to start, and a plain
// base + index address loads a cycle sooner than one with a scale or a
// displacement.
struct Tables {
  const uint32_t* p;
  const SBoxes& s;
  const unsigned char* s1;
};

BF_INLINE Tables TablesOf(const uint32_t* p, const SBoxes& s) {
  const unsigned char* volatile s1 = reinterpret_cast<const unsigned char*>(s[1]);
  return {p, s, s1};
}

// Indices come from a 64-bit copy, which spares a zero extension per lookup.
BF_INLINE uint32_t F(const Tables& t, uint32_t x) {
  const uint64_t v = x;
  uint32_t b;
  std::memcpy(&b, t.s1 + ((v >> 14) & 0x3FC), sizeof b);  // S1[bits 16 to 23], as a byte offset
  return ((t.s[0][v >> 24] + b) ^ t.s[2][(v >> 8) & 0xFF]) + t.s[3][v & 0xFF];
}

// One Feistel round without the exchange of halves: x ^= F(y) ^ P[i]. The
// subkey goes in first, off the critical path.
#define BF_ROUND(x, y, i) (x) = ((x) ^ t.p[i]) ^ F(t, y)

// The 16 rounds of encipherment on a pair whose left half already carries
// P[0]; the result is (xr ^ P[17], xl), left to the caller so that the key
// schedule can fold P[17] and the next input's P[0] into one XOR.
BF_INLINE void EncipherRounds(const Tables& t, uint32_t& xl, uint32_t& xr) {
  BF_ROUND(xr, xl, 1);
  BF_ROUND(xl, xr, 2);
  BF_ROUND(xr, xl, 3);
  BF_ROUND(xl, xr, 4);
  BF_ROUND(xr, xl, 5);
  BF_ROUND(xl, xr, 6);
  BF_ROUND(xr, xl, 7);
  BF_ROUND(xl, xr, 8);
  BF_ROUND(xr, xl, 9);
  BF_ROUND(xl, xr, 10);
  BF_ROUND(xr, xl, 11);
  BF_ROUND(xl, xr, 12);
  BF_ROUND(xr, xl, 13);
  BF_ROUND(xl, xr, 14);
  BF_ROUND(xr, xl, 15);
  BF_ROUND(xl, xr, 16);
}

// (l, r) becomes the enciphered pair: l the first half, r the second.
BF_INLINE void Encipher(const Tables& t, uint32_t& l, uint32_t& r) {
  uint32_t xl = l ^ t.p[0];
  uint32_t xr = r;
  EncipherRounds(t, xl, xr);
  l = xr ^ t.p[17];
  r = xl;
}

BF_INLINE void Decipher(const Tables& t, uint32_t& l, uint32_t& r) {
  uint32_t xl = l ^ t.p[17];
  uint32_t xr = r;
  BF_ROUND(xr, xl, 16);
  BF_ROUND(xl, xr, 15);
  BF_ROUND(xr, xl, 14);
  BF_ROUND(xl, xr, 13);
  BF_ROUND(xr, xl, 12);
  BF_ROUND(xl, xr, 11);
  BF_ROUND(xr, xl, 10);
  BF_ROUND(xl, xr, 9);
  BF_ROUND(xr, xl, 8);
  BF_ROUND(xl, xr, 7);
  BF_ROUND(xr, xl, 6);
  BF_ROUND(xl, xr, 5);
  BF_ROUND(xr, xl, 4);
  BF_ROUND(xl, xr, 3);
  BF_ROUND(xr, xl, 2);
  BF_ROUND(xl, xr, 1);
  l = xr ^ t.p[0];
  r = xl;
}

// F for the five-block decryption below, whose speed is set by the number of
// instructions rather than by the latency of one round: in one copy of x
// rotated by 16, the low byte is byte 2 of x, the next byte 3 and the top byte
// 1, so that the copy serves three of the lookups. The halves are held in
// 64-bit words, which spares an extension before each indexing.
BF_INLINE uint32_t FWide(const SBoxes& s, uint64_t x) {
  const uint64_t rotated = std::rotr(static_cast<uint32_t>(x), 16);
  uint32_t f = s[0][(rotated >> 8) & 0xFF];
  f += s[1][rotated & 0xFF];
  f ^= s[2][rotated >> 24];
  return f + s[3][x & 0xFF];
}

// One round on five independent blocks side by side, so that their table
// lookups overlap: x[k] ^= P[i] ^ F(y[k]).
#define BF_ROUND5(x, y, i)          \
  do {                              \
    const uint32_t key = t.p[i];    \
    x[0] ^= FWide(t.s, y[0]) ^ key; \
    x[1] ^= FWide(t.s, y[1]) ^ key; \
    x[2] ^= FWide(t.s, y[2]) ^ key; \
    x[3] ^= FWide(t.s, y[3]) ^ key; \
    x[4] ^= FWide(t.s, y[4]) ^ key; \
  } while (0)

// The last step of decipherment for block k: (l, r) = (r ^ P[0], l).
#define BF_OUTPUT(k)                     \
  do {                                   \
    const uint64_t left = r[k] ^ t.p[0]; \
    r[k] = l[k];                         \
    l[k] = left;                         \
  } while (0)

// Deciphers five blocks in place, block k being (l[k], r[k]).
BF_INLINE void Decipher5(const Tables& t, uint64_t l[5], uint64_t r[5]) {
  l[0] ^= t.p[17];
  l[1] ^= t.p[17];
  l[2] ^= t.p[17];
  l[3] ^= t.p[17];
  l[4] ^= t.p[17];
  BF_ROUND5(r, l, 16);
  BF_ROUND5(l, r, 15);
  BF_ROUND5(r, l, 14);
  BF_ROUND5(l, r, 13);
  BF_ROUND5(r, l, 12);
  BF_ROUND5(l, r, 11);
  BF_ROUND5(r, l, 10);
  BF_ROUND5(l, r, 9);
  BF_ROUND5(r, l, 8);
  BF_ROUND5(l, r, 7);
  BF_ROUND5(r, l, 6);
  BF_ROUND5(l, r, 5);
  BF_ROUND5(r, l, 4);
  BF_ROUND5(l, r, 3);
  BF_ROUND5(r, l, 2);
  BF_ROUND5(l, r, 1);
  BF_OUTPUT(0);
  BF_OUTPUT(1);
  BF_OUTPUT(2);
  BF_OUTPUT(3);
  BF_OUTPUT(4);
}

#undef BF_OUTPUT
#undef BF_ROUND5
#undef BF_ROUND
#undef BF_INLINE

}  // namespace

BlowfishCipher::BlowfishCipher() { AllocateVectors(); }

// The tables are the key schedule: key material.
BlowfishCipher::~BlowfishCipher() {
  platform::Wipe(P, sizeof P);
  platform::Wipe(S, sizeof S);
}

// A block's halves are stored least significant byte first, on every host.
void BlowfishCipher::EncryptBlock(unsigned char* left, unsigned char* right) {
  uint32_t l = bytes::LoadLittleEndian32(left);
  uint32_t r = bytes::LoadLittleEndian32(right);
  Encipher(TablesOf(P, S), l, r);
  bytes::StoreLittleEndian32(left, l);
  bytes::StoreLittleEndian32(right, r);
}

void BlowfishCipher::DecryptBlock(unsigned char* left, unsigned char* right) {
  uint32_t l = bytes::LoadLittleEndian32(left);
  uint32_t r = bytes::LoadLittleEndian32(right);
  Decipher(TablesOf(P, S), l, r);
  bytes::StoreLittleEndian32(left, l);
  bytes::StoreLittleEndian32(right, r);
}

int BlowfishCipher::SetKey(const unsigned char* key, unsigned short length) {
  std::memcpy(P, blowfish::kInitialP, sizeof P);
  std::memcpy(S, blowfish::kInitialS, sizeof S);
  // The key is read cyclically, most significant byte first, four to a word.
  unsigned j = 0;
  for (uint32_t& subkey : P) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      word = word << 8 | key[j];
      if (++j == length) j = 0;
    }
    subkey ^= word;
  }
  const Tables t = TablesOf(P, S);
  uint32_t l = 0;
  uint32_t r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encipher(t, l, r);
    P[i] = l;
    P[i + 1] = r;
  }
  // P is final from here on: one XOR (link) both finishes an output with
  // P[17] and starts the next input with P[0], a cycle less per encipherment
  // on this chain of 512.
  const uint32_t link = P[17] ^ P[0];
  uint32_t xl = l ^ P[0];
  uint32_t xr = r;
  for (auto& box : S) {
    for (int e = 0; e < 256; e += 2) {
      EncipherRounds(t, xl, xr);
      box[e] = xr ^ P[17];
      box[e + 1] = xl;
      const uint32_t right = xl;
      xl = xr ^ link;
      xr = right;
    }
  }
  KeySet = 1;
  ResetEVec();
  ResetDVec();
  return KeySet;
}

int BlowfishCipher::MaxKeyLength() { return 56; }

int BlowfishCipher::BlockSize() { return 8; }

int BlowfishCipher::Tag() { return 1; }

const char* BlowfishCipher::AlgorithmName() { return "Blowfish"; }

// The chaining vector stays in registers across the whole run.
void BlowfishCipher::EncryptChained(unsigned char* blocks, int count) {
  const Tables t = TablesOf(P, S);
  uint32_t l = bytes::LoadLittleEndian32(EVec);
  uint32_t r = bytes::LoadLittleEndian32(EVec + 4);
  for (; count > 0; --count, blocks += 8) {
    l ^= bytes::LoadLittleEndian32(blocks);
    r ^= bytes::LoadLittleEndian32(blocks + 4);
    Encipher(t, l, r);
    bytes::StoreLittleEndian32(blocks, l);
    bytes::StoreLittleEndian32(blocks + 4, r);
  }
  bytes::StoreLittleEndian32(EVec, l);
  bytes::StoreLittleEndian32(EVec + 4, r);
}

// Deciphering does not wait on the chain, so five blocks go at once, as many
// as keep their halves in registers with little spilling; each plaintext
// block is its deciphered block XOR the ciphertext before it.
void BlowfishCipher::DecryptChained(unsigned char* blocks, int count) {
  const Tables t = TablesOf(P, S);
  uint32_t chainL = bytes::LoadLittleEndian32(DVec);
  uint32_t chainR = bytes::LoadLittleEndian32(DVec + 4);
  for (; count >= 5; count -= 5, blocks += 40) {
    uint64_t l[5], r[5];
    l[0] = bytes::LoadLittleEndian32(blocks), r[0] = bytes::LoadLittleEndian32(blocks + 4);
    l[1] = bytes::LoadLittleEndian32(blocks + 8), r[1] = bytes::LoadLittleEndian32(blocks + 12);
    l[2] = bytes::LoadLittleEndian32(blocks + 16), r[2] = bytes::LoadLittleEndian32(blocks + 20);
    l[3] = bytes::LoadLittleEndian32(blocks + 24), r[3] = bytes::LoadLittleEndian32(blocks + 28);
    l[4] = bytes::LoadLittleEndian32(blocks + 32), r[4] = bytes::LoadLittleEndian32(blocks + 36);
    Decipher5(t, l, r);
    // The ciphertext is still in the buffer: store from the last block back.
    const uint32_t nextL = bytes::LoadLittleEndian32(blocks + 32),
                   nextR = bytes::LoadLittleEndian32(blocks + 36);
    bytes::StoreLittleEndian32(blocks + 32,
                               static_cast<uint32_t>(l[4]) ^ bytes::LoadLittleEndian32(blocks + 24));
    bytes::StoreLittleEndian32(blocks + 36,
                               static_cast<uint32_t>(r[4]) ^ bytes::LoadLittleEndian32(blocks + 28));
    bytes::StoreLittleEndian32(blocks + 24,
                               static_cast<uint32_t>(l[3]) ^ bytes::LoadLittleEndian32(blocks + 16));
    bytes::StoreLittleEndian32(blocks + 28,
                               static_cast<uint32_t>(r[3]) ^ bytes::LoadLittleEndian32(blocks + 20));
    bytes::StoreLittleEndian32(blocks + 16,
                               static_cast<uint32_t>(l[2]) ^ bytes::LoadLittleEndian32(blocks + 8));
    bytes::StoreLittleEndian32(blocks + 20,
                               static_cast<uint32_t>(r[2]) ^ bytes::LoadLittleEndian32(blocks + 12));
    bytes::StoreLittleEndian32(blocks + 8, static_cast<uint32_t>(l[1]) ^ bytes::LoadLittleEndian32(blocks));
    bytes::StoreLittleEndian32(blocks + 12,
                               static_cast<uint32_t>(r[1]) ^ bytes::LoadLittleEndian32(blocks + 4));
    bytes::StoreLittleEndian32(blocks, static_cast<uint32_t>(l[0]) ^ chainL);
    bytes::StoreLittleEndian32(blocks + 4, static_cast<uint32_t>(r[0]) ^ chainR);
    chainL = nextL;
    chainR = nextR;
  }
  for (; count > 0; --count, blocks += 8) {
    uint32_t l = bytes::LoadLittleEndian32(blocks);
    uint32_t r = bytes::LoadLittleEndian32(blocks + 4);
    const uint32_t nextL = l;
    const uint32_t nextR = r;
    Decipher(t, l, r);
    bytes::StoreLittleEndian32(blocks, l ^ chainL);
    bytes::StoreLittleEndian32(blocks + 4, r ^ chainR);
    chainL = nextL;
    chainR = nextR;
  }
  bytes::StoreLittleEndian32(DVec, chainL);
  bytes::StoreLittleEndian32(DVec + 4, chainR);
}
