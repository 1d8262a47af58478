#include "crypto/ripemd.h"

#include <bit>
#include <cstring>

#include "crypto/bytes.h"
#include "platform/assertion.h"
#include "platform/wipe.h"

namespace {

// One step of either line: a = rol(a + f(b, c, d) + x + k, s) + e, c = rol(c, 10).
// Each selection function is written so that only one or two operations wait
// for b, the word of the previous step.

// f1(b, c, d) = b ^ c ^ d
template <int S>
inline void F1(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, uint32_t x, uint32_t k) {
  a += x + k;
  a += b ^ (c ^ d);
  a = std::rotl(a, S) + e;
  c = std::rotl(c, 10);
}

// f2(b, c, d) = (b & c) | (~b & d)
template <int S>
inline void F2(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, uint32_t x, uint32_t k) {
  a += x + k;
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, S) + e;
  c = std::rotl(c, 10);
}

// f3(b, c, d) = (b | ~c) ^ d
template <int S>
inline void F3(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, uint32_t x, uint32_t k) {
  a += x + k;
  a += (b | ~c) ^ d;
  a = std::rotl(a, S) + e;
  c = std::rotl(c, 10);
}

// f4(b, c, d) = (b & d) | (c & ~d); the two terms share no bits, so | is +.
template <int S>
inline void F4(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, uint32_t x, uint32_t k) {
  a += x + k + (c & ~d);
  a += b & d;
  a = std::rotl(a, S) + e;
  c = std::rotl(c, 10);
}

// f5(b, c, d) = b ^ (c | ~d)
template <int S>
inline void F5(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, uint32_t x, uint32_t k) {
  a += x + k;
  a += b ^ (c | ~d);
  a = std::rotl(a, S) + e;
  c = std::rotl(c, 10);
}

// The words of a 64-byte message block read straight from its bytes, so that
// whole blocks of the input need no copy into a word array.
struct BlockBytes {
  const unsigned char* bytes;
  uint32_t operator[](int i) const { return bytes::LoadLittleEndian32(bytes + 4 * i); }
};

// The compression function, for a block given as words or as bytes; defined
// at the end of the file.
template <typename Words>
void CompressWords(uint32_t state[5], Words X);

}  // namespace

Ripemd160::Ripemd160() {
  md = platform::GuardedNew<unsigned char>(20);
  FATAL_ASSERT(md);
  MDbuffer = platform::GuardedNew<uint32_t>(5);
  FATAL_ASSERT(MDbuffer);
}

// Cleared before release: the key store's digests are password digests.
Ripemd160::~Ripemd160() {
  platform::Wipe(md, 20);
  platform::Wipe(MDbuffer, 5 * sizeof *MDbuffer);
  delete[] md;
  delete[] MDbuffer;
}

int Ripemd160::DigestLength() { return 20; }

unsigned char* Ripemd160::Hash(const unsigned char* data, int length) {
  InitState();
  const uint32_t total = static_cast<uint32_t>(length);
  uint32_t rest = total;
  for (; rest > 63; rest -= 64, data += 64) CompressWords(MDbuffer, BlockBytes{data});
  Finish(data, total << 3, total >> 29);

  // Through locals: a store through md could otherwise alias the members and
  // force them to be read again for every byte.
  unsigned char* digest = md;
  const uint32_t* state = MDbuffer;
  for (int i = 0; i < DigestLength() / 4; ++i) bytes::StoreLittleEndian32(digest + 4 * i, state[i]);
  return digest;
}

void Ripemd160::InitState() {
  MDbuffer[0] = 0x67452301;
  MDbuffer[1] = 0xEFCDAB89;
  MDbuffer[2] = 0x98BADCFE;
  MDbuffer[3] = 0x10325476;
  MDbuffer[4] = 0xC3D2E1F0;
}

void Ripemd160::Finish(const unsigned char* rest, uint32_t lengthLow, uint32_t lengthHigh) {
  const unsigned int count = (lengthLow >> 3) & 63;
  uint32_t block[16] = {};
  // Copied straight into the words and read as little-endian, which puts byte
  // i at bit 8 * (i mod 4) of word i / 4 on any host.
  if (count > 0) std::memcpy(block, rest, count);
  if constexpr (std::endian::native == std::endian::big)
    for (uint32_t& word : block)
      word = bytes::LoadLittleEndian32(reinterpret_cast<const unsigned char*>(&word));
  block[count / 4] |= uint32_t{0x80} << (8 * (count % 4));

  if (count >= 56) {
    Compress(MDbuffer, block);
    std::memset(block, 0, sizeof block);
  }
  block[14] = lengthLow;
  block[15] = lengthHigh;
  Compress(MDbuffer, block);
  // The bytes that held the message; a second block already cleared them.
  platform::Wipe(block, count);
}

void Ripemd160::Compress(uint32_t state[5], const uint32_t block[16]) { CompressWords(state, block); }

namespace {

// Both lines of the standard, each step of the left line beside the step of
// the right line with the same number.
template <typename Words>
void CompressWords(uint32_t state[5], Words X) {
  uint32_t al = state[0], bl = state[1], cl = state[2], dl = state[3], el = state[4];
  uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;

  // Round 1: left f1, K 0x00000000; right f5, K 0x50A28BE6.
  F1<11>(al, bl, cl, dl, el, X[0], 0x00000000);
  F5<8>(ar, br, cr, dr, er, X[5], 0x50A28BE6);
  F1<14>(el, al, bl, cl, dl, X[1], 0x00000000);
  F5<9>(er, ar, br, cr, dr, X[14], 0x50A28BE6);
  F1<15>(dl, el, al, bl, cl, X[2], 0x00000000);
  F5<9>(dr, er, ar, br, cr, X[7], 0x50A28BE6);
  F1<12>(cl, dl, el, al, bl, X[3], 0x00000000);
  F5<11>(cr, dr, er, ar, br, X[0], 0x50A28BE6);
  F1<5>(bl, cl, dl, el, al, X[4], 0x00000000);
  F5<13>(br, cr, dr, er, ar, X[9], 0x50A28BE6);
  F1<8>(al, bl, cl, dl, el, X[5], 0x00000000);
  F5<15>(ar, br, cr, dr, er, X[2], 0x50A28BE6);
  F1<7>(el, al, bl, cl, dl, X[6], 0x00000000);
  F5<15>(er, ar, br, cr, dr, X[11], 0x50A28BE6);
  F1<9>(dl, el, al, bl, cl, X[7], 0x00000000);
  F5<5>(dr, er, ar, br, cr, X[4], 0x50A28BE6);
  F1<11>(cl, dl, el, al, bl, X[8], 0x00000000);
  F5<7>(cr, dr, er, ar, br, X[13], 0x50A28BE6);
  F1<13>(bl, cl, dl, el, al, X[9], 0x00000000);
  F5<7>(br, cr, dr, er, ar, X[6], 0x50A28BE6);
  F1<14>(al, bl, cl, dl, el, X[10], 0x00000000);
  F5<8>(ar, br, cr, dr, er, X[15], 0x50A28BE6);
  F1<15>(el, al, bl, cl, dl, X[11], 0x00000000);
  F5<11>(er, ar, br, cr, dr, X[8], 0x50A28BE6);
  F1<6>(dl, el, al, bl, cl, X[12], 0x00000000);
  F5<14>(dr, er, ar, br, cr, X[1], 0x50A28BE6);
  F1<7>(cl, dl, el, al, bl, X[13], 0x00000000);
  F5<14>(cr, dr, er, ar, br, X[10], 0x50A28BE6);
  F1<9>(bl, cl, dl, el, al, X[14], 0x00000000);
  F5<12>(br, cr, dr, er, ar, X[3], 0x50A28BE6);
  F1<8>(al, bl, cl, dl, el, X[15], 0x00000000);
  F5<6>(ar, br, cr, dr, er, X[12], 0x50A28BE6);

  // Round 2: left f2, K 0x5A827999; right f4, K 0x5C4DD124.
  F2<7>(el, al, bl, cl, dl, X[7], 0x5A827999);
  F4<9>(er, ar, br, cr, dr, X[6], 0x5C4DD124);
  F2<6>(dl, el, al, bl, cl, X[4], 0x5A827999);
  F4<13>(dr, er, ar, br, cr, X[11], 0x5C4DD124);
  F2<8>(cl, dl, el, al, bl, X[13], 0x5A827999);
  F4<15>(cr, dr, er, ar, br, X[3], 0x5C4DD124);
  F2<13>(bl, cl, dl, el, al, X[1], 0x5A827999);
  F4<7>(br, cr, dr, er, ar, X[7], 0x5C4DD124);
  F2<11>(al, bl, cl, dl, el, X[10], 0x5A827999);
  F4<12>(ar, br, cr, dr, er, X[0], 0x5C4DD124);
  F2<9>(el, al, bl, cl, dl, X[6], 0x5A827999);
  F4<8>(er, ar, br, cr, dr, X[13], 0x5C4DD124);
  F2<7>(dl, el, al, bl, cl, X[15], 0x5A827999);
  F4<9>(dr, er, ar, br, cr, X[5], 0x5C4DD124);
  F2<15>(cl, dl, el, al, bl, X[3], 0x5A827999);
  F4<11>(cr, dr, er, ar, br, X[10], 0x5C4DD124);
  F2<7>(bl, cl, dl, el, al, X[12], 0x5A827999);
  F4<7>(br, cr, dr, er, ar, X[14], 0x5C4DD124);
  F2<12>(al, bl, cl, dl, el, X[0], 0x5A827999);
  F4<7>(ar, br, cr, dr, er, X[15], 0x5C4DD124);
  F2<15>(el, al, bl, cl, dl, X[9], 0x5A827999);
  F4<12>(er, ar, br, cr, dr, X[8], 0x5C4DD124);
  F2<9>(dl, el, al, bl, cl, X[5], 0x5A827999);
  F4<7>(dr, er, ar, br, cr, X[12], 0x5C4DD124);
  F2<11>(cl, dl, el, al, bl, X[2], 0x5A827999);
  F4<6>(cr, dr, er, ar, br, X[4], 0x5C4DD124);
  F2<7>(bl, cl, dl, el, al, X[14], 0x5A827999);
  F4<15>(br, cr, dr, er, ar, X[9], 0x5C4DD124);
  F2<13>(al, bl, cl, dl, el, X[11], 0x5A827999);
  F4<13>(ar, br, cr, dr, er, X[1], 0x5C4DD124);
  F2<12>(el, al, bl, cl, dl, X[8], 0x5A827999);
  F4<11>(er, ar, br, cr, dr, X[2], 0x5C4DD124);

  // Round 3: left f3, K 0x6ED9EBA1; right f3, K 0x6D703EF3.
  F3<11>(dl, el, al, bl, cl, X[3], 0x6ED9EBA1);
  F3<9>(dr, er, ar, br, cr, X[15], 0x6D703EF3);
  F3<13>(cl, dl, el, al, bl, X[10], 0x6ED9EBA1);
  F3<7>(cr, dr, er, ar, br, X[5], 0x6D703EF3);
  F3<6>(bl, cl, dl, el, al, X[14], 0x6ED9EBA1);
  F3<15>(br, cr, dr, er, ar, X[1], 0x6D703EF3);
  F3<7>(al, bl, cl, dl, el, X[4], 0x6ED9EBA1);
  F3<11>(ar, br, cr, dr, er, X[3], 0x6D703EF3);
  F3<14>(el, al, bl, cl, dl, X[9], 0x6ED9EBA1);
  F3<8>(er, ar, br, cr, dr, X[7], 0x6D703EF3);
  F3<9>(dl, el, al, bl, cl, X[15], 0x6ED9EBA1);
  F3<6>(dr, er, ar, br, cr, X[14], 0x6D703EF3);
  F3<13>(cl, dl, el, al, bl, X[8], 0x6ED9EBA1);
  F3<6>(cr, dr, er, ar, br, X[6], 0x6D703EF3);
  F3<15>(bl, cl, dl, el, al, X[1], 0x6ED9EBA1);
  F3<14>(br, cr, dr, er, ar, X[9], 0x6D703EF3);
  F3<14>(al, bl, cl, dl, el, X[2], 0x6ED9EBA1);
  F3<12>(ar, br, cr, dr, er, X[11], 0x6D703EF3);
  F3<8>(el, al, bl, cl, dl, X[7], 0x6ED9EBA1);
  F3<13>(er, ar, br, cr, dr, X[8], 0x6D703EF3);
  F3<13>(dl, el, al, bl, cl, X[0], 0x6ED9EBA1);
  F3<5>(dr, er, ar, br, cr, X[12], 0x6D703EF3);
  F3<6>(cl, dl, el, al, bl, X[6], 0x6ED9EBA1);
  F3<14>(cr, dr, er, ar, br, X[2], 0x6D703EF3);
  F3<5>(bl, cl, dl, el, al, X[13], 0x6ED9EBA1);
  F3<13>(br, cr, dr, er, ar, X[10], 0x6D703EF3);
  F3<12>(al, bl, cl, dl, el, X[11], 0x6ED9EBA1);
  F3<13>(ar, br, cr, dr, er, X[0], 0x6D703EF3);
  F3<7>(el, al, bl, cl, dl, X[5], 0x6ED9EBA1);
  F3<7>(er, ar, br, cr, dr, X[4], 0x6D703EF3);
  F3<5>(dl, el, al, bl, cl, X[12], 0x6ED9EBA1);
  F3<5>(dr, er, ar, br, cr, X[13], 0x6D703EF3);

  // Round 4: left f4, K 0x8F1BBCDC; right f2, K 0x7A6D76E9.
  F4<11>(cl, dl, el, al, bl, X[1], 0x8F1BBCDC);
  F2<15>(cr, dr, er, ar, br, X[8], 0x7A6D76E9);
  F4<12>(bl, cl, dl, el, al, X[9], 0x8F1BBCDC);
  F2<5>(br, cr, dr, er, ar, X[6], 0x7A6D76E9);
  F4<14>(al, bl, cl, dl, el, X[11], 0x8F1BBCDC);
  F2<8>(ar, br, cr, dr, er, X[4], 0x7A6D76E9);
  F4<15>(el, al, bl, cl, dl, X[10], 0x8F1BBCDC);
  F2<11>(er, ar, br, cr, dr, X[1], 0x7A6D76E9);
  F4<14>(dl, el, al, bl, cl, X[0], 0x8F1BBCDC);
  F2<14>(dr, er, ar, br, cr, X[3], 0x7A6D76E9);
  F4<15>(cl, dl, el, al, bl, X[8], 0x8F1BBCDC);
  F2<14>(cr, dr, er, ar, br, X[11], 0x7A6D76E9);
  F4<9>(bl, cl, dl, el, al, X[12], 0x8F1BBCDC);
  F2<6>(br, cr, dr, er, ar, X[15], 0x7A6D76E9);
  F4<8>(al, bl, cl, dl, el, X[4], 0x8F1BBCDC);
  F2<14>(ar, br, cr, dr, er, X[0], 0x7A6D76E9);
  F4<9>(el, al, bl, cl, dl, X[13], 0x8F1BBCDC);
  F2<6>(er, ar, br, cr, dr, X[5], 0x7A6D76E9);
  F4<14>(dl, el, al, bl, cl, X[3], 0x8F1BBCDC);
  F2<9>(dr, er, ar, br, cr, X[12], 0x7A6D76E9);
  F4<5>(cl, dl, el, al, bl, X[7], 0x8F1BBCDC);
  F2<12>(cr, dr, er, ar, br, X[2], 0x7A6D76E9);
  F4<6>(bl, cl, dl, el, al, X[15], 0x8F1BBCDC);
  F2<9>(br, cr, dr, er, ar, X[13], 0x7A6D76E9);
  F4<8>(al, bl, cl, dl, el, X[14], 0x8F1BBCDC);
  F2<12>(ar, br, cr, dr, er, X[9], 0x7A6D76E9);
  F4<6>(el, al, bl, cl, dl, X[5], 0x8F1BBCDC);
  F2<5>(er, ar, br, cr, dr, X[7], 0x7A6D76E9);
  F4<5>(dl, el, al, bl, cl, X[6], 0x8F1BBCDC);
  F2<15>(dr, er, ar, br, cr, X[10], 0x7A6D76E9);
  F4<12>(cl, dl, el, al, bl, X[2], 0x8F1BBCDC);
  F2<8>(cr, dr, er, ar, br, X[14], 0x7A6D76E9);

  // Round 5: left f5, K 0xA953FD4E; right f1, K 0x00000000.
  F5<9>(bl, cl, dl, el, al, X[4], 0xA953FD4E);
  F1<8>(br, cr, dr, er, ar, X[12], 0x00000000);
  F5<15>(al, bl, cl, dl, el, X[0], 0xA953FD4E);
  F1<5>(ar, br, cr, dr, er, X[15], 0x00000000);
  F5<5>(el, al, bl, cl, dl, X[5], 0xA953FD4E);
  F1<12>(er, ar, br, cr, dr, X[10], 0x00000000);
  F5<11>(dl, el, al, bl, cl, X[9], 0xA953FD4E);
  F1<9>(dr, er, ar, br, cr, X[4], 0x00000000);
  F5<6>(cl, dl, el, al, bl, X[7], 0xA953FD4E);
  F1<12>(cr, dr, er, ar, br, X[1], 0x00000000);
  F5<8>(bl, cl, dl, el, al, X[12], 0xA953FD4E);
  F1<5>(br, cr, dr, er, ar, X[5], 0x00000000);
  F5<13>(al, bl, cl, dl, el, X[2], 0xA953FD4E);
  F1<14>(ar, br, cr, dr, er, X[8], 0x00000000);
  F5<12>(el, al, bl, cl, dl, X[10], 0xA953FD4E);
  F1<6>(er, ar, br, cr, dr, X[7], 0x00000000);
  F5<5>(dl, el, al, bl, cl, X[14], 0xA953FD4E);
  F1<8>(dr, er, ar, br, cr, X[6], 0x00000000);
  F5<12>(cl, dl, el, al, bl, X[1], 0xA953FD4E);
  F1<13>(cr, dr, er, ar, br, X[2], 0x00000000);
  F5<13>(bl, cl, dl, el, al, X[3], 0xA953FD4E);
  F1<6>(br, cr, dr, er, ar, X[13], 0x00000000);
  F5<14>(al, bl, cl, dl, el, X[8], 0xA953FD4E);
  F1<5>(ar, br, cr, dr, er, X[14], 0x00000000);
  F5<11>(el, al, bl, cl, dl, X[11], 0xA953FD4E);
  F1<15>(er, ar, br, cr, dr, X[0], 0x00000000);
  F5<8>(dl, el, al, bl, cl, X[6], 0xA953FD4E);
  F1<13>(dr, er, ar, br, cr, X[3], 0x00000000);
  F5<5>(cl, dl, el, al, bl, X[15], 0xA953FD4E);
  F1<11>(cr, dr, er, ar, br, X[9], 0x00000000);
  F5<6>(bl, cl, dl, el, al, X[13], 0xA953FD4E);
  F1<11>(br, cr, dr, er, ar, X[11], 0x00000000);

  // Combine both lines with the chaining words, rotated by one position.
  const uint32_t t = state[1] + cl + dr;
  state[1] = state[2] + dl + er;
  state[2] = state[3] + el + ar;
  state[3] = state[4] + al + br;
  state[4] = state[0] + bl + cr;
  state[0] = t;
}

}  // namespace
