// Block ciphers with the system's chaining: whole blocks chained as in CBC, a
// final partial block in cipher-feedback fashion, ciphertext as long as the
// plaintext. Blowfish is the one concrete cipher.
#pragma once

#include <cstdint>

class BlockCipher {
 public:
  BlockCipher();
  virtual ~BlockCipher();
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;

  // One block in place; left is the block's first half, right its second.
  virtual void EncryptBlock(unsigned char* left, unsigned char* right) = 0;
  virtual void DecryptBlock(unsigned char* left, unsigned char* right) = 0;
  virtual int SetKey(const unsigned char* key, unsigned short length) = 0;
  virtual int MaxKeyLength() = 0;
  virtual int BlockSize() = 0;
  virtual int Tag();
  virtual const char* AlgorithmName() = 0;

  void Encrypt(unsigned char* buffer, int length);
  void Decrypt(unsigned char* buffer, int length);
  void EncryptBlocks(unsigned char* buffer, int length);
  void DecryptBlocks(unsigned char* buffer, int length);
  void SetEVec(const unsigned char* bytes, int length);
  void SetDVec(const unsigned char* bytes, int length);
  void ResetEVec();
  void ResetDVec();
  void XorBlock(unsigned char* target, const unsigned char* source);

 protected:
  void AllocateVectors();

  // The whole-block part of Encrypt and Decrypt: `count` blocks chained
  // through EVec (DVec). A cipher may override them with a faster form that
  // gives exactly the same bytes; the defaults go block by block.
  virtual void EncryptChained(unsigned char* blocks, int count);
  virtual void DecryptChained(unsigned char* blocks, int count);

  unsigned char* EVec;
  unsigned char* DVec;
  uint16_t KeySet;
  int32_t BlockLen;
};

class BlowfishCipher : public BlockCipher {
 public:
  BlowfishCipher();
  ~BlowfishCipher() override;

  void EncryptBlock(unsigned char* left, unsigned char* right) override;
  void DecryptBlock(unsigned char* left, unsigned char* right) override;
  int SetKey(const unsigned char* key, unsigned short length) override;
  int MaxKeyLength() override;
  int BlockSize() override;
  int Tag() override;
  const char* AlgorithmName() override;

 protected:
  void EncryptChained(unsigned char* blocks, int count) override;
  void DecryptChained(unsigned char* blocks, int count) override;

  uint32_t P[18];
  uint32_t S[4][256];
};
