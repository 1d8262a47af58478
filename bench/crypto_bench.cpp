// Speed of the system's primitives against OpenSSL's libcrypto and libgcrypt.
// Every figure runs interleaved with the others, repeated, and the table at
// the end divides our median throughput by the better library's.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <openssl/blowfish.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "crypto/block.h"
#include "crypto/md5.h"
#include "crypto/ripemd.h"

namespace {

constexpr size_t kHashInput = 1 << 20;
constexpr size_t kCipherInput = 64 << 10;
constexpr int kDigestRounds = 20;

const char* const kImplementations[] = {"keskade", "openssl", "gcrypt"};

std::vector<unsigned char> PatternBytes(size_t length) {
  std::vector<unsigned char> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  return bytes;
}

const std::vector<unsigned char> kKey = PatternBytes(20);

void CountBytes(benchmark::State& state, size_t perIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

// ---- MD5 over 1 MiB

void Md5Keskade(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  Md5Hash md5;
  for (auto _ : state) benchmark::DoNotOptimize(md5.Hash(input.data(), kHashInput));
  CountBytes(state, kHashInput);
}

void Md5Openssl(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) benchmark::DoNotOptimize(MD5(input.data(), kHashInput, digest));
  CountBytes(state, kHashInput);
}

void Md5Gcrypt(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  unsigned char digest[16];
  for (auto _ : state) {
    gcry_md_hash_buffer(GCRY_MD_MD5, digest, input.data(), kHashInput);
    benchmark::DoNotOptimize(digest);
  }
  CountBytes(state, kHashInput);
}

// ---- RIPEMD-160 over 1 MiB

void RipemdKeskade(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  Ripemd160 ripemd;
  for (auto _ : state) benchmark::DoNotOptimize(ripemd.Hash(input.data(), static_cast<int>(kHashInput)));
  CountBytes(state, kHashInput);
}

void RipemdOpenssl(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  unsigned char digest[RIPEMD160_DIGEST_LENGTH];
  for (auto _ : state) benchmark::DoNotOptimize(RIPEMD160(input.data(), kHashInput, digest));
  CountBytes(state, kHashInput);
}

void RipemdGcrypt(benchmark::State& state) {
  std::vector<unsigned char> input = PatternBytes(kHashInput);
  unsigned char digest[20];
  for (auto _ : state) {
    gcry_md_hash_buffer(GCRY_MD_RMD160, digest, input.data(), kHashInput);
    benchmark::DoNotOptimize(digest);
  }
  CountBytes(state, kHashInput);
}

// ---- the password digest: 20 chained RIPEMD-160 digests of 20 bytes

void DigestChainKeskade(benchmark::State& state) {
  Ripemd160 ripemd;
  unsigned char value[20];
  std::memcpy(value, kKey.data(), sizeof value);
  for (auto _ : state) {
    for (int round = 0; round < kDigestRounds; ++round) std::memcpy(value, ripemd.Hash(value, 20), 20);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void DigestChainOpenssl(benchmark::State& state) {
  unsigned char value[20];
  std::memcpy(value, kKey.data(), sizeof value);
  for (auto _ : state) {
    for (int round = 0; round < kDigestRounds; ++round) RIPEMD160(value, 20, value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void DigestChainGcrypt(benchmark::State& state) {
  unsigned char value[20];
  std::memcpy(value, kKey.data(), sizeof value);
  for (auto _ : state) {
    for (int round = 0; round < kDigestRounds; ++round) gcry_md_hash_buffer(GCRY_MD_RMD160, value, value, 20);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- Blowfish: 64 KiB chained, and the key schedule

struct GcryptBlowfish {
  gcry_cipher_hd_t handle = nullptr;
  GcryptBlowfish() {
    gcry_cipher_open(&handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, 0);
    gcry_cipher_setkey(handle, kKey.data(), kKey.size());
    unsigned char iv[8] = {};
    gcry_cipher_setiv(handle, iv, sizeof iv);
  }
  ~GcryptBlowfish() { gcry_cipher_close(handle); }
};

template <bool Encrypting>
void BlowfishKeskade(benchmark::State& state) {
  std::vector<unsigned char> buffer = PatternBytes(kCipherInput);
  BlowfishCipher cipher;
  cipher.SetKey(kKey.data(), static_cast<unsigned short>(kKey.size()));
  for (auto _ : state) {
    if (Encrypting)
      cipher.Encrypt(buffer.data(), static_cast<int>(kCipherInput));
    else
      cipher.Decrypt(buffer.data(), static_cast<int>(kCipherInput));
    benchmark::ClobberMemory();
  }
  CountBytes(state, kCipherInput);
}

template <bool Encrypting>
void BlowfishOpenssl(benchmark::State& state) {
  std::vector<unsigned char> buffer = PatternBytes(kCipherInput);
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(kKey.size()), kKey.data());
  unsigned char iv[8] = {};
  for (auto _ : state) {
    BF_cbc_encrypt(buffer.data(), buffer.data(), static_cast<long>(kCipherInput), &key, iv,
                   Encrypting ? BF_ENCRYPT : BF_DECRYPT);
    benchmark::ClobberMemory();
  }
  CountBytes(state, kCipherInput);
}

template <bool Encrypting>
void BlowfishGcrypt(benchmark::State& state) {
  std::vector<unsigned char> buffer = PatternBytes(kCipherInput);
  GcryptBlowfish cipher;
  for (auto _ : state) {
    if (Encrypting)
      gcry_cipher_encrypt(cipher.handle, buffer.data(), kCipherInput, nullptr, 0);
    else
      gcry_cipher_decrypt(cipher.handle, buffer.data(), kCipherInput, nullptr, 0);
    benchmark::ClobberMemory();
  }
  CountBytes(state, kCipherInput);
}

void SetKeyKeskade(benchmark::State& state) {
  BlowfishCipher cipher;
  for (auto _ : state) benchmark::DoNotOptimize(cipher.SetKey(kKey.data(), 20));
  state.SetItemsProcessed(state.iterations());
}

void SetKeyOpenssl(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, 20, kKey.data());
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
}

void SetKeyGcrypt(benchmark::State& state) {
  GcryptBlowfish cipher;
  for (auto _ : state) benchmark::DoNotOptimize(gcry_cipher_setkey(cipher.handle, kKey.data(), 20));
  state.SetItemsProcessed(state.iterations());
}

struct Figure {
  const char* name;
  benchmark::internal::Function* implementations[3];  // in the order of kImplementations
};

const Figure kFigures[] = {
    {"MD5, 1 MiB", {Md5Keskade, Md5Openssl, Md5Gcrypt}},
    {"RIPEMD-160, 1 MiB", {RipemdKeskade, RipemdOpenssl, RipemdGcrypt}},
    {"Blowfish Encrypt, 64 KiB", {BlowfishKeskade<true>, BlowfishOpenssl<true>, BlowfishGcrypt<true>}},
    {"Blowfish Decrypt, 64 KiB", {BlowfishKeskade<false>, BlowfishOpenssl<false>, BlowfishGcrypt<false>}},
    {"Blowfish SetKey, 20 bytes", {SetKeyKeskade, SetKeyOpenssl, SetKeyGcrypt}},
    {"password digest, 20 x RIPEMD-160", {DigestChainKeskade, DigestChainOpenssl, DigestChainGcrypt}},
};

// The table: our median time against the better library's, for each figure.
void PrintTable(const MedianReporter& reporter) {
  std::printf("\n%-34s %12s %12s %12s %8s\n", "figure (median time per run)", "keskade", "openssl", "gcrypt",
              "ratio");
  for (const Figure& figure : kFigures) {
    double seconds[3];
    bool measured = true;
    for (int i = 0; i < 3; ++i)
      measured = measured &&
                 reporter.MedianSeconds(std::string(figure.name) + "/" + kImplementations[i], seconds[i]);
    if (!measured) continue;  // filtered out or failed
    // Same work in each, so the throughput ratio is the inverse time ratio.
    double ratio = std::min(seconds[1], seconds[2]) / seconds[0];
    std::printf("%-34s %10.2fus %10.2fus %10.2fus %8.3f\n", figure.name, seconds[0] * 1e6, seconds[1] * 1e6,
                seconds[2] * 1e6, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);

  for (const Figure& figure : kFigures)
    for (int i = 0; i < 3; ++i)
      benchmark::RegisterBenchmark((std::string(figure.name) + "/" + kImplementations[i]).c_str(),
                                   figure.implementations[i]);

  MedianReporter reporter;
  if (!RunInterleaved(argc, argv, reporter)) return 1;
  PrintTable(reporter);
  benchmark::Shutdown();
  return 0;
}
