// The stand-in reader library: no reader by default, the simulated reader of
// a folder, and the records its captures fill.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/veska3/simulated_reader.h"
#include "platform/veska3/veska3.h"
#include "testing/png_samples.h"
#include "testing/temp_dir.h"

namespace {

namespace veska = ostrek::veska;

class Veska3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(veska::kSimulatedScannerVariable);
    ::unsetenv(veska::kSimulatedCaptureTimeVariable);
    veska::SetSimulatedReader(std::nullopt);
  }
  void TearDown() override {
    ::unsetenv(veska::kSimulatedScannerVariable);
    ::unsetenv(veska::kSimulatedCaptureTimeVariable);
    veska::SetSimulatedReader(std::nullopt);
  }

  int Init(int vendor, int model) {
    veska::SelectScanner(vendor, model);
    return veska::InitReaderEx(&reader_, &passport_, L"veska3.ini");
  }

  veska::tagREADER_DATA reader_;
  veska::PASSPORT_DATAEX passport_;
};

// A sample image as libpng's own simplified reader decodes it, grey or RGB.
std::vector<uint8_t> Sample(const char* name, bool colour) {
  return qz_testing::ReadPngSample(std::string(QZ_SIMULATED_SCANNER_DIR) + "/" + name, colour);
}

bool Same(const uint8_t* pixels, const std::vector<uint8_t>& expected) {
  return pixels != nullptr && !expected.empty() && std::memcmp(pixels, expected.data(), expected.size()) == 0;
}

TEST_F(Veska3Test, WithoutSettingNoReaderAnswers) {
  for (int model : {531, 532, 534}) EXPECT_NE(Init(6442, model), 0);
  int32_t width = -1, height = -1;
  EXPECT_NE(veska::GetNormalImageSizeEx(&width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_NE(veska::GetAndDecodeImageLC(7, &passport_, true), 0);
}

TEST_F(Veska3Test, TheFolderOfTheSettingIsOneReaderOfModel531) {
  ::setenv(veska::kSimulatedScannerVariable, QZ_SIMULATED_SCANNER_DIR, 1);
  EXPECT_NE(Init(6442, 532), 0);
  EXPECT_NE(Init(1234, 531), 0);
  ASSERT_EQ(Init(6442, 531), 0);
  EXPECT_EQ(passport_.serial_number, 1u);
  int32_t width = 0, height = 0;
  ASSERT_EQ(veska::GetNormalImageSizeEx(&width, &height), 0);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 704);

  struct Case {
    int code;
    uint8_t* veska::PASSPORT_DATAEX::*field;
    const char* file;
    bool colour;
  };
  const Case cases[] = {
      {7, &veska::PASSPORT_DATAEX::colour_pixels, "vis.png", true},
      {8, &veska::PASSPORT_DATAEX::grey_pixels, "ir.png", false},
      {9, &veska::PASSPORT_DATAEX::ultraviolet_pixels, "uv.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(veska::SetFrameSizeModeLC(c.code, true, &passport_), 0);
    ASSERT_EQ(veska::GetAndDecodeImageLC(c.code, &passport_, true), 0);
    EXPECT_TRUE(Same(passport_.*c.field, Sample(c.file, c.colour)));
  }
  // Preview captures fill the reader record.
  ASSERT_EQ(veska::GetAndDecodeImageLC(0, &passport_, true), 0);
  EXPECT_TRUE(Same(reader_.preview_pixels, Sample("ir.png", false)));
  EXPECT_NE(veska::GetAndDecodeImageLC(14, &passport_, true), 0);
}

TEST_F(Veska3Test, AFolderThatCannotServeAnswersNoReader) {
  const qz_testing::TempDir dir("veska3_test_");
  const std::filesystem::path& folder = dir.path();
  for (const char* name : {"vis.png", "ir.png"}) {
    std::filesystem::copy_file(std::string(QZ_SIMULATED_SCANNER_DIR) + "/" + name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_THROW(veska::LoadSimulatedReader(folder.string()), std::runtime_error);
  ::setenv(veska::kSimulatedScannerVariable, folder.c_str(), 1);
  EXPECT_NE(Init(6442, 531), 0);
}

void WritePng(const std::filesystem::path& path, png_uint_32 format, std::vector<uint8_t> pixels, int width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = 1;
  image.format = format;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

TEST_F(Veska3Test, LoadedImagesTakeTheChannelsOfTheirLight) {
  const qz_testing::TempDir dir("veska3_test_");
  const std::filesystem::path& folder = dir.path();
  WritePng(folder / "vis.png", PNG_FORMAT_GRAY, {10, 200}, 2);
  WritePng(folder / "ir.png", PNG_FORMAT_RGB, {255, 0, 0, 0, 0, 255}, 2);
  WritePng(folder / "uv.png", PNG_FORMAT_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, 2);
  const veska::SimulatedReader reader = veska::LoadSimulatedReader(folder.string());
  // Grey repeated into colour; colour weighed into grey (BT.601); alpha
  // dropped.
  EXPECT_EQ(reader.visible.pixels, (std::vector<uint8_t>{10, 10, 10, 200, 200, 200}));
  EXPECT_EQ(reader.infrared.pixels, (std::vector<uint8_t>{76, 29}));
  EXPECT_EQ(reader.ultraviolet.pixels, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(reader.visible.width, 2);
  EXPECT_EQ(reader.infrared.channels, 1);
}

TEST_F(Veska3Test, FaultsOfASimulatedReaderReachTheCaller) {
  veska::SimulatedReader reader = veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR);
  reader.decode_result = 5;
  veska::SetSimulatedReader(reader);
  ASSERT_EQ(Init(6442, 531), 0);
  EXPECT_EQ(veska::GetAndDecodeImageLC(8, &passport_, true), 5);
  reader.decode_result = 0;
  reader.withhold_pixels = true;
  veska::SetSimulatedReader(reader);
  ASSERT_EQ(Init(6442, 531), 0);
  EXPECT_EQ(veska::GetAndDecodeImageLC(8, &passport_, true), 0);
  EXPECT_EQ(passport_.grey_pixels, nullptr);
}

TEST_F(Veska3Test, TheCallLogKeepsOnlyTheLatestCalls) {
  veska::SetSimulatedReader(veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR));
  ASSERT_EQ(Init(6442, 531), 0);
  veska::TakeCallLog();
  // A service's worth of scans: three captures and an idle each.
  for (int scan = 0; scan < 20000; ++scan) {
    for (int code : {7, 8, 9}) veska::GetAndDecodeImageLC(code, &passport_, true);
    veska::SetIdle();
  }
  const std::vector<std::string> calls = veska::TakeCallLog();
  ASSERT_EQ(calls.size(), veska::kCallLogLimit);
  EXPECT_EQ(calls.back(), "SetIdle");
  EXPECT_EQ(calls[calls.size() - 2], "GetAndDecodeImageLC 9");
  EXPECT_TRUE(veska::TakeCallLog().empty());
}

TEST_F(Veska3Test, CapturesTakeTheTimeOfTheSetting) {
  ::setenv(veska::kSimulatedScannerVariable, QZ_SIMULATED_SCANNER_DIR, 1);
  ::setenv(veska::kSimulatedCaptureTimeVariable, "150", 1);
  ASSERT_EQ(Init(6442, 531), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(veska::GetAndDecodeImageLC(7, &passport_, true), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  ::setenv(veska::kSimulatedCaptureTimeVariable, "soon", 1);
  EXPECT_NE(Init(6442, 531), 0);
}

}  // namespace
