// Grid feature engines: window sampling, scaling and fitting, the border
// median, layouts, and the features of the committed digit windows against
// NumPy's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "nn/charrec/feature_engine.h"
#include "nn/charrec/tests/recognizer_fixture.h"
#include "piximg/record.h"

namespace {

using namespace charrec_testing;
using grid_features::FitToAspectAndSample;
using grid_features::GetBorderMedian;
using grid_features::SampleToGrid;

// A float image that owns its pixels, filled from values row by row.
struct FloatImage {
  FloatImage(int width, int height, int channels, const std::vector<float>& values = {}) {
    EXPECT_EQ(piximg::SetupPrototype(guard.get(), width, height, channels, TYP_REAL32), 0);
    for (int y = 0; y < height; ++y) {
      float* row = piximg::GetLine<float>(guard.get(), y);
      for (int i = 0; i < width * channels; ++i) {
        const std::size_t at = static_cast<std::size_t>(y) * width * channels + i;
        row[i] = at < values.size() ? values[at] : static_cast<float>(at);
      }
    }
  }
  std::vector<float> Values() const {
    std::vector<float> out;
    for (int y = 0; y < guard.get().height; ++y) {
      const float* row = piximg::GetLine<float>(guard.get(), y);
      out.insert(out.end(), row, row + guard.get().width * guard.get().channels);
    }
    return out;
  }
  PixImg& get() { return guard.get(); }
  piximg::ImageGuard guard;
};

TEST(GridFeatures, SamplingTakesTheCentresOfTheSourceCells) {
  FloatImage source(4, 4, 1);
  FloatImage half(2, 2, 1);
  ASSERT_EQ(SampleToGrid(half.get(), source.get()), 0);
  EXPECT_EQ(half.Values(), (std::vector<float>{0, 2, 8, 10}));
  FloatImage same(4, 4, 1);
  ASSERT_EQ(SampleToGrid(same.get(), source.get()), 0);
  EXPECT_EQ(same.Values(), source.Values());
  FloatImage larger(5, 4, 1);
  EXPECT_EQ(SampleToGrid(larger.get(), source.get()), -1);
  FloatImage other_channels(2, 2, 3);
  EXPECT_LT(SampleToGrid(other_channels.get(), source.get()), 0);
}

TEST(GridFeatures, FittingCentresTheWindowOnItsCanvas) {
  // A window 20 wide and 31 high on a canvas 43 wide: 11 columns of fill on
  // the left, 12 on the right.
  FloatImage window(20, 31, 1);
  FloatImage canvas(43, 31, 1);
  const float fill = -1.0f;
  ASSERT_EQ(FitToAspectAndSample(canvas.get(), window.get(), &fill, 43.0f / 31.0f), 0);
  const std::vector<float> out = canvas.Values();
  for (int y = 0; y < 31; ++y) {
    for (int x = 0; x < 43; ++x) {
      const float expected = x < 11 || x >= 31 ? -1.0f : static_cast<float>(y * 20 + x - 11);
      ASSERT_EQ(out[y * 43 + x], expected) << x << "," << y;
    }
  }
  // A wider window is cropped about its centre.
  FloatImage wide(50, 10, 1);
  FloatImage cropped(14, 10, 1);
  ASSERT_EQ(FitToAspectAndSample(cropped.get(), wide.get(), &fill, 1.4f), 0);
  EXPECT_EQ(cropped.Values()[0], 18.0f);
}

TEST(GridFeatures, BorderMedianOfTheRingOrOfAllValues) {
  std::vector<float> sixteen(16);
  for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<float>((i * 5) % 16);
  FloatImage four(4, 4, 1, sixteen);
  EXPECT_EQ(GetBorderMedian(four.get(), 2), 8.0f);  // 2 is not below 4 / 2: all values
  std::vector<float> twenty_five(25, 100.0f);
  for (int i = 0; i < 25; ++i) {
    const int x = i % 5, y = i / 5;
    if (x == 0 || x == 4 || y == 0 || y == 4) twenty_five[i] = static_cast<float>(i);
  }
  FloatImage five(5, 5, 1, twenty_five);
  // The ring: 0..4, 5, 9, 10, 14, 15, 19, 20..24; index 8 of 16 is 14.
  EXPECT_EQ(GetBorderMedian(five.get(), 1), 14.0f);
  FloatImage one(1, 1, 1, {3.0f});
  EXPECT_EQ(GetBorderMedian(one.get(), 0), 3.0f);
  // NaN sorts above every number.
  FloatImage with_nan(4, 1, 1, {NAN, 2.0f, 1.0f, 3.0f});
  EXPECT_EQ(GetBorderMedian(with_nan.get(), 0), 3.0f);
}

TEST(GridFeatures, DarkWindowsKeepTheirValuesInTheContrastStretch) {
  FloatImage dark(4, 4, 1, std::vector<float>(16, 0.05f));
  grid_features::StretchContrast(dark.get());
  EXPECT_EQ(dark.Values(), std::vector<float>(16, 0.05f));
  std::vector<float> mixed(16, 0.5f);
  mixed[0] = 0.0f;
  FloatImage bright(4, 4, 1, mixed);
  grid_features::StretchContrast(bright.get());
  // The threshold is level 128 (40 % lie at or above it): those pixels do
  // not lie above it and become 0.7 v + 0.3.
  EXPECT_EQ(bright.Values()[1], 0.7f * 0.5f + 0.3f);
  EXPECT_EQ(bright.Values()[0], 0.3f);
}

pb::Recognizer ColourModel(bool channel_major) {
  pb::Recognizer model = BaseModel("abcdef", 2, 1, pb::Recognizer_FeatureExtractor_FeatureEngineType_COLOUR_GRID);
  AddNeuron(model, 2, 1, 3);
  if (channel_major) model.set_feature_layout(pb::Recognizer_FeatureLayout_CHANNEL_MAJOR);
  return model;
}

std::vector<float> Features(const Recognizer& r, PixImg& image, const MinRect& window, int expected_result = 0) {
  EXPECT_EQ(MinCharRecogBindFeaturesImage(r.session, &image), 0);
  FloatArray features;
  EXPECT_EQ(MinCharRecogApply(features.get(), &window, r.session), expected_result);
  return std::vector<float>(features.array.data, features.array.data + features.array.count);
}

TEST(GridFeatures, ChannelMajorLayoutOfAThreeChannelEngine) {
  FloatImage image(2, 1, 3, {1, 2, 3, 4, 5, 6});
  Recognizer channel_major(ColourModel(true));
  Recognizer pixel_major(ColourModel(false));
  ASSERT_EQ(channel_major.result, 0);
  ASSERT_EQ(pixel_major.result, 0);
  EXPECT_EQ(Features(channel_major, image.get(), {0, 0, 2, 1}), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(Features(pixel_major, image.get(), {0, 0, 2, 1}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // The three-channel engine does not enlarge windows smaller than its grid.
  Features(pixel_major, image.get(), {0, 0, 1, 1}, -1);
}

TEST(GridFeatures, OneChannelEnginesAverageTheChannels) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  model.set_feature_layout(pb::Recognizer_FeatureLayout_CHANNEL_MAJOR);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  FloatImage image(2, 1, 3, {1, 2, 3, 6, 6, 6});
  EXPECT_EQ(Features(r, image.get(), {0, 0, 2, 1}), (std::vector<float>{2, 6}));
}

TEST(GridFeatures, BindingNeedsAFloatImageAndWindowsInsideIt) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  piximg::ImageGuard bytes;
  ASSERT_EQ(piximg::SetupPrototype(bytes.get(), 4, 4, 1, TYP_UINT8), 0);
  EXPECT_EQ(MinCharRecogBindFeaturesImage(r.session, &bytes.get()), -1);
  EXPECT_EQ(MinCharRecogBindFeaturesImage(r.session, nullptr), -1);
  EXPECT_EQ(MinCharRecogBindFeaturesImage(nullptr, &bytes.get()), -1);
  FloatArray features;
  const MinRect window{0, 0, 2, 1};
  EXPECT_LT(MinCharRecogApply(features.get(), &window, r.session), 0);  // nothing bound
  FloatImage image(4, 4, 1);
  ASSERT_EQ(MinCharRecogBindFeaturesImage(r.session, &image.get()), 0);
  const MinRect outside{3, 3, 2, 2};
  EXPECT_LT(MinCharRecogApply(features.get(), &outside, r.session), 0);
  EXPECT_EQ(MinCharRecogApply(features.get(), nullptr, r.session), -1);
  ASSERT_EQ(MinCharRecogApply(features.get(), &window, r.session), 0);
  EXPECT_EQ(MinCharRecogApply(features.get(), &window, r.session), -1);  // the array holds data
  // Smoothing needs the float Gaussian: refused as not implemented.
  pb::Recognizer smoothed = model;
  smoothed.mutable_feature_extractor()->set_presmoothing_sigma_x(1.0f);
  Recognizer s(smoothed);
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(MinCharRecogBindFeaturesImage(s.session, &image.get()), -3);
}

TEST(GridFeatures, SessionsRefuseOtherLayouts) {
  pb::Recognizer_FeatureExtractor settings = BaseModel("").feature_extractor();
  settings.set_presmoothing_sigma_x(1.2f);
  const auto engine = CreateFeatureEngine(settings);
  ASSERT_NE(engine, nullptr);
  const MinRect grown = engine->GetWindowWithMargin({10, 20, 5, 6});
  EXPECT_EQ(grown.x, 6);
  EXPECT_EQ(grown.y, 20);
  EXPECT_EQ(grown.width, 13);
  EXPECT_EQ(grown.height, 6);
  EXPECT_EQ(engine->GetFeaturesPrototype().width, 2);
  const auto session = engine->CreateSession();
  std::vector<float> features = {42.0f};
  EXPECT_EQ(session->ComputeFeatures({0, 0, 2, 1}, features, 2), -3);
  EXPECT_EQ(features, std::vector<float>{42.0f});
  settings.clear_presmoothing_sigma_y();
  EXPECT_EQ(CreateFeatureEngine(settings), nullptr);
}

TEST(GridFeatures, FitAspectFeaturesDependOnTheirWindowOnly) {
  pb::Recognizer model = BaseModel("ab", 4, 4);
  AddNeuron(model, 4, 4, 1);
  model.mutable_feature_extractor()->set_grid_mode(pb::Recognizer_FeatureExtractor_GridMode_GRID_FIT_ASPECT);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  std::vector<float> values(16 * 12);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 37) % 100) / 100.0f;
  FloatImage image(16, 12, 1, values);
  ASSERT_EQ(MinCharRecogBindFeaturesImage(r.session, &image.get()), 0);
  auto features = [&](const MinRect& window) {
    FloatArray out;
    EXPECT_EQ(MinCharRecogApply(out.get(), &window, r.session), 0);
    return std::vector<float>(out.array.data, out.array.data + out.array.count);
  };
  const std::vector<float> first = features({0, 0, 8, 12});
  features({4, 0, 8, 12});  // overlaps the first window
  EXPECT_EQ(features({0, 0, 8, 12}), first);
  ASSERT_EQ(first.size(), 16u);
  for (float v : first) EXPECT_LE(v, 1.0f / 3.0f + 1e-6f);
}

const std::string kDigits = QZ_SOURCE_DIR "/nn/testdata/charrec/";

// The committed strip of 20 digit windows, 24 x 32 each: 0-9 in OCR-B, then in DejaVu Sans.
struct DigitStrip {
  DigitStrip() {
    const std::string bytes = ReadFile(kDigits + "digits_strip.f32");
    std::int32_t size[2];
    std::memcpy(size, bytes.data(), 8);
    std::vector<float> values((bytes.size() - 8) / 4);
    std::memcpy(values.data(), bytes.data() + 8, values.size() * 4);
    image = std::make_unique<FloatImage>(size[0], size[1], 1, values);
  }
  std::unique_ptr<FloatImage> image;
};

std::vector<float> ReadFloats(const std::string& name) {
  const std::string bytes = ReadFile(kDigits + name);
  std::vector<float> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

TEST(DigitRecognizer, SampledFeaturesAreTheWindowsCellCentres) {
  Recognizer r(ReadFile(kDigits + "digits_sample.pb"));
  ASSERT_EQ(r.result, 0);
  DigitStrip strip;
  const std::vector<float> expected = ReadFloats("digits_sample_features.f32");
  for (int k = 0; k < 20; ++k) {
    const std::vector<float> features = Features(r, strip.image->get(), {24 * k, 0, 24, 32});
    EXPECT_EQ(features, std::vector<float>(expected.begin() + 256 * k, expected.begin() + 256 * (k + 1))) << k;
  }
  // A window smaller than the grid is enlarged to it first.
  EXPECT_EQ(Features(r, strip.image->get(), {30, 8, 8, 8}), ReadFloats("digits_small_features.f32"));
}

TEST(DigitRecognizer, ReadsTheCommittedWindows) {
  Recognizer r(ReadFile(kDigits + "digits.pb"));
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(MinCharRecogGetClassCount(r.session), 10);
  DigitStrip strip;
  const std::vector<float> scaled = ReadFloats("digits_scale_features.f32");
  const std::vector<float> probabilities = ReadFloats("digits_probabilities.f32");
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  std::vector<MinOcrAlternative> alternatives(10);
  MinOcrCell cell{alternatives.data(), 10};
  for (int k = 0; k < 20; ++k) {
    const std::vector<float> features = Features(r, strip.image->get(), {24 * k, 0, 24, 32});
    ASSERT_EQ(features.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(features[i], scaled[256 * k + i], 1e-6f) << k << " " << i;
    const MinRecogFloatArray inputs{const_cast<float*>(features.data()), 256};
    FloatArray outputs;
    ASSERT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, table.get()->count - 1, r.session, nullptr, -1.0f),
              0);
    ASSERT_EQ(outputs.array.count, 10);
    for (int c = 0; c < 10; ++c) EXPECT_NEAR(outputs.array.data[c], probabilities[10 * k + c], 1e-5f) << k;
    ASSERT_EQ(MinCharRecogGetAlternatives(&cell, outputs.get(), r.session), 0);
    int best = 0;
    for (int c = 1; c < 10; ++c) {
      if (alternatives[c].confidence > alternatives[best].confidence) best = c;
    }
    EXPECT_EQ(alternatives[best].code, '0' + k % 10) << "window " << k;
  }
}

// The convolutional recognizer and its twin with linquant8 convolutions read
// the committed windows' features; the float one gives PyTorch's
// probabilities.
TEST(DigitRecognizer, ConvolutionalNetworksReadTheCommittedWindows) {
  const std::vector<float> scaled = ReadFloats("digits_scale_features.f32");
  const std::vector<float> probabilities = ReadFloats("digits_conv_probabilities.f32");
  for (const char* name : {"digits_conv.pb", "digits_conv_u8.pb"}) {
    Recognizer r(ReadFile(kDigits + name));
    ASSERT_EQ(r.result, 0) << name;
    MinRecogMLPLayersInfoGuard table;
    ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
    const bool quantised = std::string(name) == "digits_conv_u8.pb";
    for (int k = 0; k < 20; ++k) {
      std::vector<float> features(scaled.begin() + 256 * k, scaled.begin() + 256 * (k + 1));
      const MinRecogFloatArray inputs{features.data(), 256};
      FloatArray outputs;
      ASSERT_EQ(
          MinCharRecogApplyLayers(outputs.get(), &inputs, 0, table.get()->count - 1, r.session, nullptr, -1.0f), 0);
      ASSERT_EQ(outputs.array.count, 10);
      int best = 0;
      for (int c = 1; c < 10; ++c) {
        if (outputs.array.data[c] > outputs.array.data[best]) best = c;
      }
      EXPECT_EQ(best, k % 10) << name << " window " << k;
      if (!quantised) {
        for (int c = 0; c < 10; ++c) EXPECT_NEAR(outputs.array.data[c], probabilities[10 * k + c], 1e-5f) << k;
      }
    }
  }
}

}  // namespace
