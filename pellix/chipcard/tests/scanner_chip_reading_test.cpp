// The scan engine's chip reading on the bench: the real pcscd, the vsmartcard
// virtual reader and the ICAO e-passport of python3-virtualsmartcard.

#include "pellix/chipcard/scanner_chip_reading.h"

#include <gtest/gtest.h>

#include <set>

#include "common/exceptions.h"
#include "pellix/chipcard/testing/bench_fixture.h"

namespace qz::scan {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Concat;
using pellix_testing::Hex;
using pellix_testing::kSpecimenTD1;
using pellix_testing::kSpecimenTD2;
using pellix_testing::kSpecimenTD3;
using pellix_testing::Text;

std::set<std::string> Keys(const RFIDResultImpl& result) {
  std::set<std::string> keys;
  for (const auto& entry : *result.entries) keys.insert(entry.first);
  return keys;
}

Bytes Entry(const RFIDResultImpl& result, const std::string& key) {
  const qz::common::ByteString& bytes = result.entries->at(key);
  return Bytes(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

// The commands a whole reading takes: SELECT, GET CHALLENGE, EXTERNAL
// AUTHENTICATE, then per file its size step and its chunks.
std::size_t CommandsFor(std::size_t dg1, std::size_t dg2) {
  auto chunks = [](std::size_t size) {
    const std::size_t chunk = size < 64 ? 16 : (size <= 256 ? 64 : 223);
    return 1 + (size + chunk - 1) / chunk;
  };
  return 3 + chunks(dg1) + chunks(dg2);
}

class ChipReading : public pellix_testing::ChipBenchTest {};

struct DocumentCase {
  const char* shows;
  const std::string* mrz;
  const char* photo;
};

class PassportReading : public pellix_testing::ChipBenchTest,
                        public testing::WithParamInterface<DocumentCase> {};

TEST_P(PassportReading, DeliversDataGroupsMrzAndPhoto) {
  const DocumentCase& c = GetParam();
  Insert({.mrz = *c.mrz, .photo = Photo(c.photo)});
  RFIDResultImpl result;
  ReadRFIDWithKey(*c.mrz, result);

  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(Keys(result), (std::set<std::string>{"dg1", "dg2", "mrz", "photo"}));
  // Data group 1 is 61 L 5F1F L and the zone's characters.
  const Bytes mrz = Text(*c.mrz);
  EXPECT_EQ(Entry(result, "dg1"),
            Concat({{0x61, static_cast<std::uint8_t>(mrz.size() + 3), 0x5F, 0x1F,
                     static_cast<std::uint8_t>(mrz.size())},
                    mrz}));
  EXPECT_EQ(Entry(result, "dg1"), bench_->ServedFile("dg1"));
  EXPECT_EQ(Entry(result, "mrz"), mrz);
  EXPECT_EQ(Entry(result, "dg2"), bench_->ServedFile("dg2"));
  EXPECT_EQ(Entry(result, "photo"), ReadFile(Photo(c.photo)));
  // Nothing beyond the prescribed commands.
  EXPECT_EQ(bench_->Apdus().size(),
            CommandsFor(Entry(result, "dg1").size(), Entry(result, "dg2").size()));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PassportReading,
    testing::Values(DocumentCase{"passport, two lines of 44", &kSpecimenTD3, "face_17k.jpg"},
                    DocumentCase{"identity card, three lines of 30", &kSpecimenTD1, "face_17k.jpg"},
                    DocumentCase{"two lines of 36 (TD2 positions)", &kSpecimenTD2, "face_17k.jpg"},
                    DocumentCase{"photo past 32 KB and 64 KB", &kSpecimenTD3, "face_70k.jpg"}),
    [](const testing::TestParamInfo<DocumentCase>& info) {
      return std::string(info.param.mrz == &kSpecimenTD3 ? "TD3" : info.param.mrz == &kSpecimenTD1 ? "TD1" : "TD2") +
             (std::string(info.param.photo) == "face_70k.jpg" ? "_LargePhoto" : "");
    });

TEST_F(ChipReading, LargePhotoIsReadPast32KbWithOddInsReads) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_70k.jpg")});
  RFIDResultImpl result;
  ReadRFIDWithKey(kSpecimenTD3, result);
  ASSERT_EQ(result.status, 0);
  ASSERT_GT(Entry(result, "dg2").size(), 65536u);
  std::size_t oddReads = 0;
  for (const std::string& apdu : bench_->Apdus()) {
    if (apdu.rfind("0CB1", 0) == 0) ++oddReads;
    if (apdu.rfind("0CB0", 0) == 0) {
      const int p1 = std::stoi(apdu.substr(4, 2), nullptr, 16);
      const bool sizeStep = apdu.substr(4, 4) == "8100" || apdu.substr(4, 4) == "8200";
      EXPECT_TRUE(sizeStep || p1 < 0x80) << apdu;
    }
  }
  EXPECT_GT(oddReads, 0u);
}

TEST_F(ChipReading, StorageCardGivesItsIdentifierAlone) {
  Insert(pellix_testing::StorageCard{});
  RFIDResultImpl result;
  ReadRFIDWithKey(std::nullopt, result);  // no key needed
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(Keys(result), (std::set<std::string>{"uid"}));
  EXPECT_EQ(Entry(result, "uid"), Hex("04A23B1C"));
  EXPECT_EQ(bench_->Apdus(), (std::vector<std::string>{"FFCA000000"}));
}

TEST_F(ChipReading, PassportWithoutKeyIsAnInvalidArgument) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")});
  {
    RFIDResultImpl result;
    try {
      ReadRFIDWithKey(std::nullopt, result);
      FAIL() << "read without key";
    } catch (const qz::common::InvalidArgumentException& e) {
      EXPECT_STREQ(e.what(), "rfid_key is missing in RFIDParams.");
    }
    EXPECT_TRUE(result.entries->empty());
  }
  EXPECT_TRUE(bench_->Apdus().empty());
  // The connection went with the exception: the card reads again at once.
  RFIDResultImpl again;
  ReadRFIDWithKey(kSpecimenTD3, again);
  EXPECT_EQ(again.status, 0);
}

struct FailureCase {
  const char* name;
  const char* shows;
  std::function<void(pellix_testing::ChipBench&, pellix_testing::PassportCard&)> arrange;
  std::optional<std::string> key;
  std::set<std::string> entries;  // what a reading keeps (items got before the failure)
  bool commandsSent;
};

std::string WrongDocumentNumber() {
  std::string mrz = kSpecimenTD3;
  mrz[44] = 'X';
  return mrz;
}

Bytes BrokenDataGroup1() { return Concat({Hex("610E 5F1F58"), Bytes(11, 'A')}); }

const FailureCase kFailures[] = {
    {"NoPcscd", "no pcscd", [](auto& bench, auto&) { bench.StopPcscd(); }, kSpecimenTD3, {}, false},
    {"NoCard", "a reader without a card", [](auto& bench, auto&) { bench.RemoveCard(); }, kSpecimenTD3, {}, false},
    {"WrongMrz", "a wrong MRZ: EXTERNAL AUTHENTICATE refused", nullptr, WrongDocumentNumber(), {}, true},
    {"Key89", "a key of 89 characters", nullptr, kSpecimenTD3 + "<", {}, false},
    {"EmptyKey", "the empty default key", nullptr, std::string(), {}, false},
    {"BrokenDg1", "an MRZ element past the end of data group 1",
     [](auto&, auto& card) { card.dg1 = BrokenDataGroup1(); }, kSpecimenTD3, {"dg1"}, true},
    {"BrokenDg2", "a biometric data block tagged 60 2E",
     [](auto&, auto& card) { card.breakFaceTag = true; }, kSpecimenTD3, {"dg1", "dg2", "mrz"}, true},
    {"FaceLengthPastData", "a facial record claiming 100 bytes more than it holds",
     [](auto&, auto& card) { card.faceLengthExtra = 100; }, kSpecimenTD3, {"dg1", "dg2", "mrz"}, true},
    {"Dg1LengthPastFile", "data group 1 declaring more bytes than the file has",
     [](auto&, auto& card) { card.dg1 = Concat({Hex("615B5F1F58"), Bytes(40, 'A')}); }, kSpecimenTD3, {}, true},
    {"CardDies", "the card dies during the second chunk of data group 1",
     [](auto&, auto& card) { card.dieAtRead = 3; }, kSpecimenTD3, {}, true},
    {"ShortChunk", "a chunk one byte short with 90 00",
     [](auto&, auto& card) { card.shortRead = 2; }, kSpecimenTD3, {}, true},
};

class ChipReadingFailure : public pellix_testing::ChipBenchTest,
                           public testing::WithParamInterface<FailureCase> {};

TEST_P(ChipReadingFailure, EndsWithStatusOneAndKeepsOnlyWhatCameBefore) {
  const FailureCase& c = GetParam();
  pellix_testing::PassportCard card{.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")};
  if (c.arrange) c.arrange(*bench_, card);
  const bool onReader = c.name != std::string("NoPcscd") && c.name != std::string("NoCard");
  if (onReader) Insert(card);
  if (HasFatalFailure()) return;

  RFIDResultImpl result;
  ReadRFIDWithKey(c.key, result);
  EXPECT_EQ(result.status, 1) << c.shows;
  EXPECT_EQ(Keys(result), c.entries) << c.shows;
  if (onReader) {
    EXPECT_EQ(!bench_->Apdus().empty(), c.commandsSent) << c.shows;
  }
  if (c.name == std::string("WrongMrz")) {
    EXPECT_EQ(bench_->Apdus().size(), 3u) << "nothing is read after a refused authentication";
  }
  if (c.name == std::string("NoPcscd")) {
    std::string error;
    ASSERT_TRUE(bench_->StartPcscd(error)) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ChipReadingFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ChipReading, StorageCardRefusingGetDataGivesNothing) {
  Insert(pellix_testing::StorageCard{.sw = "6A81"});
  RFIDResultImpl result;
  ReadRFIDWithKey(std::nullopt, result);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.entries->empty());
}

}  // namespace
}  // namespace qz::scan
