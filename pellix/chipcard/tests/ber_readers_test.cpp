#include "pellix/chipcard/ber_readers.h"

#include <gtest/gtest.h>

#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard::Crypto {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;

Bytes WithTail(const char* hex) { return pellix_testing::Concat({Hex(hex), Bytes(16, 0xEE)}); }

struct HeaderCase {
  const char* shows;
  Bytes data;
  std::size_t offset;
  std::size_t headerLength;
  std::size_t valueLength;
};

class ObjectInfoTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ObjectInfoTest, ReadsTagAndDefiniteLength) {
  const HeaderCase& c = GetParam();
  ObjectInfo info;
  ASSERT_TRUE(ASN1_BER_TLV_objectInfo(c.data, c.offset, info)) << c.shows;
  EXPECT_EQ(info.headerLength, c.headerLength) << c.shows;
  EXPECT_EQ(info.valueLength, c.valueLength) << c.shows;
  EXPECT_EQ(info.valueOffset, c.offset + c.headerLength) << c.shows;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ObjectInfoTest,
    testing::Values(HeaderCase{"DG1: 61 5B", WithTail("615B5F1F58"), 0, 2, 0x5B},
                    HeaderCase{"DG2: 75 82 1A 2B", WithTail("75821A2B7F61"), 0, 4, 6699},
                    HeaderCase{"two-byte tag 7F61 with 82", WithTail("7F61821A27"), 0, 5, 0x1A27},
                    HeaderCase{"5F1F at an offset", WithTail("615B5F1F58"), 2, 3, 0x58},
                    HeaderCase{"81 form", WithTail("87 81 E1 01"), 0, 3, 0xE1},
                    HeaderCase{"eight length bytes", WithTail("04 88 0000000000000105"), 0, 10, 0x105}));

TEST(BerReaders, WindowShorterThanTwoBytesIsFalse) {
  ObjectInfo info;
  EXPECT_FALSE(ASN1_BER_TLV_objectInfo(Hex("0400"), 0, info));  // the window is one byte
  EXPECT_FALSE(ASN1_BER_TLV_objectInfo(Hex("615B5F"), 3, info));  // offset at the end
  EXPECT_FALSE(ASN1_BER_TLV_objectInfo(Hex("615B5F"), 900, info));
  EXPECT_FALSE(ASN1_BER_TLV_objectInfo({}, 0, info));
}

TEST(BerReaders, IndefiniteLengthIsFalse) {
  ObjectInfo info;
  EXPECT_FALSE(ASN1_BER_TLV_objectInfo(WithTail("3080"), 0, info));
}

TEST(BerReaders, HeaderCutOffByTheWindowThrows) {
  ObjectInfo info;
  for (const Bytes& data : {Hex("75821A"),                      // length runs past a 2-byte window
                            WithTail("0489FFFFFFFFFFFFFFFFFF")}) {  // nine length bytes
    try {
      ASN1_BER_TLV_objectInfo(data, 0, info);
      ADD_FAILURE() << "read";
    } catch (const CryptoLibException& e) {
      EXPECT_STREQ(e.what(), "ASN1_BER_TLV_objectInfo");
    }
  }
}

TEST(BerReaders, WindowNeverReachesTheLastByteOfShortData) {
  // 16 bytes follow the offset: the window holds all of them.
  Bytes data = Hex("04 0E");
  data.resize(16, 0);
  ObjectInfo info;
  EXPECT_TRUE(ASN1_BER_TLV_objectInfo(data, 0, info));
  // A two-byte tag whose length byte is the data's last byte is cut off.
  EXPECT_THROW(ASN1_BER_TLV_objectInfo(Hex("5F1F58"), 0, info), CryptoLibException);
}

TEST(BerReaders, DecodesIntegers) {
  std::int64_t value = 0;
  EXPECT_TRUE(ASN1_BER_decode_int(Hex("020105 00"), 0, value));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(ASN1_BER_decode_int(Hex("0201FF 00"), 0, value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(ASN1_BER_decode_int(WithTail("0208 7FFFFFFFFFFFFFFF"), 0, value));
  EXPECT_EQ(value, INT64_MAX);
  EXPECT_TRUE(ASN1_BER_decode_int(WithTail("0209 00 FFFFFFFFFFFFFFFF"), 0, value) == false);
  EXPECT_TRUE(ASN1_BER_decode_int(WithTail("0209 FF 8000000000000000"), 0, value));
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_FALSE(ASN1_BER_decode_int(Hex("020105"), 0, value));  // a window of two bytes
}

TEST(BerReaders, NonIntegersThrow) {
  std::int64_t value = 0;
  for (const Bytes& data : {Hex("040105 00"), WithTail("0200"), Hex("0205 0101 00")}) {
    try {
      ASN1_BER_decode_int(data, 0, value);
      ADD_FAILURE() << "decoded";
    } catch (const CryptoLibException& e) {
      EXPECT_STREQ(e.what(), "ASN1_BER_decode_int");
    }
  }
}

}  // namespace
}  // namespace Ostrel::Chipcard::Crypto
