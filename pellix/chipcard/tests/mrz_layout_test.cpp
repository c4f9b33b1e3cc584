#include "pellix/chipcard/mrz_layout.h"

#include <gtest/gtest.h>

#include "pellix/chipcard/bac.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::kSpecimenTD1;
using pellix_testing::kSpecimenTD2;
using pellix_testing::kSpecimenTD3;

// ICAO Doc 9303-3 check digit over a field, written from the definition.
char CheckDigit(const std::string& field) {
  const int weights[] = {7, 3, 1};
  int sum = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    const int value = c == '<' ? 0 : (c >= 'A' && c <= 'Z' ? c - 'A' + 10 : c - '0');
    sum += value * weights[i % 3];
  }
  return static_cast<char>('0' + sum % 10);
}

TEST(MrzLayout, SpecimenCheckDigitsFollowTheDefinition) {
  // The oracle's own sanity: the TD3 specimen's composite check digit is 0.
  const std::string line2 = kSpecimenTD3.substr(44);
  EXPECT_EQ(CheckDigit(line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 22)), line2[43]);
}

TEST(MrzLayout, CardZoneBecomesTheTwoLineLayout) {
  const std::string out = convertTD1ToTD3(kSpecimenTD1);
  ASSERT_EQ(out.size(), 88u);
  EXPECT_EQ(out.substr(0, 5), "I<UTO");
  EXPECT_EQ(out.substr(5, 30), kSpecimenTD1.substr(60, 30));  // the name line
  EXPECT_EQ(out.substr(35, 9), "<<<<<<<<<");
  EXPECT_EQ(out.substr(44, 10), "D231458907");  // from input index 5
  EXPECT_EQ(out.substr(54, 3), "UTO");          // nationality, input index 45
  EXPECT_EQ(out.substr(57, 7), "7408122");      // birth, input index 30
  EXPECT_EQ(out[64], 'F');
  EXPECT_EQ(out.substr(65, 7), "1204159");      // expiry, input index 38
  EXPECT_EQ(out.substr(72, 14), std::string(14, '<'));
  EXPECT_EQ(out[86], '0');
  // The composite digit covers number, birth, expiry and the personal number
  // with their check digits, as ICAO defines it for the 44-character layout.
  EXPECT_EQ(out[87], CheckDigit(out.substr(44, 10) + out.substr(57, 7) + out.substr(65, 22)));
  EXPECT_EQ(BAC::mrzInformation(out), "D23145890774081221204159");
}

TEST(MrzLayout, Td2ZoneKeepsItsKeyFieldsAtTheTd3Positions) {
  const std::string out = convertTD2ToTD3(kSpecimenTD2);
  ASSERT_EQ(out.size(), 88u);
  EXPECT_EQ(out.substr(0, 36), kSpecimenTD2.substr(0, 36));
  EXPECT_EQ(out.substr(44, 28), "D231458907UTO7408122F1204159");
  EXPECT_EQ(out[87], CheckDigit(out.substr(44, 10) + out.substr(57, 7) + out.substr(65, 22)));
  // The same key as the card format of the same document.
  EXPECT_EQ(BAC::mrzInformation(out), BAC::mrzInformation(convertTD1ToTD3(kSpecimenTD1)));
}

TEST(MrzLayout, OtherLengthsGiveNothing) {
  EXPECT_EQ(convertTD1ToTD3(kSpecimenTD3), "");
  EXPECT_EQ(convertTD1ToTD3(""), "");
  EXPECT_EQ(convertTD2ToTD3(kSpecimenTD1), "");
}

TEST(MrzLayout, CharacterValues) {
  EXPECT_EQ(mrzCharacterValue('A'), 10);
  EXPECT_EQ(mrzCharacterValue('Z'), 35);
  EXPECT_EQ(mrzCharacterValue('<'), 0);
  EXPECT_EQ(mrzCharacterValue('>'), 0);
  EXPECT_EQ(mrzCharacterValue('7'), 7);
  EXPECT_EQ(mrzCharacterValue('a'), 0);  // outside the alphabet
}

}  // namespace
}  // namespace Ostrel::Chipcard
