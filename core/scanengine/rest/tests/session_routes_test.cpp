// Sessions and recognition through the service: the real scan engine over the
// simulated reader, the sample bundle's engine with the test recognizer.
#include <gtest/gtest.h>

#include <regex>

#include "core/scanengine/rest/tests/fake_scanner.h"
#include "core/scanengine/rest/tests/test_recognizer.h"
#include "core/scanengine/rest/tests/test_support.h"
#include "core/scanengine/rest/vud_rest_controller.h"
#include "platform/veska3/simulated_reader.h"

namespace rest_testing {
namespace {

constexpr const char* kRecognise = "mode=default&doc_type=mrz.*&cur_date=31.12.2024";

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto engine = SimulatedScanEngine();
    id_ = FirstScannerId(*engine);
    service_ = std::make_unique<ServiceUnderTest>(engine, SampleIdEngine());
  }
  void TearDown() override {
    service_.reset();
    ostrek::veska::SetSimulatedReader(std::nullopt);
  }
  std::string StartSession(const std::string& body = kRecognise) {
    const Reply reply = service_->Post("/api/VudRest/scanner/" + id_ + "/session/start", body);
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return reply.json["response"]["session_id"].asString();
  }
  Reply Session(const std::string& session, const std::string& action) {
    return service_->Post("/api/VudRest/session/" + session + "/" + action);
  }
  Json::Value Sessions() { return service_->Get("/api/VudRest/session/list").json["response"]["active_sessions"]; }

  std::string id_;
  std::unique_ptr<ServiceUnderTest> service_;
};

TEST_F(SessionTest, StartRequiresItsParametersInOrder) {
  const struct {
    std::string body;
    const char* error;
  } cases[] = {
      {"", "Param mode is not set"},
      {"doc_type=a&cur_date=01.01.2024", "Param mode is not set"},
      {"mode=default&cur_date=01.01.2024", "Param doc_type is not set"},
      {"mode=default&doc_type=mrz.*", "Param cur_date is not set"},
      {std::string(kRecognise) + "&vud_mode=ir", "Recognition without visible range is not possible"},
      {std::string(kRecognise) + "&mode=", "Param mode is not set"},
      {"mode=nomode&doc_type=mrz.*&cur_date=01.01.2024", "IdSessionSettings::SetCurrentMode: mode nomode is not supported"},
  };
  for (const auto& c : cases) {
    const Reply reply = service_->Post("/api/VudRest/scanner/" + id_ + "/session/start", c.body);
    EXPECT_EQ(reply.status, 500u) << c.body;
    EXPECT_EQ(reply.json["response"].asString().rfind(c.error, 0), 0u) << c.body << ": " << reply.body;
  }
  EXPECT_EQ(Sessions().size(), 0u) << "a failed start enters nothing";
}

TEST_F(SessionTest, ASessionAccumulatesItsFramesUntilReset) {
  const std::string session = StartSession();
  EXPECT_TRUE(std::regex_match(session, std::regex("[0-9A-F]{32}"))) << session;
  EXPECT_EQ(Sessions(), ParseJson("[\"" + session + "\"]"));

  const Reply first = Session(session, "scan_recognize");
  ASSERT_EQ(first.status, 200u) << first.body.substr(0, 400);
  const Json::Value& recog = first.json["response"]["recog_res"];
  EXPECT_FALSE(first.json["response"].isMember("scan_res")) << "not asked for";
  EXPECT_EQ(recog["type"].asString(), "mrz.mrp");
  EXPECT_EQ(recog["has_rfid"].asInt(), 1);
  EXPECT_EQ(recog["match"]["match_results_received"].asInt(), 1);
  const Json::Value& page = recog["match"]["templates"]["page"];
  EXPECT_EQ(page["frame_index"].asInt(), 0);
  EXPECT_EQ(page["attributes"]["layers"].asString(), "ir,uv") << "the frame carries the other lights as layers";
  EXPECT_EQ(page["template_quad"], ParseJson("[[0.0, 0.0], [1000.0, 0.0], [1000.0, 704.0], [0.0, 704.0]]"));
  EXPECT_EQ(page["template_size"], ParseJson("[500, 352]"));
  const double scale[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 1};
  ASSERT_EQ(page["template_transform"].size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(page["template_transform"][i].asDouble(), scale[i], 1e-12) << i;
  EXPECT_EQ(recog["props"]["full_mrz"]["value"].asString(), Script().full_mrz);
  EXPECT_EQ(recog["props"]["full_mrz"]["corresponding_raw_fields"], ParseJson("[]"));
  EXPECT_EQ(recog["props"]["name"]["corresponding_raw_fields"], ParseJson("[\"name_raw\"]"));
  EXPECT_EQ(recog["props"]["check_1000000006001"]["value"].asString(), "passed");
  EXPECT_EQ(recog["image_fields"]["photo"]["quad"], ParseJson("[[0.0, 0.0], [10.0, 0.0], [10.0, 20.0], [0.0, 20.0]]"));
  EXPECT_EQ(recog["image_fields"]["photo"]["value"].asString().rfind("/9j/", 0), 0u) << "a JPEG";

  const Reply second = Session(session, "scan_recognize/");
  EXPECT_EQ(second.json["response"]["recog_res"]["match"]["match_results_received"].asInt(), 2);
  EXPECT_EQ(second.json["response"]["recog_res"]["match"]["templates"]["page"]["frame_index"].asInt(), 1);
  EXPECT_DOUBLE_EQ(second.json["response"]["recog_res"]["match"]["templates"]["page"]["confidence"].asDouble(), 0.75);

  EXPECT_EQ(Session(session, "reset").body, R"({"response":"Session reset","status":"ok"})");
  const Reply after_reset = Session(session, "scan_recognize");
  EXPECT_EQ(after_reset.json["response"]["recog_res"]["match"]["match_results_received"].asInt(), 1);
  EXPECT_DOUBLE_EQ(after_reset.json["response"]["recog_res"]["match"]["templates"]["page"]["confidence"].asDouble(), 0.625)
      << "the recognizer started over";

  EXPECT_EQ(Session(session, "stop").body, R"({"response":"Session stopped","status":"ok"})");
  EXPECT_EQ(Sessions().size(), 0u);
  for (const char* action : {"stop", "reset", "scan_recognize", "read_rfid"}) {
    const Reply gone = Session(session, action);
    EXPECT_EQ(gone.status, 500u) << action;
    EXPECT_EQ(gone.json["response"].asString(), "No such session ID") << action;
  }
}

TEST_F(SessionTest, TheStartParametersGovernEveryScanOfTheSession) {
  const std::string session = StartSession(std::string(kRecognise) + "&ret_scan_res=true&vud_mode=vis");
  const Json::Value answer = Session(session, "scan_recognize").json["response"];
  EXPECT_EQ(answer["scan_res"].getMemberNames(), std::vector<std::string>{"vis"});
  EXPECT_EQ(answer["recog_res"]["match"]["templates"]["page"]["attributes"]["layers"].asString(), "")
      << "a frame without infrared and ultraviolet still recognises";
  const std::string other = StartSession();
  EXPECT_EQ(Sessions().size(), 2u);
  EXPECT_NE(other, session);
}

TEST_F(SessionTest, RecognitionWithoutASession) {
  const Reply reply = service_->Post("/api/VudRest/scanner/" + id_ + "/scan_recognize", kRecognise);
  ASSERT_EQ(reply.status, 200u) << reply.body.substr(0, 300);
  EXPECT_EQ(reply.json["response"].getMemberNames(), std::vector<std::string>{"recog_res"});
  EXPECT_EQ(reply.json["response"]["recog_res"]["match"]["match_results_received"].asInt(), 1);
  EXPECT_EQ(Sessions().size(), 0u);
  const Reply with_images =
      service_->Post("/api/VudRest/scanner/" + id_ + "/scan_recognize", std::string(kRecognise) + "&ret_scan_res=true");
  EXPECT_EQ(with_images.json["response"]["scan_res"].getMemberNames(), (std::vector<std::string>{"ir", "uv", "vis"}));
  // Refused before any scan reaches the reader.
  ostrek::veska::TakeCallLog();
  const Reply infrared = service_->Post("/api/VudRest/scanner/" + id_ + "/scan_recognize", std::string(kRecognise) + "&vud_mode=ir");
  EXPECT_EQ(infrared.json["response"].asString(), "Recognition without visible range is not possible");
  for (const std::string& call : ostrek::veska::TakeCallLog()) EXPECT_EQ(call.rfind("GetAndDecodeImageLC", 0), std::string::npos);
}

TEST(CurrentDateTest, OnlyRealDatesPass) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"31.12.2024", "31.12.2024"}, {"01.01.0001", "01.01.0001"}, {"2024-12-31", "00.00.0000"},
      {"3l.12.2024", "00.00.0000"}, {"32.12.2024", "00.00.0000"}, {"00.12.2024", "00.00.0000"},
      {"12.13.2024", "00.00.0000"}, {"1.1.2024", "00.00.0000"},   {"31.12.2024x", "00.00.0000"},
      {"31.12.20\xC3\xA9", "00.00.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::CheckedCurrentDate(c.text), c.expected) << c.text;
}

// ---- chip reading with a fake scanner ------------------------------------------------------

class FakeChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_ = std::make_shared<FakeScanner>(std::map<std::string, std::string>{{"id", "R"}, {"rfid_supported", "true"}},
                                            kThreeLights);
    no_rfid_ = std::make_shared<FakeScanner>(std::map<std::string, std::string>{{"id", "N"}, {"rfid_supported", "false"}},
                                             kThreeLights);
    service_ = std::make_unique<ServiceUnderTest>(FakeScanEngine({reader_, no_rfid_}), SampleIdEngine());
  }
  std::string Start(const std::string& scanner) {
    return service_->Post("/api/VudRest/scanner/" + scanner + "/session/start", kRecognise).json["response"]["session_id"].asString();
  }

  std::shared_ptr<FakeScanner> reader_, no_rfid_;
  std::unique_ptr<ServiceUnderTest> service_;
};

TEST_F(FakeChipTest, TheChipIsOpenedWithTheRecognisedMrzAndFedIntoTheSession) {
  reader_->chip_entries = {{"dg1", "D1"}, {"dg2", "D2"}, {"mrz", std::string("MRZTEXT\0x", 9)}, {"photo", "JPG"}};
  const std::string session = Start("R");
  // Before anything is recognised the scanner's own (empty) key is used.
  service_->Post("/api/VudRest/session/" + session + "/read_rfid");
  ASSERT_EQ(service_->Post("/api/VudRest/session/" + session + "/scan_recognize").status, 200u);
  const Reply reply = service_->Post("/api/VudRest/session/" + session + "/read_rfid/");
  ASSERT_EQ(reply.status, 200u) << reply.body.substr(0, 300);
  EXPECT_EQ(reader_->chip_keys(), (std::vector<std::string>{"", Script().full_mrz}));
  const Json::Value& answer = reply.json["response"];
  EXPECT_EQ(answer["rfid_res"], ParseJson(R"({"dg1": "RDE=", "dg2": "RDI=", "mrz": "MRZTEXT", "photo": "SlBH"})"));
  EXPECT_EQ(answer["recog_res"]["match"]["match_results_received"].asInt(), 3);
  EXPECT_TRUE(answer["recog_res"]["match"]["templates"].isMember("mrz.mrp:rfid"));
  EXPECT_EQ(answer["recog_res"]["match"]["templates"]["mrz.mrp:rfid"]["frame_index"].asInt(), 2);
  EXPECT_EQ(answer["recog_res"]["props"]["rfid_mrz"]["value"].asString(), "MRZTEXT");
  std::lock_guard<std::mutex> lock(ScriptMutex());
  EXPECT_EQ(ParseJson(Script().packets.back()), ParseJson(R"({"doc_type": "mrz.mrp", "physical_fields": {
      "rfid_mrz": {"value": "MRZTEXT", "type": "String"}, "rfid_photo": {"value": "SlBH", "type": "Image"}}})"));
}

TEST_F(FakeChipTest, ChipFailures) {
  const std::string session = Start("R");
  reader_->chip_status = 1;
  EXPECT_EQ(service_->Post("/api/VudRest/session/" + session + "/read_rfid").json["response"].asString(), "Failed to read chip");
  const std::string other = Start("N");
  EXPECT_EQ(service_->Post("/api/VudRest/session/" + other + "/read_rfid").json["response"].asString(),
            "Rfid reading is not supported");
  EXPECT_EQ(no_rfid_->chip_keys().size(), 0u);
  // The failures served their tickets.
  reader_->chip_status = 0;
  reader_->chip_entries = {{"uid", "\x04\xA2\x3B\x1C"}};
  const Reply card = service_->Post("/api/VudRest/session/" + session + "/read_rfid");
  EXPECT_EQ(card.json["response"]["rfid_res"], ParseJson(R"({"uid": "BKI7HA=="})"));
}

}  // namespace
}  // namespace rest_testing
