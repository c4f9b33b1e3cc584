// Cases, their results and callbacks over scripted cards.

#include "pellix/chipcard/cases.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pellix/chipcard/case_exceptions.h"
#include "pellix/chipcard/error_codes.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;
using pellix_testing::kSpecimenTD3;

CaseParams<CaseId::ReadPassport> FullPassport() {
  CaseParams<CaseId::ReadPassport> params;
  params.mrz = kSpecimenTD3;
  params.dataGroups.set(1);
  params.dataGroups.set(2);
  params.extract = 3;
  return params;
}

CaseParams<CaseId::ReadMifare> Identifier(std::uint64_t extract = 1) {
  CaseParams<CaseId::ReadMifare> params;
  params.extract = extract;
  return params;
}

TEST(Cases, UnknownKindAndWrongParameters) {
  try {
    makeCase(2, FullPassport());
    FAIL() << "made";
  } catch (const InvalidCaseID& e) {
    EXPECT_STREQ(e.what(), "InvalidCaseID 2");
  }
  EXPECT_THROW(makeCase(0, Identifier()), std::bad_cast);
  EXPECT_THROW(makeCase(1, FullPassport()), std::bad_cast);
}

TEST(Cases, NeverStartedCaseHasNothingToWaitFor) {
  auto passport = makeCase(0, FullPassport());
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(passport->results());
  ASSERT_NE(results, nullptr);
  Bytes bytes;
  for (std::uint64_t number : {0, 3, 16}) EXPECT_EQ(results->getDataGroup(number, bytes), kNoSuchDataGroup);
  EXPECT_EQ(results->getDataGroup(1, bytes), kStandardException);
  EXPECT_EQ(results->getMRZ(bytes), kStandardException);
  EXPECT_EQ(results->getFaceImage(bytes), kStandardException);
  bool jpeg2000 = false;
  EXPECT_EQ(results->isFaceImageJPEG2000(jpeg2000), kStandardException);
  EXPECT_EQ(results->wait(), kStandardException);
}

TEST(Cases, StartingTwiceIsAFutureError) {
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("04A23B1C9000"); });
  auto mifare = makeCase(1, Identifier());
  mifare->start(connection, nullptr);
  EXPECT_THROW(mifare->start(connection, nullptr), std::future_error);
  EXPECT_EQ(mifare->results()->wait(), 0);
}

TEST(Cases, TerminatingTwiceIsAFutureError) {
  auto mifare = makeCase(1, Identifier());
  mifare->terminate();
  EXPECT_THROW(mifare->terminate(), std::future_error);
}

class UidLog : public Client {
 public:
  void onUID(const std::vector<std::uint8_t>& uid) override { uids.push_back(uid); }
  std::vector<Bytes> uids;
};

TEST(Cases, IdentifierCase) {
  struct Case {
    const char* answer;
    int code;
  };
  for (const Case& c : {Case{"04A23B1C9000", 0}, Case{"6A81", kApduFail}, Case{"04A23B1C9001", kApduFail},
                        Case{"90", kInvalidApduResponse}}) {
    pellix_testing::ScriptedConnection* card = nullptr;
    auto connection = pellix_testing::Scripted([&](const Bytes&) { return Hex(c.answer); }, &card);
    UidLog log;
    auto mifare = makeCase(1, Identifier());
    mifare->start(connection, &log);
    auto* results = dynamic_cast<ICaseResults<CaseId::ReadMifare>*>(mifare->results());
    Bytes uid;
    EXPECT_EQ(results->getUID(uid), c.code) << c.answer;
    EXPECT_EQ(results->wait(), c.code) << c.answer;
    ASSERT_EQ(card->commands.size(), 1u);
    EXPECT_EQ(pellix_testing::ToHex(card->commands[0]), "FFCA000000");
    if (c.code == 0) {
      EXPECT_EQ(uid, Hex("04A23B1C"));
      Bytes again;
      EXPECT_EQ(results->getUID(again), 0);
      EXPECT_EQ(again, uid);
      EXPECT_EQ(log.uids, std::vector<Bytes>{uid});
    } else {
      EXPECT_TRUE(log.uids.empty());
    }
  }
}

TEST(Cases, RefusedIdentifierCarriesInsAndStatus) {
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("6A81"); });
  auto mifare = makeCase(1, Identifier());
  mifare->start(connection, nullptr);
  auto* results = dynamic_cast<CaseResults<CaseId::ReadMifare>*>(mifare->results());
  try {
    results->uid.future.get();
    FAIL() << "delivered";
  } catch (const APDU_Fail& e) {
    EXPECT_STREQ(e.what(), "readMifareUID");
    EXPECT_EQ(e.ins(), 0xCA);
    EXPECT_EQ(e.sw1(), 0x6A);
    EXPECT_EQ(e.sw2(), 0x81);
  }
}

TEST(Cases, IdentifierNotAskedForSendsNothing) {
  pellix_testing::ScriptedConnection* card = nullptr;
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("9000"); }, &card);
  auto mifare = makeCase(1, Identifier(0));
  mifare->start(connection, nullptr);
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadMifare>*>(mifare->results());
  EXPECT_EQ(results->wait(), 0);
  EXPECT_TRUE(card->commands.empty());
  Bytes uid;
  EXPECT_EQ(results->getUID(uid), kCaseFailure);  // never delivered; no waiting for ever
}

TEST(Cases, PassportFailuresReachEveryPendingItem) {
  struct Case {
    const char* shows;
    pellix_testing::ScriptedConnection::Respond chip;
    int code;
  };
  const Case cases[] = {
      {"SELECT refused", [](const Bytes&) { return Hex("6A82"); }, kApduFail},
      {"authentication refused",
       [](const Bytes& command) {
         if (command[1] == 0xA4) return Hex("9000");
         if (command[1] == 0x84) return Hex("0102030405060708 9000");
         return Hex("6300");
       },
       kBacFail},
      {"a one-byte answer", [](const Bytes&) { return Hex("90"); }, kInvalidApduResponse},
  };
  for (const Case& c : cases) {
    auto connection = pellix_testing::Scripted(c.chip);
    auto passport = makeCase(0, FullPassport());
    passport->start(connection, nullptr);
    auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(passport->results());
    Bytes bytes;
    EXPECT_EQ(results->getDataGroup(1, bytes), c.code) << c.shows;
    EXPECT_EQ(results->getDataGroup(2, bytes), c.code) << c.shows;
    EXPECT_EQ(results->getMRZ(bytes), c.code) << c.shows;
    EXPECT_EQ(results->getFaceImage(bytes), c.code) << c.shows;
    EXPECT_EQ(results->wait(), c.code) << c.shows;
  }
}

TEST(Cases, DestroyingACaseWaitsForItsWorker) {
  std::promise<void> answerAllowed;
  std::shared_future<void> allowed = answerAllowed.get_future().share();
  auto connection = pellix_testing::Scripted([allowed](const Bytes&) {
    allowed.wait();
    return Hex("6A82");
  });
  auto passport = makeCase(0, FullPassport());
  passport->start(connection, nullptr);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answerAllowed.set_value();
  });
  const auto begin = std::chrono::steady_clock::now();
  passport.reset();  // returns only once the worker has its answer and ended
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(40));
  release.join();
}

TEST(Cases, ClientDefaults) {
  Client client;
  CaseParams<CaseId::ReadPassport> passport;
  passport.mrz = "x";
  passport.dataGroups.set(5);
  passport.extract = 0;
  static_cast<IReadPassportCallbacks&>(client).setDefaults(passport);
  EXPECT_EQ(passport.mrz, "");
  EXPECT_EQ(passport.dataGroups, std::bitset<16>(0b110));
  EXPECT_EQ(passport.extract, 3u);
  CaseParams<CaseId::ReadMifare> mifare;
  static_cast<IReadMifareCallbacks&>(client).setDefaults(mifare);
  EXPECT_EQ(mifare.extract, 1u);
}

}  // namespace
}  // namespace Ostrel::Chipcard
