#include "pellix/chipcard/crypto_wrappers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <bit>

#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard::Crypto {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;
using pellix_testing::ToHex;

// OpenSSL's two-key triple DES in CBC mode, zero IV, no padding: the oracle.
Bytes OpenSslDesEde2Cbc(const Bytes& key, const Bytes& input, bool encrypt) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const unsigned char iv[8] = {};
  EVP_CipherInit_ex(context, EVP_des_ede_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(context, 0);
  Bytes out(input.size() + 8);
  int length = 0;
  int tail = 0;
  EVP_CipherUpdate(context, out.data(), &length, input.data(), static_cast<int>(input.size()));
  EVP_CipherFinal_ex(context, out.data() + length, &tail);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(length + tail));
  return out;
}

template <typename Call>
void ExpectFailureNamed(const char* name, Call&& call) {
  try {
    call();
    ADD_FAILURE() << name << " did not fail";
  } catch (const CryptoLibException& e) {
    EXPECT_STREQ(e.what(), name);
  }
}

TEST(CryptoWrappers, Sha1GivesTheFips180Digests) {
  Bytes digest;
  sha1(Bytes{'a', 'b', 'c'}, digest);
  EXPECT_EQ(ToHex(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  sha1({}, digest);
  EXPECT_EQ(ToHex(digest), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(CryptoWrappers, OddParityFlipsTheLowestBitOfEvenBytes) {
  Bytes key = Hex("00 01 02 03 FE FF 7F 80");
  setOddParityFor8Bytes(key.data());
  EXPECT_EQ(ToHex(key), "01010202FEFE7F80");
  for (unsigned value = 0; value < 256; value += 8) {
    Bytes block(8);
    for (unsigned i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(value + i);
    setOddParityFor8Bytes(block.data());
    for (std::uint8_t b : block) EXPECT_EQ(std::popcount(static_cast<unsigned>(b)) % 2, 1);
  }
}

TEST(CryptoWrappers, DesEcbReproducesTheClassicVectorBothWays) {
  // FIPS 81 / the classic "Now is t" example with key 0123456789ABCDEF.
  const Bytes key = Hex("0123456789ABCDEF");
  Bytes out(8);
  encrypt_DES_ECB(key, Hex("4E6F772069732074"), out);
  EXPECT_EQ(ToHex(out), "3FA40E8A984D4815");
  Bytes back(8);
  decrypt_DES_ECB(key, out, back);
  EXPECT_EQ(ToHex(back), "4E6F772069732074");
}

TEST(CryptoWrappers, DesEcbWritesOnlyTheInputsLengthIntoTheOutput) {
  Bytes out = Hex("1111111111111111 2222222222222222");
  encrypt_DES_ECB(Hex("0123456789ABCDEF"), Hex("4E6F772069732074"), out);
  EXPECT_EQ(ToHex(out), "3FA40E8A984D48152222222222222222");
}

TEST(CryptoWrappers, TwoKeyTripleDesCbcMatchesOpenSsl) {
  const Bytes key = Hex("AB94FDECF2674FDFB9B391F85D7F76F2 0000000000000000");  // 16 used
  const Bytes plain = Hex("781723860C06C2264608F919887022120B795240CB7049B01C19B33E32804F0B");
  const Bytes firstSixteen(key.begin(), key.begin() + 16);
  Bytes cipher;
  encrypt_DES_EDE2_CBC(key, plain, cipher);
  EXPECT_EQ(ToHex(cipher), ToHex(OpenSslDesEde2Cbc(firstSixteen, plain, true)));
  Bytes back;
  decrypt_DES3_EDE_CBC(key, cipher, back);
  EXPECT_EQ(ToHex(back), ToHex(plain));
  // No chaining value survives a call.
  Bytes again;
  encrypt_DES_EDE2_CBC(key, plain, again);
  EXPECT_EQ(again, cipher);
}

TEST(CryptoWrappers, FailuresAreNamedAfterTheWrapper) {
  Bytes out(16);
  ExpectFailureNamed("encrypt_DES_ECB", [&] { encrypt_DES_ECB(Hex("01020304050607"), Bytes(8), out); });
  ExpectFailureNamed("decrypt_DES_ECB", [&] { decrypt_DES_ECB(Hex("0102030405060708"), Bytes(7), out); });
  Bytes shortOut(4);
  ExpectFailureNamed("encrypt_DES_ECB",
                     [&] { encrypt_DES_ECB(Hex("0102030405060708"), Bytes(8), shortOut); });
  ExpectFailureNamed("encrypt_DES_EDE2_CBC", [&] { encrypt_DES_EDE2_CBC(Bytes(15, 1), Bytes(8), out); });
  ExpectFailureNamed("decrypt_DES3_EDE_CBC", [&] { decrypt_DES3_EDE_CBC(Bytes(16, 1), Bytes(12), out); });
  ExpectFailureNamed("setOddParityFor8Bytes", [&] { setOddParityFor8Bytes(nullptr); });
}

TEST(CryptoWrappers, RandomBytesHaveTheAskedCount) {
  Bytes out = Hex("0102");
  rndBytes(0, out);
  EXPECT_TRUE(out.empty());
  Bytes first;
  Bytes second;
  rndBytes(16, first);
  rndBytes(16, second);
  EXPECT_EQ(first.size(), 16u);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace Ostrel::Chipcard::Crypto
