// The answer sections as clients receive them: written into the answer
// envelope, each answer held to the text jsoncpp's parse-and-write makes of
// the same calls written plainly (the way clients' answers always came).
#include "core/scanengine/rest/answer_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/base64.h"
#include "common/exceptions.h"
#include "common/testing/jsoncpp_rewrite.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/tests/canonical_json.h"
#include "core/scanengine/rest/tests/test_support.h"
#include "core/scanengine/scan_result_impl.h"
#include "id/id_result_impl.h"
#include "pellix/chipcard/scanner_chip_reading.h"

namespace api {
namespace {

using qz::common::Point;
using qz::common::Quadrangle;
using qz::id::IdTemplateDetectionResult;
using qz::common::testing::JsoncppRewrite;
using rest_testing::JpegShape;


// The answer's "response" for the calls; the answer's text must be what
// jsoncpp (and the canonical rewrite) make of the calls' plain text.
template <class Write>
Json::Value Answer(Write&& write) {
  std::ostringstream plain;
  {
    qz::yajl::Emitter emitter(&plain);
    qz::yajl::Emitter::ScopedObject root(emitter);
    write(emitter);
  }
  const std::string body = OkJsonResponse([&](qz::yajl::Emitter& emitter) {
                             qz::yajl::Emitter::ScopedObject root(emitter);
                             write(emitter);
                           }).body;
  const std::string envelope = "{\"status\":\"ok\",\"response\":" + plain.str() + "}";
  EXPECT_EQ(body, JsoncppRewrite(envelope));
  std::string canonical;
  EXPECT_TRUE(qz::rest::AppendCanonicalJson(envelope, canonical));
  EXPECT_EQ(body, canonical);
  return rest_testing::ParseJson(body)["response"];
}

IdTemplateDetectionResult Detection(const char* name, double confidence, double x0 = 10) {
  return IdTemplateDetectionResult(name, Quadrangle(Point(x0, 20), Point(x0 + 200, 25), Point(x0 + 190, 130), Point(x0 - 5, 120)),
                                   true, qz::common::Size(100, 50), confidence);
}

std::shared_ptr<qz::common::Image> Gray(int width, int height, unsigned char value) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height, value);
  return std::shared_ptr<qz::common::Image>(
      qz::common::CreateImageFromBuffer(pixels.data(), static_cast<int>(pixels.size()), width, height, width, 1));
}

TEST(RecognitionResultTest, KeepsTheLatestFrameOfEveryTemplate) {
  qz::id::IdResult result;
  result.GetImplementation().document_type = "deu.id";
  const FrameHistory frames = {{Detection("T", 0.1), Detection("U", 0.2)}, {}, {Detection("T", 0.3, 40), Detection("T", 0.9)}};
  const Json::Value recog = Answer([&](qz::yajl::Emitter& e) { WriteRecognitionResult(e, result, frames, nullptr); })["recog_res"];
  EXPECT_EQ(recog["type"].asString(), "deu.id");
  EXPECT_FALSE(recog.isMember("has_rfid")) << "no settings given";
  EXPECT_EQ(recog["match"]["match_results_received"].asInt(), 3);
  const Json::Value& templates = recog["match"]["templates"];
  EXPECT_EQ(templates.getMemberNames(), (std::vector<std::string>{"T", "U"}));
  EXPECT_EQ(templates["T"]["frame_index"].asInt(), 2);
  EXPECT_DOUBLE_EQ(templates["T"]["confidence"].asDouble(), 0.3);
  EXPECT_DOUBLE_EQ(templates["T"]["template_quad"][0][0].asDouble(), 40.0);
  EXPECT_EQ(templates["U"]["frame_index"].asInt(), 0);
  EXPECT_FALSE(templates["U"]["is_rejected"].asBool());
  EXPECT_EQ(templates["U"]["template_size"], rest_testing::ParseJson("[100, 50]"));
  EXPECT_FALSE(templates["U"].isMember("attributes"));
}

TEST(RecognitionResultTest, TheTransformMapsTheQuadrangleOntoTheTemplate) {
  IdTemplateDetectionResult detection = Detection("T", 0.5);
  detection.SetAttribute("b", "2");
  detection.SetAttribute("a", "1");
  qz::id::IdResult result;
  const Json::Value templates = Answer([&](qz::yajl::Emitter& e) {
    WriteRecognitionResult(e, result, {{detection}}, nullptr);
  })["recog_res"]["match"]["templates"];
  const Json::Value& m = templates["T"]["template_transform"];
  ASSERT_EQ(m.size(), 9u);
  const Quadrangle& quad = detection.GetQuadrangle();
  const double expected[4][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  for (int corner = 0; corner < 4; ++corner) {
    const double x = quad[corner].x, y = quad[corner].y;
    const double w = m[6].asDouble() * x + m[7].asDouble() * y + m[8].asDouble();
    EXPECT_NEAR((m[0].asDouble() * x + m[1].asDouble() * y + m[2].asDouble()) / w, expected[corner][0], 1e-9);
    EXPECT_NEAR((m[3].asDouble() * x + m[4].asDouble() * y + m[5].asDouble()) / w, expected[corner][1], 1e-9);
  }
  EXPECT_EQ(templates["T"]["attributes"], rest_testing::ParseJson(R"({"a": "1", "b": "2"})"));
}

TEST(RecognitionResultTest, AnEmptyHistoryAndADegenerateQuadrangle) {
  qz::id::IdResult result;
  const Json::Value none = Answer([&](qz::yajl::Emitter& e) { WriteRecognitionResult(e, result, {}, nullptr); })["recog_res"];
  EXPECT_EQ(none["type"].asString(), "none");
  EXPECT_EQ(none["match"], rest_testing::ParseJson(R"({"match_results_received": 0, "templates": {"none": {
      "frame_index": 0, "template_quad": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]], "template_size": [1, 1],
      "template_transform": [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]}}})"));
  const IdTemplateDetectionResult line("L", Quadrangle(Point(0, 0), Point(1, 1), Point(2, 2), Point(3, 3)), false,
                                       qz::common::Size(10, 10), 0.5);
  const Json::Value degenerate = Answer([&](qz::yajl::Emitter& e) {
    WriteRecognitionResult(e, result, {{line}}, nullptr);
  })["recog_res"]["match"]["templates"]["L"];
  EXPECT_EQ(degenerate["template_transform"], rest_testing::ParseJson("[1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]"));
  EXPECT_TRUE(degenerate["is_rejected"].asBool());
}

TEST(RecognitionResultTest, FieldsSegmentationAndImages) {
  qz::id::IdResult result;
  qz::id::IdResultImpl& impl = result.GetImplementation();
  impl.document_type = "deu.id";
  qz::id::IdTextField number("number", qz::common::OcrString("L01X"), true, 0.5);
  number.GetMutableBaseFieldInfo().SetAttribute("font", "ocr-b");
  impl.text_fields.emplace("number", number);
  impl.text_fields.emplace("name", qz::id::IdTextField("name", qz::common::OcrString("\xC3\x89VA"), false, 0.25));
  impl.raw_names_of_fields["number"] = {"number_raw", "mrz_number"};
  impl.forensic_check_fields.emplace("check_a", qz::id::IdCheckField("check_a", qz::id::IdCheckStatus_Passed, true, 1.0));
  impl.forensic_check_fields.emplace("check_b", qz::id::IdCheckField("check_b", qz::id::IdCheckStatus_Failed, true, 0.0));
  impl.forensic_text_fields.emplace("name", qz::id::IdTextField("name", qz::common::OcrString("X"), true, 0.75));
  qz::id::IdTemplateSegmentationResult first(true, 0.5);
  qz::id::IdTemplateSegmentationResult second(false, 0.25);
  const Quadrangle photo_quad(Point(1, 2), Point(3, 2), Point(3, 4), Point(1, 4));
  second.SetRawFieldQuadrangles("photo", photo_quad, photo_quad);
  impl.template_segmentation_results = {first, second};
  impl.image_fields.emplace("photo", qz::id::IdImageField("photo", *Gray(16, 8, 128), true, 0.5));
  impl.image_fields.emplace("sign", qz::id::IdImageField("sign", *Gray(8, 8, 20), false, 0.125));

  const Json::Value recog = Answer([&](qz::yajl::Emitter& e) { WriteRecognitionResult(e, result, {}, nullptr); })["recog_res"];
  const Json::Value& props = recog["props"];
  EXPECT_EQ(props["number"], rest_testing::ParseJson(R"({"value": "L01X", "is_rejected": false, "confidence": 0.5,
      "attributes": {"font": "ocr-b"}, "corresponding_raw_fields": ["mrz_number", "number_raw"]})"));
  EXPECT_EQ(props["check_a"]["value"].asString(), "passed");
  EXPECT_EQ(props["check_b"]["value"].asString(), "failed");
  EXPECT_EQ(props["name"], rest_testing::ParseJson(R"({"value": "X", "is_rejected": false, "confidence": 0.75})"))
      << "the forensic text group is written last";
  // Two segmentations write into one object: the last one's values stand.
  EXPECT_EQ(recog["templates_segmentation"]["is_rejected"].asBool(), true);
  EXPECT_DOUBLE_EQ(recog["templates_segmentation"]["confidence"].asDouble(), 0.25);
  EXPECT_EQ(recog["templates_segmentation"]["raw_fields"]["photo"],
            rest_testing::ParseJson("[[1.0, 2.0], [3.0, 2.0], [3.0, 4.0], [1.0, 4.0]]"));
  const Json::Value& images = recog["image_fields"];
  EXPECT_EQ(images["photo"]["quad"], recog["templates_segmentation"]["raw_fields"]["photo"]);
  EXPECT_FALSE(images["sign"].isMember("quad"));
  EXPECT_TRUE(images["sign"]["is_rejected"].asBool());
  EXPECT_EQ(JpegShape(images["photo"]["value"].asString()), (std::array<int, 3>{16, 8, 1}));
}

TEST(ScanResultsTest, WrittenUnlessAskedNotTo) {
  qz::scan::ScanResultImpl impl;
  impl.status = 0;
  (*impl.images)["vis"] = Gray(30, 20, 200);
  (*impl.images)["ir"] = Gray(30, 20, 100);
  const qz::scan::ScanResult scan(impl);
  for (const bool written : {true, false}) {
    const Json::Value answer = Answer([&](qz::yajl::Emitter& e) { WriteScanResults(e, scan, written); });
    ASSERT_EQ(answer.isMember("scan_res"), written);
    if (!written) continue;
    EXPECT_EQ(answer["scan_res"].getMemberNames(), (std::vector<std::string>{"ir", "vis"}));
    EXPECT_EQ(JpegShape(answer["scan_res"]["vis"].asString()), (std::array<int, 3>{30, 20, 1}));
  }
}

TEST(ScanResultsTest, AnImageWithLayersCannotBeSent) {
  std::shared_ptr<qz::common::Image> image = Gray(4, 4, 1);
  image->SetLayer("ir", *Gray(4, 4, 2));
  qz::scan::ScanResultImpl impl;
  impl.status = 0;
  (*impl.images)["vis"] = image;
  try {
    std::string text;
    qz::yajl::Emitter emitter(&text, qz::yajl::Form::kCanonical);
    qz::yajl::Emitter::ScopedObject root(emitter);
    WriteScanResults(emitter, qz::scan::ScanResult(impl), true);
    FAIL();
  } catch (const qz::common::NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Image::GetRequiredBase64BufferLength: not supported when Image has layers");
  }
}

qz::scan::RFIDResult Chip(const std::map<std::string, std::string>& entries) {
  qz::scan::RFIDResultImpl impl;
  impl.status = 0;
  for (const auto& [key, bytes] : entries) {
    (*impl.entries)[key] = qz::common::ByteString(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  return qz::scan::RFIDResult(impl);
}

TEST(RfidResultsTest, MrzAsTextTheRestInBase64) {
  const qz::scan::RFIDResult chip = Chip({{"dg1", "\x61\x5B"}, {"mrz", std::string("P<UTO\0junk", 10)}, {"photo", "\xFF\xD8"}});
  const Json::Value answer = Answer([&](qz::yajl::Emitter& e) { WriteRfidResults(e, chip); });
  EXPECT_EQ(answer["rfid_res"], rest_testing::ParseJson(R"({"dg1": "YVs=", "mrz": "P<UTO", "photo": "/9g="})"));
  const Json::Value uid = Answer([&](qz::yajl::Emitter& e) { WriteRfidResults(e, Chip({{"uid", "\x04\xA2\x3B\x1C"}})); });
  EXPECT_EQ(uid["rfid_res"], rest_testing::ParseJson(R"({"uid": "BKI7HA=="})"));
}

TEST(RfidResultsTest, ThePacketCarriesOnlyTheMrzAndThePhoto) {
  const std::string packet =
      ChipPacket("mrz.passport", Chip({{"dg1", "x"}, {"dg2", "y"}, {"mrz", std::string("AB\0C", 4)}, {"photo", "\xFF\xD8"}}));
  EXPECT_NE(packet.find('\n'), std::string::npos) << "indented";
  EXPECT_LT(packet.find("\"value\""), packet.find("\"type\""));
  EXPECT_EQ(rest_testing::ParseJson(packet), rest_testing::ParseJson(R"({"doc_type": "mrz.passport", "physical_fields": {
      "rfid_mrz": {"value": "AB", "type": "String"}, "rfid_photo": {"value": "/9g=", "type": "Image"}}})"));
  EXPECT_EQ(rest_testing::ParseJson(ChipPacket("", Chip({{"uid", "1"}}))),
            rest_testing::ParseJson(R"({"doc_type": "", "physical_fields": {}})"));
}

TEST(EnvelopeTest, TheFourAnswers) {
  EXPECT_EQ(OkJsonResponse(R"({"b": 1, "a": [1.5]})").body, R"({"response":{"a":[1.5],"b":1},"status":"ok"})");
  EXPECT_EQ(OkJsonResponse("").body, R"({"response":null,"status":"ok"})");
  EXPECT_EQ(OkJsonResponse("{oops").body, R"({"response":null,"status":"ok"})");
  EXPECT_EQ(OkMessageResponse("Session stopped").body, R"({"response":"Session stopped","status":"ok"})");
  const qz::http::Response bad = BadRequestResponse("Unknown request");
  EXPECT_EQ(bad.status, 400u);
  EXPECT_EQ(bad.body, R"({"response":"Unknown request","status":"error"})");
  const qz::http::Response error = ServerErrorResponse("a\"b\n\xC3");
  EXPECT_EQ(error.status, 500u);
  EXPECT_EQ(error.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(error.body, "{\"response\":\"a\\\"b\\n\xEF\xBF\xBD\",\"status\":\"error\"}");
}

TEST(EnvelopeTest, TheServersOwnRefusalsAreNotLogged) {
  const qz::http::Response refusal = ProtocolErrorResponse(413, "Payload too large");
  EXPECT_EQ(refusal.status, 413u);
  EXPECT_EQ(refusal.body, R"({"response":"Payload too large","status":"error"})");
}

TEST(EnvelopeTest, SessionIdsAre32UpperCaseHexDigits) {
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    const std::string id = NewSessionId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
}

}  // namespace
}  // namespace api

