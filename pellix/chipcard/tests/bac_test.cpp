// Basic Access Control and secure messaging against the worked example of
// ICAO Doc 9303 Part 11, Appendix D (MRZ document number L898902C<, birth
// 690806, expiry 940623), and the protocol's failure paths.

#include "pellix/chipcard/bac.h"

#include <gtest/gtest.h>

#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {

struct BACInspector {
  static const BAC::Bytes& ksEnc(const BAC& bac) { return bac.KSenc_; }
  static const BAC::Bytes& ksMac(const BAC& bac) { return bac.KSmac_; }
  static const BAC::Bytes& ssc(const BAC& bac) { return bac.SSC_; }
};

namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;
using pellix_testing::ToHex;

// The example's zone in the 44-character layout: the second line carries
// L898902C<3, 6908061 and 9406236 at indices 44, 57 and 65.
const std::string kExampleMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<14";

// Appendix D.2 and D.3.
const Bytes kRndIcc = Hex("4608F91988702212");
const Bytes kRndIfd = Hex("781723860C06C226");
const Bytes kKIfd = Hex("0B795240CB7049B01C19B33E32804F0B");
const Bytes kExternalAuthenticateData = Hex(
    "72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2"  // E.IFD
    "5F1448EEA8AD90A7");                                                 // M.IFD
const Bytes kChipAnswer = Hex(
    "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F"  // E.ICC
    "2F2D235D074D7449");                                                 // M.ICC

// The example's random values in the order the protocol draws them.
BAC::RandomSource ExampleRandom() {
  auto draws = std::make_shared<int>(0);
  return [draws](std::size_t n, Bytes& out) { out = (*draws)++ == 0 ? kRndIfd : kKIfd; out.resize(n); };
}

// The example's chip: the challenge, then the authentication answer for the
// example's command (anything else is refused with 69 88).
Bytes ExampleChip(const Bytes& command) {
  if (ToHex(command) == "0084000008") return pellix_testing::Concat({kRndIcc, Hex("9000")});
  if (ToHex(command) == "0082000028" + ToHex(kExternalAuthenticateData) + "28")
    return pellix_testing::Concat({kChipAnswer, Hex("9000")});
  return Hex("6988");
}

class ProgressLog : public ICaseCallbacks {
 public:
  void onProgress(int stage, int percent) override { reports.emplace_back(stage, percent); }
  std::vector<std::pair<int, int>> reports;
};

TEST(BacExample, KeySeedAndBasicKeys) {
  const std::string information = BAC::mrzInformation(kExampleMrz);
  EXPECT_EQ(information, "L898902C<369080619406236");
  Bytes seed;
  Crypto::sha1(Bytes(information.begin(), information.end()), seed);
  EXPECT_EQ(ToHex(Bytes(seed.begin(), seed.begin() + 16)), "239AB9CB282DAF66231DC5A4DF6BFBAE");
  EXPECT_EQ(ToHex(BAC::deriveKey(seed, 1)), "AB94FDECF2674FDFB9B391F85D7F76F2");  // Kenc
  EXPECT_EQ(ToHex(BAC::deriveKey(seed, 2)), "7962D9ECE03D1ACD4C76089DCE131543");  // Kmac
}

TEST(BacExample, KeyDerivationAdjustsParityOfTheSha1Halves) {
  // D = Kseed || 00000001 hashes to AB94FCEDF2664EDF B9B291F85D7F77F2 ...
  Bytes d = pellix_testing::Concat({Hex("239AB9CB282DAF66231DC5A4DF6BFBAE"), Hex("00000001")});
  Bytes h;
  Crypto::sha1(d, h);
  EXPECT_EQ(ToHex(Bytes(h.begin(), h.begin() + 16)), "AB94FCEDF2664EDFB9B291F85D7F77F2");
  EXPECT_TRUE(BAC::deriveKey(Bytes(19, 0), 1).empty());  // only 20-byte seeds
}

TEST(BacExample, MutualAuthenticationAndSessionKeys) {
  pellix_testing::ScriptedConnection* chip = nullptr;
  auto connection = pellix_testing::Scripted(ExampleChip, &chip);
  BAC bac(connection, kExampleMrz, nullptr, ExampleRandom());

  ASSERT_EQ(chip->commands.size(), 2u);
  EXPECT_EQ(ToHex(chip->commands[0]), "0084000008");
  EXPECT_EQ(ToHex(chip->commands[1]), "0082000028" + ToHex(kExternalAuthenticateData) + "28");
  EXPECT_EQ(ToHex(BACInspector::ksEnc(bac)), "979EC13B1CBFE9DCD01AB0FED307EAE5");
  EXPECT_EQ(ToHex(BACInspector::ksMac(bac)), "F1CB1F1FB5ADF208806B89DC579DC1F8");
  EXPECT_EQ(ToHex(BACInspector::ssc(bac)), "887022120C06C226");
}

TEST(BacExample, ChipKeyMaterialGivesTheSessionKeySeed) {
  // R = RND.ICC || RND.IFD || K.ICC; K.IFD xor K.ICC is the session seed.
  Bytes r;
  Crypto::decrypt_DES3_EDE_CBC(Hex("AB94FDECF2674FDFB9B391F85D7F76F2"),
                               Bytes(kChipAnswer.begin(), kChipAnswer.begin() + 32), r);
  EXPECT_EQ(ToHex(r), "4608F91988702212781723860C06C2260B4F80323EB3191CB04970CB4052790B");
  Bytes seed;
  for (int i = 0; i < 16; ++i) seed.push_back(kKIfd[i] ^ r[16 + i]);
  EXPECT_EQ(ToHex(seed), "0036D272F5C350ACAC50C3F572D23600");
  seed.resize(20, 0);
  EXPECT_EQ(ToHex(BAC::deriveKey(seed, 1)), "979EC13B1CBFE9DCD01AB0FED307EAE5");
  EXPECT_EQ(ToHex(BAC::deriveKey(seed, 2)), "F1CB1F1FB5ADF208806B89DC579DC1F8");
}

// Appendix D.4: the three protected exchanges that read EF.COM.
class BacSecureMessagingExample : public testing::Test {
 protected:
  BAC bac{Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
          Hex("887022120C06C226")};
};

TEST_F(BacSecureMessagingExample, SelectOfEfComEnciphersItsData) {
  Bytes data;
  ASSERT_TRUE(bac.wrapCommand({0x0C, 0xA4, 0x02, 0x0C}, 0, Hex("011E"), data));
  // The example's SELECT carries no Le and so no DO'97'; ours always writes
  // one, so only its DO'87' is the example's.
  EXPECT_EQ(ToHex(Bytes(data.begin(), data.begin() + 11)), "8709016375432908C044F6");
  EXPECT_EQ(ToHex(BACInspector::ssc(bac)), "887022120C06C227");
}

TEST(BacExample, RetailMacsOfTheExampleSelectAndItsAnswer) {
  const Bytes ksMac = Hex("F1CB1F1FB5ADF208806B89DC579DC1F8");
  // N = SSC || padded header || DO'87', padded.
  EXPECT_EQ(ToHex(BAC::retailMac(
                ksMac, BAC::padMessage(Hex("887022120C06C2270CA4020C800000008709016375432908C044F6")))),
            "BF8B92D635FF24F8");
  // K = SSC || DO'99', padded.
  EXPECT_EQ(ToHex(BAC::retailMac(ksMac, BAC::padMessage(Hex("887022120C06C228990290 00")))),
            "FA855A5D4C50A8ED");
}

TEST(BacExample, ReadBinaryOfFourBytesAndEighteenMore) {
  // The counter as the SELECT's command and answer left it.
  BAC bac(Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
          Hex("887022120C06C228"));
  Bytes data;
  ASSERT_TRUE(bac.wrapCommand({0x0C, 0xB0, 0x00, 0x00}, 4, {}, data));
  EXPECT_EQ(ToHex(data), "9701048E08ED6705417E96BA55");
  Bytes plain;
  ASSERT_TRUE(bac.unwrapResponse(Hex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED"), plain));
  EXPECT_EQ(ToHex(plain), "60145F01");

  ASSERT_TRUE(bac.wrapCommand({0x0C, 0xB0, 0x00, 0x04}, 0x12, {}, data));
  EXPECT_EQ(ToHex(data), "9701128E082EA28A70F3C7B535");
  ASSERT_TRUE(bac.unwrapResponse(
      Hex("871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D74"),
      plain));
  EXPECT_EQ(ToHex(plain), "04303130365F36063034303030305C026175");
  EXPECT_EQ(ToHex(BACInspector::ssc(bac)), "887022120C06C22C");
}

TEST(Bac, PaddingAddsEightyAndZerosToWholeBlocks) {
  const std::pair<std::size_t, std::size_t> lengths[] = {{4, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {32, 40}};
  for (const auto& [in, out] : lengths) {
    const Bytes padded = BAC::padMessage(Bytes(in, 0x11));
    ASSERT_EQ(padded.size(), out) << in;
    EXPECT_EQ(padded[in], 0x80);
    for (std::size_t i = in + 1; i < out; ++i) EXPECT_EQ(padded[i], 0x00);
  }
}

TEST(Bac, SendSequenceCounterCarries) {
  Bytes ssc = Hex("00000000FFFFFFFF");
  BAC::incrementSSC(ssc);
  EXPECT_EQ(ToHex(ssc), "0000000100000000");
  ssc = Hex("FFFFFFFFFFFFFFFF");
  BAC::incrementSSC(ssc);
  EXPECT_EQ(ToHex(ssc), "0000000000000000");
}

TEST(Bac, ShortMrzFailsBeforeAnyCommandOrProgress) {
  pellix_testing::ScriptedConnection* chip = nullptr;
  auto connection = pellix_testing::Scripted(ExampleChip, &chip);
  ProgressLog progress;
  EXPECT_THROW(BAC(connection, kExampleMrz.substr(0, 71), &progress, ExampleRandom()), BAC_Fail);
  EXPECT_TRUE(chip->commands.empty());
  EXPECT_TRUE(progress.reports.empty());
  // 72 characters hold every key field of the layout.
  EXPECT_NO_THROW(BAC(connection, kExampleMrz.substr(0, 72), &progress, ExampleRandom()));
  EXPECT_EQ(chip->commands.size(), 2u);
}

TEST(Bac, RefusedAuthenticationStopsProgressAtEighty) {
  auto connection = pellix_testing::Scripted([](const Bytes& command) {
    return command[1] == 0x84 ? pellix_testing::Concat({kRndIcc, Hex("9000")}) : Hex("6300");
  });
  ProgressLog progress;
  try {
    BAC bac(connection, kExampleMrz, &progress, ExampleRandom());
    FAIL() << "authenticated";
  } catch (const BAC_Fail& e) {
    EXPECT_STREQ(e.what(), "BAC failed");
  }
  std::vector<std::pair<int, int>> expected;
  for (int percent = 0; percent <= 80; percent += 10) expected.emplace_back(17, percent);
  EXPECT_EQ(progress.reports, expected);
}

TEST(Bac, ReportsProgressToOneHundredOnSuccess) {
  auto connection = pellix_testing::Scripted(ExampleChip);
  ProgressLog progress;
  BAC bac(connection, kExampleMrz, &progress, ExampleRandom());
  ASSERT_EQ(progress.reports.size(), 11u);
  EXPECT_EQ(progress.reports.back(), std::make_pair(17, 100));
}

TEST(Bac, ChipAnswersThatMustNotAuthenticate) {
  struct Case {
    const char* shows;
    Bytes answer;
  };
  Bytes alteredMac = kChipAnswer;
  alteredMac.back() ^= 0x01;
  Bytes alteredCryptogram = kChipAnswer;
  alteredCryptogram[0] ^= 0x01;
  const Case cases[] = {{"MAC altered", alteredMac},
                        {"cryptogram altered (MAC no longer matches)", alteredCryptogram},
                        {"39 bytes", Bytes(kChipAnswer.begin(), kChipAnswer.end() - 1)},
                        {"41 bytes", pellix_testing::Concat({kChipAnswer, Hex("00")})}};
  for (const Case& c : cases) {
    auto connection = pellix_testing::Scripted([&](const Bytes& command) {
      if (command[1] == 0x84) return pellix_testing::Concat({kRndIcc, Hex("9000")});
      return pellix_testing::Concat({c.answer, Hex("9000")});
    });
    EXPECT_THROW(BAC(connection, kExampleMrz, nullptr, ExampleRandom()), BAC_Fail) << c.shows;
  }
}

TEST(Bac, EchoOfAnotherRndIfdIsRefused) {
  // The chip's answer is valid for the example's RND.IFD only.
  auto connection = pellix_testing::Scripted([](const Bytes& command) {
    if (command[1] == 0x84) return pellix_testing::Concat({kRndIcc, Hex("9000")});
    return pellix_testing::Concat({kChipAnswer, Hex("9000")});
  });
  auto draws = std::make_shared<int>(0);
  BAC::RandomSource otherIfd = [draws](std::size_t n, Bytes& out) {
    out = (*draws)++ == 0 ? Hex("0102030405060708") : kKIfd;
    out.resize(n);
  };
  EXPECT_THROW(BAC(connection, kExampleMrz, nullptr, otherIfd), BAC_Fail);
}

TEST(Bac, ConsecutiveProtectedCommandsUseCountersTwoApart) {
  BAC first(Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
            Hex("887022120C06C226"));
  Bytes data;
  first.wrapCommand({0x0C, 0xB0, 0x00, 0x00}, 4, {}, data);
  const Bytes afterOne = BACInspector::ssc(first);
  first.wrapCommand({0x0C, 0xB0, 0x00, 0x04}, 4, {}, data);
  EXPECT_EQ(ToHex(afterOne), "887022120C06C227");
  EXPECT_EQ(ToHex(BACInspector::ssc(first)), "887022120C06C228");
  // Between two commands the chip's answer takes the counter in between.
}

class BacUnwrap : public testing::Test {
 protected:
  BAC bac{Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
          Hex("887022120C06C229")};
  const Bytes good = Hex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED");
};

TEST_F(BacUnwrap, AcceptsTheExampleAnswer) {
  Bytes plain;
  EXPECT_TRUE(bac.unwrapResponse(good, plain));
}

TEST_F(BacUnwrap, RefusesAnswersThatAreNotExactlyDo87Do99Do8E) {
  struct Case {
    const char* shows;
    Bytes answer;
    bool countsSsc;  // refused after DO'87' was accepted
  };
  Bytes badMac = good;
  badMac.back() ^= 0x01;
  Bytes badIndicator = good;
  badIndicator[2] = 0x02;
  const Case cases[] = {
      {"begins with DO'99'", Hex("990290008E08AD55CC17140B2DED"), false},
      {"empty", {}, false},
      {"DO'87' length past the data", Hex("8720019FF0EC34F9922651"), false},
      {"DO'87' with an 82 length past the data", Hex("878210000102"), false},
      {"padding-content indicator other than 01", badIndicator, false},
      {"MAC altered", badMac, true},
      {"DO'8E' missing", Hex("8709019FF0EC34F992265199029000"), true},
      {"trailing byte", pellix_testing::Concat({good, Hex("00")}), true},
      {"DO'99' of one byte", Hex("8709019FF0EC34F99226519901908E08AD55CC17140B2DED"), true},
  };
  for (const Case& c : cases) {
    BAC fresh(Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
              Hex("887022120C06C229"));
    Bytes plain = Hex("AA");
    EXPECT_FALSE(fresh.unwrapResponse(c.answer, plain)) << c.shows;
    EXPECT_EQ(ToHex(plain), "AA") << c.shows;
    EXPECT_EQ(ToHex(BACInspector::ssc(fresh)), c.countsSsc ? "887022120C06C22A" : "887022120C06C229")
        << c.shows;
  }
}

TEST_F(BacUnwrap, MalformedLengthOfDo87IsACryptoLibFailure) {
  Bytes plain;
  EXPECT_THROW(bac.unwrapResponse(Hex("87FF019FF0EC34F9922651990290008E08AD55CC17140B2DED"), plain),
               Crypto::CryptoLibException);
}

TEST(Bac, ThrowsNothingButBacFailForAChipThatRefusesTheChallenge) {
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("6D00"); });
  EXPECT_THROW(BAC(connection, kExampleMrz, nullptr), BAC_Fail);
}

}  // namespace
}  // namespace Ostrel::Chipcard
