#include "pellix/chipcard/crypto_wrappers.h"

#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include <bit>

namespace Ostrel::Chipcard::Crypto {
namespace {

// Runs body; any exception (Crypto++'s, an allocation failure, a refused
// argument) leaves as CryptoLibException carrying the wrapper's name.
template <typename Body>
void guarded(const char* name, Body&& body) {
  try {
    body();
  } catch (...) {
    throw CryptoLibException(name);
  }
}

void requireWholeBlocks(const std::vector<std::uint8_t>& input) {
  if (input.size() % 8 != 0) throw std::invalid_argument("not whole blocks");
}

template <typename Mode>
void runEcb(const char* name, const std::vector<std::uint8_t>& key,
            const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
  guarded(name, [&] {
    requireWholeBlocks(input);
    if (output.size() < input.size()) throw std::invalid_argument("output too short");
    Mode cipher(key.data(), key.size());
    if (!input.empty()) cipher.ProcessData(output.data(), input.data(), input.size());
  });
}

template <typename Mode>
void runCbc(const char* name, const std::vector<std::uint8_t>& key,
            const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
  guarded(name, [&] {
    requireWholeBlocks(input);
    if (key.size() < CryptoPP::DES_EDE2::DEFAULT_KEYLENGTH)
      throw std::invalid_argument("key too short");
    const std::uint8_t iv[CryptoPP::DES_EDE2::BLOCKSIZE] = {};
    Mode cipher(key.data(), CryptoPP::DES_EDE2::DEFAULT_KEYLENGTH, iv);
    CryptoPP::SecByteBlock result(input.size());
    if (!input.empty()) cipher.ProcessData(result.data(), input.data(), input.size());
    output.assign(result.begin(), result.end());
  });
}

}  // namespace

void sha1(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
  guarded("sha1", [&] {
    CryptoPP::SHA1 hash;
    CryptoPP::SecByteBlock digest(CryptoPP::SHA1::DIGESTSIZE);
    hash.CalculateDigest(digest.data(), input.data(), input.size());
    output.assign(digest.begin(), digest.end());
  });
}

void setOddParityFor8Bytes(std::uint8_t* bytes) {
  guarded("setOddParityFor8Bytes", [&] {
    if (bytes == nullptr) throw std::invalid_argument("no key");
    for (int i = 0; i < 8; ++i)
      if (std::popcount(static_cast<unsigned>(bytes[i])) % 2 == 0) bytes[i] ^= 0x01;
  });
}

void encrypt_DES_ECB(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output) {
  runEcb<CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption>("encrypt_DES_ECB", key, input, output);
}

void decrypt_DES_ECB(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output) {
  runEcb<CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption>("decrypt_DES_ECB", key, input, output);
}

void encrypt_DES_EDE2_CBC(const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& input,
                          std::vector<std::uint8_t>& output) {
  runCbc<CryptoPP::CBC_Mode<CryptoPP::DES_EDE2>::Encryption>("encrypt_DES_EDE2_CBC", key, input,
                                                             output);
}

void decrypt_DES3_EDE_CBC(const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& input,
                          std::vector<std::uint8_t>& output) {
  runCbc<CryptoPP::CBC_Mode<CryptoPP::DES_EDE2>::Decryption>("decrypt_DES3_EDE_CBC", key, input,
                                                             output);
}

void rndBytes(std::size_t n, std::vector<std::uint8_t>& output) {
  guarded("rndBytes", [&] {
    output.resize(n);
    if (n == 0) return;
    CryptoPP::NonblockingRng source;
    source.GenerateBlock(output.data(), n);
  });
}

}  // namespace Ostrel::Chipcard::Crypto
