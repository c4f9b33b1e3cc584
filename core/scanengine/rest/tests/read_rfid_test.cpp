// The chip-reading route on the chip bench: pcscd with the virtual reader and
// a virtual passport or storage card, in private namespaces; the session runs
// on the simulated reader with the test recognizer, whose "full_mrz" opens
// the chip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/base64.h"
#include "core/scanengine/rest/tests/test_recognizer.h"
#include "core/scanengine/rest/tests/test_support.h"
#include "pellix/chipcard/testing/bench_fixture.h"

namespace rest_testing {
namespace {

using pellix_testing::ChipBench;

class ReadRfidTest : public pellix_testing::ChipBenchTest {
 protected:
  void SetUp() override {
    // The bench's namespaces need a process without threads: it comes first.
    ChipBenchTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto engine = SimulatedScanEngine();
    scanner_ = FirstScannerId(*engine);
    service_ = std::make_unique<ServiceUnderTest>(engine, SampleIdEngine());
  }

  void TearDown() override {
    service_.reset();
    ostrek::veska::SetSimulatedReader(std::nullopt);
    ChipBenchTest::TearDown();
  }

  std::string StartSession() {
    return service_->Post("/api/VudRest/scanner/" + scanner_ + "/session/start", "mode=default&doc_type=mrz.*&cur_date=01.01.2024")
        .json["response"]["session_id"]
        .asString();
  }

  Reply ReadRfid(const std::string& session) { return service_->Post("/api/VudRest/session/" + session + "/read_rfid"); }

  static std::string Photo() { return ChipBench::ScriptDir() + "/photos/face_17k.jpg"; }

  std::string scanner_;
  std::unique_ptr<ServiceUnderTest> service_;
};

TEST_F(ReadRfidTest, APassportIsReadWithTheRecognisedMrzAndJoinsTheSession) {
  std::string error;
  ASSERT_TRUE(bench_->InsertPassport({.mrz = Script().full_mrz, .photo = Photo()}, error)) << error;
  const std::string session = StartSession();
  ASSERT_EQ(service_->Post("/api/VudRest/session/" + session + "/scan_recognize").status, 200u);
  const Reply reply = ReadRfid(session);
  ASSERT_EQ(reply.status, 200u) << reply.body.substr(0, 300);
  const Json::Value& chip = reply.json["response"]["rfid_res"];
  EXPECT_EQ(chip.getMemberNames(), (std::vector<std::string>{"dg1", "dg2", "mrz", "photo"}));
  EXPECT_EQ(chip["mrz"].asString(), Script().full_mrz);
  std::ifstream photo_file(Photo(), std::ios::binary);
  const std::vector<std::uint8_t> photo((std::istreambuf_iterator<char>(photo_file)), {});
  EXPECT_EQ(qz::common::DecodeBase64(chip["photo"].asString()), photo);
  EXPECT_EQ(qz::common::DecodeBase64(chip["dg2"].asString()), bench_->ServedFile("dg2"));
  EXPECT_EQ(qz::common::DecodeBase64(chip["dg1"].asString()), bench_->ServedFile("dg1"));
  const Json::Value& recog = reply.json["response"]["recog_res"];
  EXPECT_EQ(recog["match"]["match_results_received"].asInt(), 2);
  EXPECT_EQ(recog["match"]["templates"]["mrz.mrp:rfid"]["frame_index"].asInt(), 1);
  EXPECT_EQ(recog["props"]["rfid_mrz"]["value"].asString(), Script().full_mrz);
}

TEST_F(ReadRfidTest, WithoutARecognisedMrzThePassportStaysClosed) {
  std::string error;
  ASSERT_TRUE(bench_->InsertPassport({.mrz = Script().full_mrz, .photo = Photo()}, error)) << error;
  const Reply reply = ReadRfid(StartSession());
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.json["response"].asString(), "Failed to read chip");
}

TEST_F(ReadRfidTest, AStorageCardGivesItsIdentifier) {
  std::string error;
  ASSERT_TRUE(bench_->InsertStorageCard({}, error)) << error;
  const std::string session = StartSession();
  const Reply reply = ReadRfid(session);
  ASSERT_EQ(reply.status, 200u) << reply.body.substr(0, 300);
  EXPECT_EQ(reply.json["response"]["rfid_res"], ParseJson(R"({"uid": "BKI7HA=="})"));
  std::lock_guard<std::mutex> lock(ScriptMutex());
  EXPECT_EQ(ParseJson(Script().packets.back())["physical_fields"], ParseJson("{}"));
}

}  // namespace
}  // namespace rest_testing
