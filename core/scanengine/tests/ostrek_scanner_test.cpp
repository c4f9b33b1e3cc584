// The scanner of one device: its description and id, its options, scans and
// their results.

#include <gtest/gtest.h>

#include <memory>

#include "common/exceptions.h"
#include "core/scanengine/ostrek_scanner.h"
#include "core/scanengine/scan_result_impl.h"
#include "core/scanengine/scan_settings.h"
#include "core/scanengine/scanner.h"
#include "core/scanengine/tests/fake_device.h"
#include "core/scanengine/tests/test_util.h"

namespace scan_test {
namespace {

using Ostrel::Light;
using Ostrel::PixelFormat;
using qz::common::InternalException;
using qz::common::InvalidArgumentException;
using qz::scan::OstrekScanner;
using qz::scan::Params;
using qz::scan::ParamsImpl;
using qz::scan::ParamsMetaInfo;

std::map<std::string, std::string> InfoOf(const qz::scan::ScannerInfo& info) {
  std::map<std::string, std::string> entries;
  for (auto it = info.begin(); it != info.end(); ++it) entries[it.GetKey()] = it.GetValue();
  return entries;
}

std::vector<std::string> KeysOf(const Params& params) {
  std::vector<std::string> keys;
  for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.GetKey());
  return keys;
}

std::vector<std::string> ImagesOf(const qz::scan::ScanResult& result) {
  std::vector<std::string> keys;
  for (auto it = result.ImagesBegin(); it != result.ImagesEnd(); ++it) keys.push_back(it.GetKey());
  return keys;
}

class ScannerTest : public ::testing::Test {
 protected:
  void TearDown() override { qz::scan::SetScanSettings({}); }

  std::shared_ptr<FakeDevice> Device(const std::string& name) {
    auto device = std::make_shared<FakeDevice>(name);
    device->frames[Light::White] = Frame(8, 6, PixelFormat::BayerGB8);
    device->frames[Light::IR] = Frame(8, 6, PixelFormat::Gray8);
    device->frames[Light::UV] = Frame(8, 6, PixelFormat::RGB8);
    return device;
  }

  // Options of a section that accepts any text, with the given values.
  Params LooseOptions(const std::map<std::string, std::string>& values) {
    std::string entries;
    for (const auto& [key, value] : values) entries += (entries.empty() ? "\"" : ", \"") + key + "\": {}";
    loose_.push_back(std::make_unique<ParamsMetaInfo>(Json("{" + entries + "}")));
    Params params(ParamsImpl(loose_.back().get()));
    for (const auto& [key, value] : values) params.Set(key.c_str(), value.c_str());
    return params;
  }

  qz::scan::ParamsMetaMap registry_ = OstrekRegistry();
  std::vector<std::unique_ptr<ParamsMetaInfo>> loose_;
};

TEST_F(ScannerTest, TheDeviceNameChoosesTheModelSections) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> info;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      // The id is SHA-1 of "ostrek" "M-ALPHA-04" "true" "X123" (sha1sum).
      {"M-ALPHA-04 X123",
       {{"brand", "ostrek"},
        {"id", "0293A380F4EAC002327100F6C84D2D4CDA84D605"},
        {"model", "M-ALPHA-04"},
        {"rfid_supported", "true"},
        {"serial_number", "X123"}},
       {"rfid_key"}},
      {"M-GAMMA 77", {{"brand", "ostrek"}, {"model", "M-GAMMA"}, {"rfid_supported", "false"}, {"serial_number", "77"}}, {}},
      {"M-DELTA 5", {{"brand", "ostrek"}, {"model", "M-DELTA"}, {"rfid_supported", "true"}, {"serial_number", "5"}},
       {"rfid_key"}},
      {"M-EPSILON serial with blanks",
       {{"brand", "ostrek"}, {"model", "M-EPSILON"}, {"rfid_supported", "true"}, {"serial_number", "serial with blanks"}},
       {"rfid_key"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrekScanner scanner(Device(c.name), registry_);
    std::map<std::string, std::string> info = InfoOf(scanner.GetInfo());
    const std::string id = info["id"];
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::map<std::string, std::string> expected = c.info;
    if (!expected.count("id")) info.erase("id");
    EXPECT_EQ(info, expected);
    EXPECT_EQ(KeysOf(scanner.GetParams()), c.params);
    EXPECT_EQ(KeysOf(scanner.GetOptions()), (std::vector<std::string>{"enable_ir", "enable_uv", "enable_vis"}));
  }
}

TEST_F(ScannerTest, TheIdIsStableAndFollowsTheSerial) {
  OstrekScanner first(Device("M-ALPHA-04 X123"), registry_);
  OstrekScanner again(Device("M-ALPHA-04 X123"), registry_);
  OstrekScanner other(Device("M-ALPHA-04 X124"), registry_);
  EXPECT_STREQ(first.GetInfo().Get("id"), again.GetInfo().Get("id"));
  EXPECT_STRNE(first.GetInfo().Get("id"), other.GetInfo().Get("id"));
  EXPECT_EQ(ThrownText<qz::common::InvalidKeyException>([&] { first.GetInfo().Get("serial"); }),
            "Invalid key \"serial\"");
}

TEST_F(ScannerTest, DevicesThatCannotBeDescribedAreRefused) {
  EXPECT_THROW(OstrekScanner(Device("M-ALPHA-04"), registry_), std::out_of_range);
  qz::scan::ParamsMetaMap partial = registry_;
  partial.erase("ostrek::default::options");
  EXPECT_EQ(ThrownText<InternalException>([&] { OstrekScanner(Device("M-DELTA 5"), partial); }),
            "Ostrek scanner \"M-DELTA 5\" is not supported");
  // A model with its own sections does not need the default ones.
  OstrekScanner gamma(Device("M-GAMMA 1"), partial);
  EXPECT_EQ(KeysOf(gamma.GetOptions()).size(), 3u);
}

TEST_F(ScannerTest, ScanDeliversTheImagesOfTheEnabledLights) {
  struct Case {
    const char* shows;
    std::map<std::string, std::string> options;
    std::set<Light> device_lights;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"every light", {{"enable_vis", "true"}, {"enable_ir", "true"}, {"enable_uv", "true"}},
       {Light::White, Light::IR, Light::UV}, {"ir", "uv", "vis"}},
      {"infrared alone", {{"enable_ir", "true"}}, {Light::IR}, {"ir"}},
      // No light enabled still runs a scan (the device then takes all), and
      // returns no image.
      {"none", {{"enable_vis", "false"}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    auto device = Device("M-ALPHA-04 X1");
    OstrekScanner scanner(device, registry_);
    const qz::scan::ScanResult result = scanner.Scan(LooseOptions(c.options));
    EXPECT_EQ(result.GetStatus(), 0);
    EXPECT_STREQ(result.GetErrorMessage(), "");
    EXPECT_EQ(ImagesOf(result), c.images);
    EXPECT_EQ(device->Scans(), std::vector<std::set<Light>>{c.device_lights});
    EXPECT_EQ(device->Stops(), 1);
  }
}

TEST_F(ScannerTest, ImagesCarryTheirLightsPixels) {
  auto device = Device("M-ALPHA-04 X1");
  OstrekScanner scanner(device, registry_);
  const qz::scan::ScanResult result = scanner.Scan();
  ASSERT_EQ(result.GetStatus(), 0);
  EXPECT_EQ(result.GetImage("vis").GetChannels(), 3);  // converted from the mosaic
  EXPECT_EQ(result.GetImage("ir").GetChannels(), 1);
  EXPECT_EQ(result.GetImage("uv").GetChannels(), 3);
  // Copies of a result share its images.
  const qz::scan::ScanResult copy = result;
  EXPECT_EQ(&copy.GetImage("ir"), &result.GetImage("ir"));
  EXPECT_FALSE(result.HasImage("xx"));
  EXPECT_THROW(result.GetImage("xx"), std::out_of_range);
}

TEST_F(ScannerTest, AnInvalidBooleanIsRefusedBeforeTheDeviceMoves) {
  auto device = Device("M-ALPHA-04 X1");
  OstrekScanner scanner(device, registry_);
  EXPECT_EQ(ThrownText<InvalidArgumentException>([&] { scanner.Scan(LooseOptions({{"enable_uv", "TRUE"}})); }),
            "Invalid value for bool option");
  EXPECT_TRUE(device->Scans().empty());
}

TEST_F(ScannerTest, SetOptionsIsAllOrNothing) {
  OstrekScanner scanner(Device("M-ALPHA-04 X1"), registry_);
  EXPECT_EQ(ThrownText<InvalidArgumentException>([&] {
              scanner.SetOptions(LooseOptions({{"enable_vis", "false"}, {"enable_ir", "maybe"}}));
            }),
            "Ivalid value for option enable_ir");
  EXPECT_STREQ(scanner.GetOptions().Get("enable_vis"), "true");
  EXPECT_THROW(scanner.SetOptions(LooseOptions({{"enable_xx", "true"}})), qz::common::InvalidKeyException);
  scanner.SetOptions(LooseOptions({{"enable_vis", "false"}, {"enable_uv", "false"}}));
  EXPECT_STREQ(scanner.GetOptions().Get("enable_vis"), "false");
  EXPECT_STREQ(scanner.GetOptions().Get("enable_ir"), "true");
  // A scan without options uses the scanner's own.
  const qz::scan::ScanResult result = scanner.Scan();
  EXPECT_EQ(ImagesOf(result), std::vector<std::string>{"ir"});
}

TEST_F(ScannerTest, FailedScansReportStatusOneWithTheirCause) {
  struct Case {
    const char* shows;
    std::string scan_error;
    std::string device_error;
    bool never_finish;
    bool drop_ir;
    std::string error;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"a device that cannot start", "busy", "", false, false, "Error occured during scanning: busy", {}},
      {"a light that does not come", "", "", false, true, "", {"vis"}},
      {"a light that does not come, with the device's reason", "", "lamp failed", false, true, "lamp failed", {"vis"}},
      {"a device that never finishes", "", "", true, false,
       "Scan timed out: the scanner did not finish within 100 ms", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Only the device that never finishes meets the short limit; the others
    // keep the default, however slowly the machine runs.
    qz::scan::SetScanSettings(c.never_finish ? qz::scan::ScanSettings{std::chrono::milliseconds(100)}
                                             : qz::scan::ScanSettings{});
    auto device = Device("M-ALPHA-04 X1");
    device->scan_error = c.scan_error;
    device->device_error = c.device_error;
    device->never_finish = c.never_finish;
    if (c.drop_ir) device->frames.erase(Light::IR);
    OstrekScanner scanner(device, registry_);
    const qz::scan::ScanResult result = scanner.Scan(LooseOptions({{"enable_vis", "true"}, {"enable_ir", "true"}}));
    EXPECT_EQ(result.GetStatus(), 1);
    EXPECT_EQ(result.GetErrorMessage(), c.error);
    EXPECT_EQ(ImagesOf(result), c.images);
    EXPECT_GE(device->Stops(), 1);  // the device is idle again, free for the next scan
    if (c.never_finish) {
      qz::scan::SetScanSettings({});
      device->never_finish = false;
      EXPECT_EQ(scanner.Scan().GetStatus(), 0);
    }
  }
}

TEST_F(ScannerTest, TheHandleForwardsToTheScanner) {
  auto device = Device("M-GAMMA 9");
  const qz::scan::Scanner handle(std::make_shared<OstrekScanner>(device, registry_));
  qz::scan::Scanner copy = handle;
  EXPECT_STREQ(copy.GetInfo().Get("model"), "M-GAMMA");
  EXPECT_EQ(ImagesOf(copy.Scan(copy.GetOptions())), (std::vector<std::string>{"ir", "uv", "vis"}));
  EXPECT_FALSE(copy.GetParams().Has("rfid_key"));
}

TEST(ScanResultTest, AResultWithoutImagesOrWithEmptyEntries) {
  qz::scan::ScanResultImpl failed;
  failed.error = "Scan timed out";
  const qz::scan::ScanResult result(failed);
  EXPECT_EQ(result.GetStatus(), 1);
  EXPECT_STREQ(result.GetErrorMessage(), "Scan timed out");
  EXPECT_FALSE(result.HasImage("vis"));
  EXPECT_THROW(result.GetImage("vis"), std::out_of_range);
  EXPECT_TRUE(result.ImagesBegin() == result.ImagesEnd());

  qz::scan::ScanResultImpl holes;
  (*holes.images)["vis"] = nullptr;
  const qz::scan::ScanResult with_hole(holes);
  EXPECT_TRUE(with_hole.HasImage("vis"));
  EXPECT_EQ(ThrownText<InternalException>([&] { with_hole.GetImage("vis"); }), "No such image");
  EXPECT_EQ(ThrownText<InternalException>([&] { with_hole.ImagesBegin().GetValue(); }), "Image is invalid");
}

}  // namespace
}  // namespace scan_test
