// MD5 (RFC 1321): one-shot and piecewise digests, and the bare block function.
#pragma once

#include <cstdint>

class Md5Hash {
 public:
  Md5Hash();
  ~Md5Hash();
  Md5Hash(const Md5Hash&) = delete;
  Md5Hash& operator=(const Md5Hash&) = delete;

  // Digest of one buffer; the result is this object's 16-byte buffer, valid
  // until the next Hash or Final.
  unsigned char* Hash(const unsigned char* data, unsigned int length);

  void Init();
  void Update(const unsigned char* data, unsigned int length);
  unsigned char* Final();

  // The MD5 block function on a caller's state; touches nothing of an object.
  static void Transform(uint32_t state[4], const unsigned char block[64]);

 private:
  friend struct Md5HashTestAccess;  // lets the tests see that Final wipes the context

  struct Context {
    uint32_t state[4];
    uint32_t count[2];  // bits fed so far, low word first
    unsigned char buffer[64];
  };

  unsigned char* md;
  Context* thisctx;
};
