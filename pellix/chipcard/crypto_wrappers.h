#pragma once
// The chip library's cryptography over Crypto++: SHA-1, DES key parity, single
// DES in ECB mode, two-key triple DES in CBC mode and random bytes. Every
// failure inside a wrapper becomes CryptoLibException named after the wrapper.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Ostrel::Chipcard::Crypto {

class CryptoLibException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 20-byte SHA-1 digest of the input.
void sha1(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);

// Gives each of the 8 bytes odd parity by flipping its lowest bit when needed.
void setOddParityFor8Bytes(std::uint8_t* bytes);

// DES in ECB mode with an 8-byte key over whole blocks. The output is not
// resized: its first input.size() bytes are overwritten.
void encrypt_DES_ECB(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output);
void decrypt_DES_ECB(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output);

// Two-key triple DES (the key's first 16 bytes) in CBC mode with a zero
// initialisation vector and no padding; the output takes the input's length.
void encrypt_DES_EDE2_CBC(const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& input,
                          std::vector<std::uint8_t>& output);
void decrypt_DES3_EDE_CBC(const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& input,
                          std::vector<std::uint8_t>& output);

// n bytes from the operating system's non-blocking random source.
void rndBytes(std::size_t n, std::vector<std::uint8_t>& output);

}  // namespace Ostrel::Chipcard::Crypto
