#include "crypto/md5.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "crypto/bytes.h"
#include "platform/assertion.h"
#include "platform/wipe.h"

namespace {

// The steps are arranged so that only the last two or three operations wait
// for b, the word of the previous step; x + k and the terms in c and d are
// ready earlier.

// F(b, c, d) = d ^ (b & (c ^ d))
template <int S>
inline void Step1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a += x + k;
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, S) + b;
}

// G(b, c, d) = (b & d) | (c & ~d); the two terms share no bits, so | is +.
template <int S>
inline void Step2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a += x + k + (c & ~d);
  a += b & d;
  a = std::rotl(a, S) + b;
}

// H(b, c, d) = b ^ c ^ d
template <int S>
inline void Step3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a += x + k;
  a += b ^ (c ^ d);
  a = std::rotl(a, S) + b;
}

// I(b, c, d) = c ^ (b | ~d)
template <int S>
inline void Step4(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a += x + k;
  a += c ^ (b | ~d);
  a = std::rotl(a, S) + b;
}

// The 64 steps of RFC 1321, section 3.4, on one block.
inline void Rounds(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, const unsigned char* block) {
  uint32_t a = A, b = B, c = C, d = D;
  const unsigned char* x = block;

  Step1<7>(a, b, c, d, bytes::LoadLittleEndian32(x + 0), 0xD76AA478);
  Step1<12>(d, a, b, c, bytes::LoadLittleEndian32(x + 4), 0xE8C7B756);
  Step1<17>(c, d, a, b, bytes::LoadLittleEndian32(x + 8), 0x242070DB);
  Step1<22>(b, c, d, a, bytes::LoadLittleEndian32(x + 12), 0xC1BDCEEE);
  Step1<7>(a, b, c, d, bytes::LoadLittleEndian32(x + 16), 0xF57C0FAF);
  Step1<12>(d, a, b, c, bytes::LoadLittleEndian32(x + 20), 0x4787C62A);
  Step1<17>(c, d, a, b, bytes::LoadLittleEndian32(x + 24), 0xA8304613);
  Step1<22>(b, c, d, a, bytes::LoadLittleEndian32(x + 28), 0xFD469501);
  Step1<7>(a, b, c, d, bytes::LoadLittleEndian32(x + 32), 0x698098D8);
  Step1<12>(d, a, b, c, bytes::LoadLittleEndian32(x + 36), 0x8B44F7AF);
  Step1<17>(c, d, a, b, bytes::LoadLittleEndian32(x + 40), 0xFFFF5BB1);
  Step1<22>(b, c, d, a, bytes::LoadLittleEndian32(x + 44), 0x895CD7BE);
  Step1<7>(a, b, c, d, bytes::LoadLittleEndian32(x + 48), 0x6B901122);
  Step1<12>(d, a, b, c, bytes::LoadLittleEndian32(x + 52), 0xFD987193);
  Step1<17>(c, d, a, b, bytes::LoadLittleEndian32(x + 56), 0xA679438E);
  Step1<22>(b, c, d, a, bytes::LoadLittleEndian32(x + 60), 0x49B40821);

  Step2<5>(a, b, c, d, bytes::LoadLittleEndian32(x + 4), 0xF61E2562);
  Step2<9>(d, a, b, c, bytes::LoadLittleEndian32(x + 24), 0xC040B340);
  Step2<14>(c, d, a, b, bytes::LoadLittleEndian32(x + 44), 0x265E5A51);
  Step2<20>(b, c, d, a, bytes::LoadLittleEndian32(x + 0), 0xE9B6C7AA);
  Step2<5>(a, b, c, d, bytes::LoadLittleEndian32(x + 20), 0xD62F105D);
  Step2<9>(d, a, b, c, bytes::LoadLittleEndian32(x + 40), 0x02441453);
  Step2<14>(c, d, a, b, bytes::LoadLittleEndian32(x + 60), 0xD8A1E681);
  Step2<20>(b, c, d, a, bytes::LoadLittleEndian32(x + 16), 0xE7D3FBC8);
  Step2<5>(a, b, c, d, bytes::LoadLittleEndian32(x + 36), 0x21E1CDE6);
  Step2<9>(d, a, b, c, bytes::LoadLittleEndian32(x + 56), 0xC33707D6);
  Step2<14>(c, d, a, b, bytes::LoadLittleEndian32(x + 12), 0xF4D50D87);
  Step2<20>(b, c, d, a, bytes::LoadLittleEndian32(x + 32), 0x455A14ED);
  Step2<5>(a, b, c, d, bytes::LoadLittleEndian32(x + 52), 0xA9E3E905);
  Step2<9>(d, a, b, c, bytes::LoadLittleEndian32(x + 8), 0xFCEFA3F8);
  Step2<14>(c, d, a, b, bytes::LoadLittleEndian32(x + 28), 0x676F02D9);
  Step2<20>(b, c, d, a, bytes::LoadLittleEndian32(x + 48), 0x8D2A4C8A);

  Step3<4>(a, b, c, d, bytes::LoadLittleEndian32(x + 20), 0xFFFA3942);
  Step3<11>(d, a, b, c, bytes::LoadLittleEndian32(x + 32), 0x8771F681);
  Step3<16>(c, d, a, b, bytes::LoadLittleEndian32(x + 44), 0x6D9D6122);
  Step3<23>(b, c, d, a, bytes::LoadLittleEndian32(x + 56), 0xFDE5380C);
  Step3<4>(a, b, c, d, bytes::LoadLittleEndian32(x + 4), 0xA4BEEA44);
  Step3<11>(d, a, b, c, bytes::LoadLittleEndian32(x + 16), 0x4BDECFA9);
  Step3<16>(c, d, a, b, bytes::LoadLittleEndian32(x + 28), 0xF6BB4B60);
  Step3<23>(b, c, d, a, bytes::LoadLittleEndian32(x + 40), 0xBEBFBC70);
  Step3<4>(a, b, c, d, bytes::LoadLittleEndian32(x + 52), 0x289B7EC6);
  Step3<11>(d, a, b, c, bytes::LoadLittleEndian32(x + 0), 0xEAA127FA);
  Step3<16>(c, d, a, b, bytes::LoadLittleEndian32(x + 12), 0xD4EF3085);
  Step3<23>(b, c, d, a, bytes::LoadLittleEndian32(x + 24), 0x04881D05);
  Step3<4>(a, b, c, d, bytes::LoadLittleEndian32(x + 36), 0xD9D4D039);
  Step3<11>(d, a, b, c, bytes::LoadLittleEndian32(x + 48), 0xE6DB99E5);
  Step3<16>(c, d, a, b, bytes::LoadLittleEndian32(x + 60), 0x1FA27CF8);
  Step3<23>(b, c, d, a, bytes::LoadLittleEndian32(x + 8), 0xC4AC5665);

  Step4<6>(a, b, c, d, bytes::LoadLittleEndian32(x + 0), 0xF4292244);
  Step4<10>(d, a, b, c, bytes::LoadLittleEndian32(x + 28), 0x432AFF97);
  Step4<15>(c, d, a, b, bytes::LoadLittleEndian32(x + 56), 0xAB9423A7);
  Step4<21>(b, c, d, a, bytes::LoadLittleEndian32(x + 20), 0xFC93A039);
  Step4<6>(a, b, c, d, bytes::LoadLittleEndian32(x + 48), 0x655B59C3);
  Step4<10>(d, a, b, c, bytes::LoadLittleEndian32(x + 12), 0x8F0CCC92);
  Step4<15>(c, d, a, b, bytes::LoadLittleEndian32(x + 40), 0xFFEFF47D);
  Step4<21>(b, c, d, a, bytes::LoadLittleEndian32(x + 4), 0x85845DD1);
  Step4<6>(a, b, c, d, bytes::LoadLittleEndian32(x + 32), 0x6FA87E4F);
  Step4<10>(d, a, b, c, bytes::LoadLittleEndian32(x + 60), 0xFE2CE6E0);
  Step4<15>(c, d, a, b, bytes::LoadLittleEndian32(x + 24), 0xA3014314);
  Step4<21>(b, c, d, a, bytes::LoadLittleEndian32(x + 52), 0x4E0811A1);
  Step4<6>(a, b, c, d, bytes::LoadLittleEndian32(x + 16), 0xF7537E82);
  Step4<10>(d, a, b, c, bytes::LoadLittleEndian32(x + 44), 0xBD3AF235);
  Step4<15>(c, d, a, b, bytes::LoadLittleEndian32(x + 8), 0x2AD7D2BB);
  Step4<21>(b, c, d, a, bytes::LoadLittleEndian32(x + 36), 0xEB86D391);

  A += a;
  B += b;
  C += c;
  D += d;
}

// Whole blocks straight from the caller's data, the state kept in registers
// from one block to the next.
void TransformBlocks(uint32_t state[4], const unsigned char* data, std::size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, data += 64) Rounds(a, b, c, d, data);
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

Md5Hash::Md5Hash() {
  thisctx = platform::GuardedNew<Context>(1);
  FATAL_ASSERT(thisctx);
  md = platform::GuardedNew<unsigned char>(16);
  FATAL_ASSERT(md);
}

// Cleared before release: a digest may be left unfinished with message
// bytes in the context, and the digest itself may be a secret's.
Md5Hash::~Md5Hash() {
  platform::Wipe(thisctx, sizeof(Context));
  platform::Wipe(md, 16);
  delete[] thisctx;
  delete[] md;
}

unsigned char* Md5Hash::Hash(const unsigned char* data, unsigned int length) {
  Init();
  Update(data, length);
  return Final();
}

void Md5Hash::Init() {
  thisctx->state[0] = 0x67452301;
  thisctx->state[1] = 0xEFCDAB89;
  thisctx->state[2] = 0x98BADCFE;
  thisctx->state[3] = 0x10325476;
  thisctx->count[0] = 0;
  thisctx->count[1] = 0;
}

void Md5Hash::Update(const unsigned char* data, unsigned int length) {
  if (length == 0) return;
  Context& ctx = *thisctx;
  const uint32_t before = ctx.count[0];
  ctx.count[0] += length << 3;
  if (ctx.count[0] < before) ++ctx.count[1];
  ctx.count[1] += length >> 29;

  const unsigned int used = (before >> 3) & 63;
  if (used > 0) {
    const unsigned int space = 64 - used;
    if (length < space) {
      std::memcpy(ctx.buffer + used, data, length);
      return;
    }
    std::memcpy(ctx.buffer + used, data, space);
    TransformBlocks(ctx.state, ctx.buffer, 1);
    data += space;
    length -= space;
  }
  TransformBlocks(ctx.state, data, length / 64);
  data += length & ~63u;
  length &= 63;
  if (length > 0) std::memcpy(ctx.buffer, data, length);
}

unsigned char* Md5Hash::Final() {
  Context& ctx = *thisctx;
  unsigned int used = (ctx.count[0] >> 3) & 63;
  ctx.buffer[used++] = 0x80;
  const unsigned int free = 64 - used;
  if (free < 8) {
    std::memset(ctx.buffer + used, 0, free);
    TransformBlocks(ctx.state, ctx.buffer, 1);
    std::memset(ctx.buffer, 0, 56);
  } else {
    std::memset(ctx.buffer + used, 0, free - 8);
  }
  bytes::StoreLittleEndian32(ctx.buffer + 56, ctx.count[0]);
  bytes::StoreLittleEndian32(ctx.buffer + 60, ctx.count[1]);
  TransformBlocks(ctx.state, ctx.buffer, 1);

  for (int i = 0; i < 4; ++i) bytes::StoreLittleEndian32(md + 4 * i, ctx.state[i]);
  platform::Wipe(thisctx, sizeof(Context));
  return md;
}

void Md5Hash::Transform(uint32_t state[4], const unsigned char block[64]) {
  TransformBlocks(state, block, 1);
}
