#include "pellix/chipcard/data_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Concat;
using pellix_testing::Hex;

// BER TLV with the given tag bytes and a definite length.
Bytes Tlv(const char* tagHex, const Bytes& value) {
  Bytes length;
  const std::size_t n = value.size();
  if (n < 0x80) {
    length = {static_cast<std::uint8_t>(n)};
  } else if (n < 0x100) {
    length = {0x81, static_cast<std::uint8_t>(n)};
  } else {
    length = {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)};
  }
  return Concat({Hex(tagHex), length, value});
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An ISO/IEC 19794-5 facial record: header, facial information with P feature
// points, image information, image data. `declared` overrides L.
Bytes FacialRecord(const Bytes& image, int featurePoints, int faceType, int dataType,
                   std::int64_t declared = -1) {
  const std::uint32_t l = declared >= 0 ? static_cast<std::uint32_t>(declared)
                                        : static_cast<std::uint32_t>(20 + 8 * featurePoints + 12 + image.size());
  Bytes record = Text(std::string("FAC\0" "010\0", 8));
  const std::uint32_t total = 14 + l;
  for (int shift = 24; shift >= 0; shift -= 8) record.push_back(static_cast<std::uint8_t>(total >> shift));
  record.insert(record.end(), {0x00, 0x01});
  for (int shift = 24; shift >= 0; shift -= 8) record.push_back(static_cast<std::uint8_t>(l >> shift));
  record.push_back(static_cast<std::uint8_t>(featurePoints >> 8));
  record.push_back(static_cast<std::uint8_t>(featurePoints & 0xFF));
  record.insert(record.end(), 14, 0x00);                      // gender ... pose uncertainty
  record.insert(record.end(), 8 * featurePoints, 0xFE);       // feature points
  record.push_back(static_cast<std::uint8_t>(faceType));
  record.push_back(static_cast<std::uint8_t>(dataType));
  record.insert(record.end(), 10, 0x00);                      // width ... quality
  record.insert(record.end(), image.begin(), image.end());
  return record;
}

Bytes Instance(const Bytes& record, const char* blockTag = "5F2E") {
  return Tlv("7F60", Concat({Tlv("A1", Hex("8002 0101 810102")), Tlv(blockTag, record)}));
}

Bytes DataGroup2(const Bytes& count, const Bytes& instances) {
  return Tlv("75", Tlv("7F61", Concat({count, instances})));
}

Bytes Image(std::size_t n, std::uint8_t seed) {
  Bytes image(n);
  for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(seed + i * 13);
  return image;
}

TEST(DataGroup1, GivesTheMrzOfTheInnerElement) {
  const std::string mrz(88, 'M');
  Bytes mrzOut;
  const Bytes dg1 = Tlv("61", Tlv("5F1F", Text(mrz)));
  ASSERT_EQ(dg1[0], 0x61);
  ASSERT_EQ(dg1[1], 0x5B);
  extractMRZ(dg1, mrzOut);
  EXPECT_EQ(std::string(mrzOut.begin(), mrzOut.end()), mrz);
  // The tag of the inner element is not looked at.
  extractMRZ(Tlv("61", Tlv("5F20", Text("ABC"))), mrzOut);
  EXPECT_EQ(std::string(mrzOut.begin(), mrzOut.end()), "ABC");
}

TEST(DataGroup1, BrokenFilesAreBrokenMrz) {
  struct Case {
    const char* shows;
    Bytes dg1;
  };
  const Case cases[] = {
      {"one byte", Hex("61")},
      {"no inner element", Concat({Hex("6100"), Bytes(16, 0)})},
      {"MRZ length past the file", Concat({Hex("610E 5F1F58"), Bytes(11, 'A')})},
      {"MRZ length past the outer element", Concat({Hex("6105 5F1F08"), Bytes(8, 'A'), Bytes(8, 0)})},
  };
  for (const Case& c : cases) {
    Bytes mrz = Hex("AA");
    try {
      extractMRZ(c.dg1, mrz);
      ADD_FAILURE() << c.shows;
    } catch (const BrokenEF_Mrz& e) {
      EXPECT_STREQ(e.what(), "extractMRZ") << c.shows;
    }
    EXPECT_EQ(mrz, Hex("AA")) << c.shows;
  }
}

TEST(DataGroup2, TakesTheJpegOfAPlainRecord) {
  const Bytes image = Image(1000, 3);
  FaceImage face;
  extractFace(DataGroup2(Hex("020101"), Instance(FacialRecord(image, 0, 1, 1))), face);
  EXPECT_EQ(face.data, image);
  EXPECT_EQ(face.faceImageType, 1);
  EXPECT_EQ(face.imageDataType, 1);
}

TEST(DataGroup2, FeaturePointsMoveTheImageInformation) {
  const Bytes image = Image(50, 9);
  const Bytes record = FacialRecord(image, 2, 2, 0);
  ASSERT_EQ(record[50], 2);  // image information at 34 + 8 * 2
  FaceImage face;
  extractFace(DataGroup2(Hex("020101"), Instance(record)), face);
  EXPECT_EQ(face.data, image);  // from offset 62
  EXPECT_EQ(face.faceImageType, 2);
  EXPECT_EQ(face.imageDataType, 0);
}

TEST(DataGroup2, InstanceCountDecides) {
  FaceImage face;
  // No instance announced, one present: an empty face and no failure.
  extractFace(DataGroup2(Hex("020100"), Instance(FacialRecord(Image(10, 1), 0, 1, 0))), face);
  EXPECT_TRUE(face.data.empty());
  EXPECT_EQ(face.faceImageType, 0);
  // No instance and nothing after the count.
  EXPECT_THROW(extractFace(Concat({DataGroup2(Hex("020100"), {}), Bytes(16, 0)}), face), BrokenEF_Face);
  // Two announced, one present.
  EXPECT_THROW(extractFace(DataGroup2(Hex("020102"), Instance(FacialRecord(Image(10, 1), 0, 1, 0))), face),
               BrokenEF_Face);
}

TEST(DataGroup2, EncipheredBlocksAreSkipped) {
  const Bytes first = Image(30, 5);
  FaceImage face;
  extractFace(DataGroup2(Hex("020102"), Concat({Instance(FacialRecord(first, 0, 1, 0)),
                                                 Instance(Image(40, 8), "7F2E")})),
              face);
  EXPECT_EQ(face.data, first);
  // Two plain records: the last one's face.
  const Bytes second = Image(20, 77);
  extractFace(DataGroup2(Hex("020102"), Concat({Instance(FacialRecord(first, 0, 1, 0)),
                                                 Instance(FacialRecord(second, 0, 1, 0))})),
              face);
  EXPECT_EQ(face.data, second);
}

TEST(DataGroup2, BrokenFilesAreBrokenFace) {
  const Bytes record = FacialRecord(Image(100, 1), 0, 1, 0);
  Bytes wrongBlockTag = DataGroup2(Hex("020101"), Instance(record));
  const Bytes blockTag = Hex("5F2E");
  auto block = std::search(wrongBlockTag.begin(), wrongBlockTag.end(), blockTag.begin(), blockTag.end());
  ASSERT_NE(block, wrongBlockTag.end());
  *block = 0x60;
  // A record that announces 9 feature points and holds none.
  Bytes pointsPastBlock = FacialRecord(Image(4, 1), 0, 1, 0, 20 + 12 + 4);
  pointsPastBlock[19] = 9;

  struct Case {
    const char* shows;
    Bytes dg2;
  };
  const Case cases[] = {
      {"data block tag 60 2E", wrongBlockTag},
      {"one byte", Hex("75")},
      {"image length past the block", DataGroup2(Hex("020101"), Instance(FacialRecord(Image(100, 1), 0, 1, 0, 20 + 12 + 101)))},
      {"feature points past the block", DataGroup2(Hex("020101"), Instance(pointsPastBlock))},
      {"record shorter than its header", DataGroup2(Hex("020101"), Instance(Bytes(12, 0)))},
      {"template length past the group", Concat({Hex("75 09 7F61 06 020101 7F60 40"), Bytes(16, 0)})},
  };
  for (const Case& c : cases) {
    FaceImage face;
    try {
      extractFace(c.dg2, face);
      ADD_FAILURE() << c.shows;
    } catch (const BrokenEF_Face& e) {
      EXPECT_STREQ(e.what(), "extractFace") << c.shows;
    }
    EXPECT_TRUE(face.data.empty()) << c.shows;
  }
}

TEST(DataGroup2, NegativeImageLengthIsALengthError) {
  FaceImage face;
  EXPECT_THROW(extractFace(DataGroup2(Hex("020101"), Instance(FacialRecord({}, 0, 1, 0, 31))), face),
               std::length_error);
}

TEST(DataGroup2, CountThatIsNoIntegerIsACryptoLibFailure) {
  FaceImage face;
  EXPECT_THROW(extractFace(DataGroup2(Hex("040101"), Instance(FacialRecord(Image(4, 1), 0, 1, 0))), face),
               Crypto::CryptoLibException);
}

}  // namespace
}  // namespace Ostrel::Chipcard
