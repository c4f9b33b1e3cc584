#include "pellix/chipcard/apdu.h"

#include <gtest/gtest.h>

#include "pellix/chipcard/scard_exceptions.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;
using pellix_testing::ToHex;

struct PackCase {
  const char* shows;
  std::size_t dataLength;
  LengthForm form;
  Bytes le;
  const char* expectedLengthField;  // hex between header and data
};

class PackTest : public testing::TestWithParam<PackCase> {};

TEST_P(PackTest, WritesTheLengthFieldsOfItsForm) {
  const PackCase& c = GetParam();
  CommandAPDU command;
  command.header = {0x0C, 0xB0, 0x81, 0x00};
  command.data.assign(c.dataLength, 0x5A);
  command.le = c.le;
  command.form = c.form;
  const Bytes expected =
      pellix_testing::Concat({Hex("0CB08100"), Hex(c.expectedLengthField), command.data, c.le});
  EXPECT_EQ(ToHex(packCommand(command)), ToHex(expected)) << c.shows;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PackTest,
    testing::Values(PackCase{"255 bytes under Auto take the one-byte Lc FF", 255, LengthForm::Auto, {}, "FF"},
                    PackCase{"256 bytes under Auto take the extended Lc", 256, LengthForm::Auto, {}, "000100"},
                    PackCase{"Extended writes three bytes even for one", 1, LengthForm::Extended, {}, "000001"},
                    PackCase{"no data: no Lc, the Le follows the header", 0, LengthForm::Extended, {0x00}, ""},
                    PackCase{"Short with 255 bytes and an Le", 255, LengthForm::Short, {0x00}, "FF"},
                    PackCase{"the Le is copied as given", 13, LengthForm::Auto, {0x00, 0x01, 0x00}, "0D"}));

TEST(Apdu, ShortFormRefusesLongDataAndSendsNothing) {
  pellix_testing::ScriptedConnection* card = nullptr;
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("9000"); }, &card);
  CommandAPDU command;
  command.header = {0x00, 0xD6, 0x00, 0x00};
  command.data.assign(256, 0);
  command.form = LengthForm::Short;
  ResponseAPDU response;
  try {
    exchangeAPDU(connection, command, response);
    FAIL() << "packed";
  } catch (const SCard::Exception& e) {
    EXPECT_STREQ(e.what(), "Can't pack short APDU, size of dataField more than 255.");
  }
  EXPECT_TRUE(card->commands.empty());
}

TEST(Apdu, ParsesDataAndStatusWord) {
  ResponseAPDU response;
  parseResponse(Hex("9000"), response);
  EXPECT_TRUE(response.data.empty());
  EXPECT_EQ(response.sw1, 0x90);
  EXPECT_EQ(response.sw2, 0x00);

  parseResponse(Hex("04A23B1C 6A81"), response);
  EXPECT_EQ(ToHex(response.data), "04A23B1C");
  EXPECT_EQ(response.sw1, 0x6A);
  EXPECT_EQ(response.sw2, 0x81);
}

TEST(Apdu, AnswerShorterThanTheStatusWordIsRefused) {
  for (const Bytes& answer : {Bytes{}, Bytes{0x90}}) {
    ResponseAPDU response;
    try {
      parseResponse(answer, response);
      FAIL() << "parsed";
    } catch (const SCard::InvalidAPDU_Response& e) {
      EXPECT_EQ(std::string(e.what()),
                "InvalidAPDU_Response (buf.size() == " + std::to_string(answer.size()) + ")");
    }
  }
}

TEST(Apdu, TheLibrarysRuleAcceptsExactly9000) {
  EXPECT_TRUE(kStatusOk.matches(0x90, 0x00));
  EXPECT_FALSE(kStatusOk.matches(0x90, 0x01));
  EXPECT_FALSE(kStatusOk.matches(0x62, 0x82));
  EXPECT_TRUE(kStatusOk.mismatches(0x62, 0x82));
  const StatusWordRule warnings{0x62, 0x80, 0x8F};
  EXPECT_TRUE(warnings.matches(0x62, 0x82));
  EXPECT_FALSE(warnings.matches(0x62, 0x90));
}

TEST(Apdu, ExchangeSendsThePackedCommandAndLeavesTheStatusToTheCaller) {
  pellix_testing::ScriptedConnection* card = nullptr;
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("6A82"); }, &card);
  CommandAPDU select;
  select.header = {0x00, 0xA4, 0x04, 0x0C};
  select.data = Hex("A0000002471001");
  ResponseAPDU response;
  exchangeAPDU(connection, select, response);
  ASSERT_EQ(card->commands.size(), 1u);
  EXPECT_EQ(ToHex(card->commands[0]), "00A4040C07A0000002471001");
  EXPECT_EQ(response.sw1, 0x6A);
}

}  // namespace
}  // namespace Ostrel::Chipcard
