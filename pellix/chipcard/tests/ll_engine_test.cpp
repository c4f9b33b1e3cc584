// The facade on the bench: codes, handles and ids, the cases through it, and
// the codes each failure of a passport reading gives.

#include "pellix/chipcard/ll_engine.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pellix/chipcard/cases.h"
#include "pellix/chipcard/error_codes.h"
#include "pellix/chipcard/scard_exceptions.h"
#include "pellix/chipcard/testing/bench_fixture.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Concat;
using pellix_testing::Hex;
using pellix_testing::kSpecimenTD3;
using pellix_testing::Text;

class Engine : public pellix_testing::ChipBenchTest {
 protected:
  std::uint64_t Connect(LLEngine& engine) {
    std::uint64_t id = 0;
    EXPECT_EQ(engine.connect(pellix_testing::ChipBench::kReader, 0, 0, id), 0);
    return id;
  }
};

CaseParams<CaseId::ReadPassport> PassportParams(const std::string& mrz, std::bitset<16> groups,
                                                std::uint64_t extract) {
  CaseParams<CaseId::ReadPassport> params;
  params.mrz = mrz;
  params.dataGroups = groups;
  params.extract = extract;
  return params;
}

TEST_F(Engine, ListsBothVirtualReadersInOrder) {
  LLEngine engine;
  std::vector<std::string> names;
  EXPECT_EQ(engine.listReaders(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Virtual PCD 00 00", "Virtual PCD 00 01"}));
}

TEST_F(Engine, ReaderWithoutCardGivesSixSilentlyAndTakesNoId) {
  LLEngine engine;
  std::uint64_t id = 99;
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine.connect(pellix_testing::ChipBench::kReader, 0, 0, id), kNoCard);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(id, 99u);
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")});
  EXPECT_EQ(Connect(engine), 1u);
}

TEST_F(Engine, StatusAndKindOfEachCard) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")});
  {
    LLEngine engine;
    const std::uint64_t id = Connect(engine);
    SCard::ChipStatus status;
    ASSERT_EQ(engine.getChipStatus(id, status), 0);
    EXPECT_EQ(status.readerName, "Virtual PCD 00 00");
    EXPECT_EQ(pellix_testing::ToHex(status.atr), "3B951381018073FF01000B");  // ISO 14443-4 chip
    EXPECT_EQ(status.protocol, SCard::Protocol::T1);
    int kind = -1;
    EXPECT_EQ(engine.getCardKind(status, kind), 0);
    EXPECT_EQ(kind, 0);
  }
  Insert(pellix_testing::StorageCard{});
  LLEngine engine;
  const std::uint64_t id = Connect(engine);
  SCard::ChipStatus status;
  ASSERT_EQ(engine.getChipStatus(id, status), 0);
  EXPECT_EQ(pellix_testing::ToHex(status.atr), "3B8F8001804F0CA000000306030001000000006A");
  int kind = -1;
  EXPECT_EQ(engine.getCardKind(status, kind), 0);
  EXPECT_EQ(kind, 2);
}

TEST_F(Engine, UnknownIdsAndHandlesAreNoErrors) {
  LLEngine engine;
  SCard::ChipStatus status;
  status.readerName = "untouched";
  EXPECT_EQ(engine.getChipStatus(7, status), 0);
  EXPECT_EQ(status.readerName, "untouched");
  EXPECT_EQ(engine.disconnect(7), 0);
  EXPECT_EQ(engine.removeCase(7), 0);
  EXPECT_EQ(engine.startCase(7, 7, nullptr), 0);
  EXPECT_EQ(engine.getCaseResults(7), nullptr);
}

TEST_F(Engine, CaseHandlesStartAtOneAndFailuresTakeNone) {
  LLEngine engine;
  std::uint64_t handle = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine.createCase(2, CaseParams<CaseId::ReadMifare>{}, handle), kInvalidCaseId);
  EXPECT_EQ(engine.createCase(0, CaseParams<CaseId::ReadMifare>{}, handle), kStandardException);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // createCase prints nothing
  EXPECT_EQ(engine.createCase(1, CaseParams<CaseId::ReadMifare>{}, handle), 0);
  EXPECT_EQ(handle, 1u);
  // Started on an unknown connection: nothing runs, and the wait says so.
  EXPECT_EQ(engine.startCase(handle, 5, nullptr), 0);
  EXPECT_EQ(engine.getCaseResults(handle)->wait(), kStandardException);
}

TEST_F(Engine, WithoutPcscdTheFirstUseFailsAndPrintsOneLine) {
  bench_->StopPcscd();
  LLEngine engine;  // constructing never fails for want of the service
  std::vector<std::string> names;
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine.listReaders(names), kSCardFunctionNotOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Caught exception: SCardEstablishContext\n");
  EXPECT_TRUE(names.empty());
  std::uint64_t id = 0;
  EXPECT_EQ(engine.connect("Virtual PCD 00 00", 0, 0, id), kSCardFunctionNotOk);
}

TEST_F(Engine, StorageCardCase) {
  struct Case {
    const char* sw;
    int code;
  };
  for (const Case& c : {Case{"9000", 0}, Case{"6A81", kApduFail}, Case{"9001", kApduFail}}) {
    Insert(pellix_testing::StorageCard{.sw = c.sw});
    LLEngine engine;
    const std::uint64_t id = Connect(engine);
    CaseParams<CaseId::ReadMifare> params;
    params.extract = 1;
    std::uint64_t handle = 0;
    ASSERT_EQ(engine.createCase(1, params, handle), 0);
    ASSERT_EQ(engine.startCase(handle, id, nullptr), 0);
    auto* results = dynamic_cast<ICaseResults<CaseId::ReadMifare>*>(engine.getCaseResults(handle));
    ASSERT_NE(results, nullptr);
    Bytes uid;
    EXPECT_EQ(results->getUID(uid), c.code) << c.sw;
    if (c.code == 0) {
      EXPECT_EQ(uid, Hex("04A23B1C"));
      Bytes again;
      EXPECT_EQ(results->getUID(again), 0);
      EXPECT_EQ(again, uid);
    }
    EXPECT_EQ(results->wait(), c.code) << c.sw;
  }
}

// Runs a passport case through the facade; the codes of the getters in the
// scan engine's order and of the final wait.
struct PassportCodes {
  int dg1;
  int dg2;
  int mrz;
  int face;
  int wait;
  bool operator==(const PassportCodes&) const = default;
};

void PrintTo(const PassportCodes& c, std::ostream* out) {
  *out << "{dg1 " << c.dg1 << ", dg2 " << c.dg2 << ", mrz " << c.mrz << ", face " << c.face
       << ", wait " << c.wait << "}";
}

PassportCodes ReadCodes(const std::string& key) {
  LLEngine engine;
  std::uint64_t id = 0;
  EXPECT_EQ(engine.connect(pellix_testing::ChipBench::kReader, 0, 0, id), 0);
  std::uint64_t handle = 0;
  EXPECT_EQ(engine.createCase(0, PassportParams(key, 0b110, 3), handle), 0);
  EXPECT_EQ(engine.startCase(handle, id, nullptr), 0);
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
  Bytes bytes;
  PassportCodes codes{};
  codes.dg1 = results->getDataGroup(1, bytes);
  codes.dg2 = results->getDataGroup(2, bytes);
  codes.mrz = results->getMRZ(bytes);
  codes.face = results->getFaceImage(bytes);
  codes.wait = results->wait();
  return codes;
}

struct CodeCase {
  const char* name;
  std::function<void(pellix_testing::PassportCard&)> arrange;
  std::string key;
  PassportCodes codes;
};

std::string WrongKey() {
  std::string mrz = kSpecimenTD3;
  mrz[44] = 'X';
  return mrz;
}

const CodeCase kCodeCases[] = {
    {"Success", nullptr, kSpecimenTD3, {0, 0, 0, 0, 0}},
    {"WrongMrzIsBacFail", nullptr, WrongKey(), {11, 11, 11, 11, 11}},
    {"BrokenDg1IsBrokenMrz",
     [](auto& card) { card.dg1 = Concat({Hex("610E 5F1F58"), Bytes(11, 'A')}); }, kSpecimenTD3,
     {0, 9, 9, 9, 9}},
    {"BrokenDg2IsBrokenFace", [](auto& card) { card.breakFaceTag = true; }, kSpecimenTD3,
     {0, 0, 0, 10, 10}},
    {"FaceLengthPastDataIsBrokenFace", [](auto& card) { card.faceLengthExtra = 100; }, kSpecimenTD3,
     {0, 0, 0, 10, 10}},
    {"DyingCardIsSCardTransmit", [](auto& card) { card.dieAtRead = 3; }, kSpecimenTD3,
     {14, 14, 14, 14, 14}},
    {"ShortChunkFailsTheRead", [](auto& card) { card.shortRead = 2; }, kSpecimenTD3,
     {18, 18, 18, 18, 18}},
    {"Dg1PastItsFileIsRefusedByTheChip",
     [](auto& card) { card.dg1 = Concat({Hex("615B5F1F58"), Bytes(40, 'A')}); }, kSpecimenTD3,
     {7, 7, 7, 7, 7}},
};

class PassportCaseCodes : public pellix_testing::ChipBenchTest,
                          public testing::WithParamInterface<CodeCase> {};

TEST_P(PassportCaseCodes, EachGetterGivesTheCodeOfItsFailure) {
  const CodeCase& c = GetParam();
  pellix_testing::PassportCard card{.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")};
  if (c.arrange) c.arrange(card);
  Insert(card);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ReadCodes(c.key), c.codes);
}

INSTANTIATE_TEST_SUITE_P(Failures, PassportCaseCodes, testing::ValuesIn(kCodeCases),
                         [](const testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

TEST_F(Engine, DyingCardIsATransmitFailureWithResultZero) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg"), .dieAtRead = 1});
  LLEngine engine;
  const std::uint64_t id = Connect(engine);
  std::uint64_t handle = 0;
  ASSERT_EQ(engine.createCase(0, PassportParams(kSpecimenTD3, 0b10, 0), handle), 0);
  ASSERT_EQ(engine.startCase(handle, id, nullptr), 0);
  auto* results = dynamic_cast<CaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->dataGroups[1].future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  try {
    results->dataGroups[1].future.get();
    FAIL() << "delivered";
  } catch (const SCard::SCardFunctionNotOk& e) {
    EXPECT_STREQ(e.what(), "SCardTransmit");
    EXPECT_EQ(e.result(), 0);
  }
}

// Handlers see each item before a waiting caller can.
class SlotWatcher : public Client {
 public:
  void onDataGroup(int number, const std::vector<std::uint8_t>&) override {
    stillPending.push_back(results->dataGroups[static_cast<std::size_t>(number)].future.wait_for(
                               std::chrono::seconds(0)) != std::future_status::ready);
  }
  void onMRZ(const std::vector<std::uint8_t>&) override {
    stillPending.push_back(results->mrz.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
  }
  void onFaceImage(const std::vector<std::uint8_t>&, bool jpeg2000) override {
    EXPECT_FALSE(jpeg2000);
    stillPending.push_back(results->face.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
  }
  void onProgress(int stage, int) override { stages.push_back(stage); }
  CaseResults<CaseId::ReadPassport>* results = nullptr;
  std::vector<bool> stillPending;
  std::vector<int> stages;
};

TEST_F(Engine, HandlersRunBeforeTheirSlotIsSet) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")});
  LLEngine engine;
  const std::uint64_t id = Connect(engine);
  std::uint64_t handle = 0;
  ASSERT_EQ(engine.createCase(0, PassportParams(kSpecimenTD3, 0b110, 3), handle), 0);
  SlotWatcher watcher;
  watcher.results = dynamic_cast<CaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
  ASSERT_EQ(engine.startCase(handle, id, &watcher), 0);
  EXPECT_EQ(watcher.results->wait(), 0);
  EXPECT_EQ(watcher.stillPending, (std::vector<bool>{true, true, true, true}));
  // BAC (stage 17), then data group 1 and data group 2.
  ASSERT_FALSE(watcher.stages.empty());
  EXPECT_EQ(watcher.stages.front(), 17);
  EXPECT_EQ(watcher.stages.back(), 2);
  bool jpeg2000 = true;
  EXPECT_EQ(watcher.results->isFaceImageJPEG2000(jpeg2000), 0);
  EXPECT_FALSE(jpeg2000);
}

struct SelectionCase {
  const char* shows;
  std::bitset<16> groups;
  std::uint64_t extract;
  bool readsDg1;
  bool readsDg2;
};

TEST_F(Engine, OnlyTheAskedFilesAreRead) {
  const SelectionCase cases[] = {
      {"the MRZ alone", 0, 1, true, false},
      {"data group 2 alone", 0b100, 0, false, true},
      {"nothing", 0, 0, false, false},
  };
  for (const SelectionCase& c : cases) {
    Insert({.mrz = kSpecimenTD3, .photo = Photo("face_17k.jpg")});
    LLEngine engine;
    const std::uint64_t id = Connect(engine);
    std::uint64_t handle = 0;
    ASSERT_EQ(engine.createCase(0, PassportParams(kSpecimenTD3, c.groups, c.extract), handle), 0);
    ASSERT_EQ(engine.startCase(handle, id, nullptr), 0);
    auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
    EXPECT_EQ(results->wait(), 0) << c.shows;
    bool dg1 = false;
    bool dg2 = false;
    for (const std::string& apdu : bench_->Apdus()) {
      dg1 = dg1 || apdu.rfind("0CB08100", 0) == 0;
      dg2 = dg2 || apdu.rfind("0CB08200", 0) == 0;
    }
    EXPECT_EQ(dg1, c.readsDg1) << c.shows;
    EXPECT_EQ(dg2, c.readsDg2) << c.shows;
    // Items not asked for are never delivered, and nobody waits for them.
    Bytes bytes;
    if (!c.readsDg1) {
      EXPECT_EQ(results->getDataGroup(1, bytes), kCaseFailure) << c.shows;
    }
    if (c.extract == 1) {
      EXPECT_EQ(results->getMRZ(bytes), 0) << c.shows;
    }
  }
}

TEST_F(Engine, RemovingARunningCaseStopsItBeforeItsNextChunk) {
  Insert({.mrz = kSpecimenTD3, .photo = Photo("face_70k.jpg")});
  LLEngine engine;
  const std::uint64_t id = Connect(engine);
  std::uint64_t handle = 0;
  ASSERT_EQ(engine.createCase(0, PassportParams(kSpecimenTD3, 0b110, 3), handle), 0);
  ASSERT_EQ(engine.startCase(handle, id, nullptr), 0);
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
  Bytes dg1;
  ASSERT_EQ(results->getDataGroup(1, dg1), 0);
  EXPECT_EQ(engine.removeCase(handle), 0);
  // Fewer reads than the 330-odd chunks of the whole photo (the stop takes
  // effect before the next chunk; the margin is for a loaded machine).
  EXPECT_LT(bench_->Apdus().size(), 250u);
  // The connection serves a new case from the start.
  ASSERT_EQ(engine.createCase(0, PassportParams(kSpecimenTD3, 0b10, 1), handle), 0);
  EXPECT_EQ(handle, 2u);
  ASSERT_EQ(engine.startCase(handle, id, nullptr), 0);
  EXPECT_EQ(engine.getCaseResults(handle)->wait(), 0);
}

}  // namespace
}  // namespace Ostrel::Chipcard
