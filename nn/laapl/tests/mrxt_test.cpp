// The recognizer backend: a recognizer made by the perceptron script against
// PyTorch, and a recognizer of the tests' own making behind the MinCharRecog
// functions for the geometry of its layer tables and every failure text.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "arch/task_group.h"
#include "common/json_document.h"
#include "nn/laapl/tests/applier_support.h"
#include "nn/laapl/tests/test_peer.h"

namespace qz::laapl {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Fake;
using testing::FakeFunctions;
using testing::Fixture;
using testing::Node;
using testing::Image;
using testing::Layer;
using testing::ResetFake;

TEST(RecognizerBackend, GivesTheOutputOfPyTorch) {
  // Max pooling 2/2, tanh, average pooling 2/2 over a 2-channel 16 x 12
  // input; the grid (stride 4, offset -2) mirrors it to 18 x 14.
  Bundle bundle;
  LayerApplier applier;
  const Node node(R"({"nn_path": "recognizer.pb"})");
  applier.Configure(node.root, bundle.Path(Fixture("")));
  EXPECT_FALSE(applier.IsNNT());
  EXPECT_EQ(applier.GetAlphabetCount(), 1u);
  EXPECT_EQ(applier.GetAlphabet(0), (std::vector<std::uint16_t>{'x', 'y'}));
  EXPECT_EQ(applier.GetOutputLayersV().size(), 0u);
  EXPECT_EQ(applier.GetInputImgWidth(), 16);
  EXPECT_EQ(applier.GetInputImgHeight(), 12);
  EXPECT_EQ(applier.GetInputImgChannels(), 2);
  EXPECT_EQ(applier.GetStrideX(), 4.0f);
  EXPECT_EQ(applier.GetStrideOffsetX(), -2);
  EXPECT_EQ(applier.GetOutputScaleX(), 0.25f);
  EXPECT_EQ(applier.GetMultScX(), 1.0f);
  Image image, out, planar;
  testing::FromPlanar(image, 16, 12, 2, testing::ReadArray<float>(Fixture("recognizer_16x12.in")));
  ASSERT_EQ(applier.ApplyParallel(out.img, image.img), 0);
  EXPECT_EQ(out->width, 4);
  EXPECT_EQ(out->height, 3);
  EXPECT_EQ(out->channels, 2);
  const std::vector<float> expected = testing::ReadArray<float>(Fixture("recognizer_16x12.out"));
  const std::vector<float> got = testing::Planar(out.img);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << i;
  MinSize size{};
  ASSERT_EQ(applier.ApplyParallel(planar.img, image.img, false, &size), 0);
  EXPECT_EQ(size.width, 4);
  EXPECT_EQ(size.height, 3);
  EXPECT_EQ(testing::Rows(planar.img), got);
  // The output mapped back: scale 0.25 makes 16 x 12 of 4 x 3, centred in
  // the 16 x 12 input.
  Image back;
  const MinSize input{16, 12};
  ASSERT_EQ(applier.TransformImageBack(back.img, out.img, true, true, &input), 0);
  EXPECT_EQ(back->width, 16);
  EXPECT_EQ(back->height, 12);
  EXPECT_EQ(applier.TransformImageBackMRXTAndComputeSoftmax(back.img, out.img, &size, &input, nullptr, 0.0f, 1.0f,
                                                            true, true),
            -3);
}

// An applier configured over the fake recognizer's layers.
void Configure(LayerApplier& applier, const std::string& keys = "") {
  Bundle bundle;
  LayerApplierTestPeer::UseFunctions(applier, FakeFunctions());
  const Node node(R"({"nn_path": "recognizer.pb")" + keys + "}");
  applier.Configure(node.root, bundle.Path(Fixture("")));
}

TEST(RecognizerBackend, GeometryOfTheLayerTable) {
  // One convolution with a 3-wide window, stride 2, no padding: scale 0.5,
  // shift -0.5, so output pixel 0 lies over input pixel 1.
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 0, 2, -1)});
  LayerApplier one;
  Configure(one);
  EXPECT_EQ(one.GetOutputScales()[0].x, 0.5f);
  EXPECT_EQ(one.GetOutputShifts()[0].y, -0.5f);
  EXPECT_EQ(one.GetInputPadding(0).x, 1);
  EXPECT_EQ(one.GetMultScX(), 0.5f);
  EXPECT_EQ(one.GetMultPadY(), 1.25f);
  EXPECT_EQ(one.GetAlphabet(0), (std::vector<std::uint16_t>{65, 66, 0x41}));  // codes cut to 16 bits
  // Two 3 x 3 convolutions, padding 1, stride 2: grid stride 4, offset 1.
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1), Layer(MRLT_CONVOLUTION, 3, 1, 2, 0)});
  LayerApplier two;
  Configure(two);
  EXPECT_TRUE(two.GetStandartizeImg());
  EXPECT_EQ(two.GetStrideX(), 4.0f);
  EXPECT_EQ(two.GetStrideOffsetX(), 1);
  EXPECT_EQ(two.GetStrideOffsetY(), 1);
  // Only the first layer: stride 2, offset 1.
  LayerApplier first;
  Configure(first, R"(, "layer_to": 1)");
  EXPECT_EQ(first.GetStrideX(), 2.0f);
  EXPECT_EQ(first.GetStrideOffsetX(), 1);
  // A fully connected layer on the path leaves the grid off.
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1), Layer(MRLT_FULLY_CONNECTED, 0, 0, 1, 0)});
  LayerApplier dense;
  Configure(dense);
  EXPECT_FALSE(dense.GetStandartizeImg());
  EXPECT_EQ(dense.GetStrideX(), 0.0f);
}

TEST(RecognizerBackend, ConfigurationSettings) {
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1), Layer(MRLT_POOLING, 0, 0, 2, 0)});
  LayerApplier applier;
  Configure(applier, R"(, "parallel_conv_threads": 100000, "parallel_layers": {"a": 0, "b": 3})");
  EXPECT_EQ(Fake().convThreads, qz::arch::parallel_internal::TbbParallelUtils::GetMaxConcurrency());
  EXPECT_EQ(Fake().parallelLayers, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", 3}}));
  EXPECT_TRUE(LayerApplierTestPeer::Layers(applier).layers[0].info.parallel);
  EXPECT_EQ(Fake().sessions, 0);
  // One thread asks for nothing.
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1)});
  LayerApplier single;
  Configure(single, R"(, "parallel_conv_threads": 1)");
  EXPECT_EQ(Fake().convThreads, 0);
  // The layer range.
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1), Layer(MRLT_POOLING, 0, 0, 2, 0)});
  for (const char* range : {R"(, "layer_to": 2)", R"(, "layer_from": 2, "layer_to": 2)"}) {
    LayerApplier ok;
    EXPECT_EQ(ErrorOf([&] { Configure(ok, range); }), "<no exception>") << range;
  }
  for (const char* range : {R"(, "layer_to": 3)", R"(, "layer_from": -1)", R"(, "layer_from": 2, "layer_to": 1)"}) {
    LayerApplier bad;
    EXPECT_EQ(ErrorOf([&] { Configure(bad, range); }), "Layer_from or layer_to is out of NN range ") << range;
  }
}

TEST(RecognizerBackend, ConfigurationFailures) {
  struct Case {
    const char* fail;
    std::vector<MinRecogLayerInfo> layers;
    const char* keys;
    std::string error;
  };
  const std::vector<MinRecogLayerInfo> one{Layer(MRLT_CONVOLUTION, 3, 1, 2, -1)};
  const Case cases[] = {
      {"create", one, "", "Failed to create DedIrevev recognition session"},
      {"layers", one, "", "Failed to read layers info from session"},
      {"parallel", one, R"(, "parallel_layers": {"a": 2})",
       "Failed to set up multitheading in DedIrevev recognition session"},
      {"", {}, "", "DedIrevev recognizer " + Fixture("recognizer.pb") + " has no layers"},
  };
  for (const Case& c : cases) {
    ResetFake(c.layers);
    if (*c.fail != 0) Fake().fail[c.fail] = true;
    LayerApplier applier;
    EXPECT_EQ(ErrorOf([&] { Configure(applier, c.keys); }), c.error);
    EXPECT_EQ(Fake().sessions, 0);  // the configuration's session is always deleted
  }
  // A second configuration finds the layer table filled.
  ResetFake(one);
  LayerApplier twice;
  Configure(twice);
  EXPECT_EQ(ErrorOf([&] { Configure(twice); }), "Failed to read layers info from session");
}

TEST(RecognizerBackend, InputSizeGrid) {
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1)});
  LayerApplier applier;
  Configure(applier);
  LayerApplierTestPeer::SetGrid(applier, 8, 3);
  const auto width = [&](int base, int w) {
    Fake().layers[0].info.input_width = base;
    LayerApplier a;
    Configure(a);
    LayerApplierTestPeer::SetGrid(a, 8, 3);
    Image src, dst;
    EXPECT_EQ(piximg::SetupPrototype(src.img, w, 1, 1, TYP_REAL32), 0);
    EXPECT_EQ(LayerApplierTestPeer::Prepare(a, dst.img, src.img), 0);
    return dst->width;
  };
  EXPECT_EQ(width(35, 20), 27);
  EXPECT_EQ(width(35, 27), 27);
  EXPECT_EQ(width(35, 2), 11);
  EXPECT_EQ(width(2, 1), 11);
}

TEST(RecognizerBackend, Applications) {
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1), Layer(MRLT_NEURON, 0, 0, 1, 0)});
  Fake().layers[0].info.parallel = true;
  LayerApplier applier;
  Configure(applier, R"(, "standartize_img": false)");
  Image src;
  std::vector<float> planar(5 * 4 * 2);
  for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<float>(i);
  testing::FromPlanar(src, 5, 4, 2, planar);
  // The echoing network: the output is the input, all layers applied with
  // their parallel flags, cleared without multithreading.
  Image out;
  ASSERT_EQ(applier.ApplyParallel(out.img, src.img), 0);
  EXPECT_EQ(testing::Planar(out.img), planar);
  EXPECT_EQ(Fake().appliedRange, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(Fake().appliedParallel, (std::vector<bool>{true, false}));
  ASSERT_EQ(applier.ApplyParallel(out.img, src.img, true, nullptr, false), 0);
  EXPECT_EQ(Fake().appliedParallel, (std::vector<bool>{false, false}));
  // The caller's record receives the call's layer table.
  Image again;
  MinRecogMLPLayersInfoGuard records;
  ASSERT_EQ(applier.ApplyParallelMRXT(again.img, src.img, records.get(), true, nullptr, true), 0);
  EXPECT_EQ(records.get()->count, 2);
  EXPECT_EQ(records.get()->layers[0].info.input_width, 5);
  EXPECT_EQ(Fake().sessions, 0);

  // SetLayersParams and ApplyIntoImage.
  MinRecogMLPLayersInfoGuard params;
  EXPECT_EQ(applier.SetLayersParams(MinSize{5, 4}, nullptr), -1);
  ASSERT_EQ(applier.SetLayersParams(MinSize{5, 4}, params.get()), 0);
  EXPECT_EQ(applier.SetLayersParams(MinSize{5, 4}, params.get()), -1);
  Image into, small;
  ASSERT_EQ(piximg::SetupPrototype(into.img, 5, 4, 2, TYP_REAL32), 0);
  ASSERT_EQ(applier.ApplyIntoImage(into.img, src.img, params.get()), 0);
  EXPECT_EQ(testing::Planar(into.img), planar);
  ASSERT_EQ(piximg::SetupPrototype(small.img, 4, 4, 2, TYP_REAL32), 0);
  piximg::GetLine<real32_t>(small.img, 0)[0] = 42.0f;
  EXPECT_EQ(applier.ApplyIntoImage(small.img, src.img, params.get()), -1);
  EXPECT_EQ(piximg::GetLine<real32_t>(small.img, 0)[0], 42.0f);
  EXPECT_EQ(ErrorOf([&] { applier.ApplyIntoImage(into.img, src.img, nullptr); }),
            "Failed to disable multithreading (laapl)");
  EXPECT_EQ(applier.ApplyIntoImage(into.img, src.img, nullptr, true), 0);
}

TEST(RecognizerBackend, HoughReferenceSizes) {
  std::vector<MinRecogLayerInfo> layers(6, Layer(MRLT_NEURON, 0, 0, 1, -1));
  for (std::int32_t i = 0; i < 6; ++i) layers[static_cast<std::size_t>(i)].info.input_width = 10 + i;
  layers[2].type = layers[5].type = MRLT_FAST_HOUGH;
  layers[2].info.hough_source_width = layers[5].info.hough_source_width = 99;
  ResetFake(layers);
  LayerApplier applier;
  Configure(applier);
  MinRecogMLPLayersInfoGuard params;
  ASSERT_EQ(applier.SetLayersParams(MinSize{7, 3}, params.get()), 0);
  EXPECT_EQ(params.get()->layers[0].info.input_width, 7);
  EXPECT_EQ(params.get()->layers[2].info.hough_source_width, 99);
  EXPECT_EQ(params.get()->layers[5].info.hough_source_width, 12);
}

TEST(RecognizerBackend, ApplicationFailures) {
  const auto image = [](Image& img, int w, int h) {
    testing::FromPlanar(img, w, h, 2, std::vector<float>(static_cast<std::size_t>(w) * h * 2, 1.0f));
  };
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1)});
  LayerApplier applier;
  Configure(applier, R"(, "standartize_img": false)");
  Image src, empty;
  image(src, 5, 4);
  struct Case {
    const char* fail;
    std::int32_t shortOutput;
    bool interleave;
    std::string error;
  };
  const Case cases[] = {
      {"create", 0, true, "Failed to create DedIrevev recognition session (laapl)"},
      {"bind", 0, true, "Failed to bind features image (laapl)"},
      {"apply", 0, true, "Failed to apply neural network (laapl)"},
      {"", 3, true, "Failed to convert feature vector to destination image (laapl)"},
      {"", 3, false, "Failed to convert feature vector to destination image (laapl)"},
  };
  for (const Case& c : cases) {
    Fake().fail.clear();
    if (*c.fail != 0) Fake().fail[c.fail] = true;
    Fake().shortOutput = c.shortOutput;
    Image dst;
    MinSize size{};
    EXPECT_EQ(ErrorOf([&] { applier.ApplyParallel(dst.img, src.img, c.interleave, &size); }), c.error);
    EXPECT_EQ(Fake().sessions, 0);
  }
  Fake().fail.clear();
  Fake().shortOutput = 0;
  Image dst;
  EXPECT_EQ(ErrorOf([&] { applier.ApplyParallel(dst.img, empty.img); }), "Failed to bind features image (laapl)");
  MinRecogMLPLayersInfoGuard filled;
  ASSERT_EQ(applier.SetLayersParams(MinSize{5, 4}, filled.get()), 0);
  EXPECT_EQ(ErrorOf([&] { applier.ApplyParallelMRXT(dst.img, src.img, filled.get(), true, nullptr, true); }),
            "Failed to set layers params (laapl)");
  // ApplyParallelMRXT itself needs an empty dst.
  Image full;
  image(full, 5, 4);
  EXPECT_EQ(ErrorOf([&] { applier.ApplyParallelMRXT(full.img, src.img, nullptr, true, nullptr, true); }),
            "Failed to create destination image (laapl)");
  // A graph backend has no recognizer.
  Bundle bundle;
  LayerApplier graph;
  graph.ConfigureFromFile(bundle.Path(Fixture("identity.json")));
  EXPECT_EQ(ErrorOf([&] { graph.ApplyIntoImage(dst.img, src.img, nullptr); }),
            "Failed to create DedIrevev recognition session (laapl)");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The echo reports the first record's input as the output; this one reports
// an output of 20000 x 20000 floats.
int WideOutput(MinRecogFloatArray* out, const MinRecogFloatArray* in, std::int32_t from, std::int32_t to,
               const MinCharRecogSession* s, MinRecogMLPLayersInfo* info, float scale) {
  const int code = FakeFunctions().applyLayers(out, in, from, to, s, info, scale);
  info->layers[info->count - 1].info.output_width = 20000;
  info->layers[info->count - 1].info.output_height = 20000;
  info->layers[info->count - 1].info.output_channels = 1;
  return code;
}

// With the address space limited below the output, its allocation fails.
void ApplyWithoutMemory() {
  ResetFake({Layer(MRLT_CONVOLUTION, 3, 1, 2, -1)});
  LayerApplier applier;
  Configure(applier, R"(, "standartize_img": false)");
  static RecognizerFunctions wide = FakeFunctions();
  wide.applyLayers = &WideOutput;
  LayerApplierTestPeer::UseFunctions(applier, wide);
  Image src, dst;
  testing::FromPlanar(src, 5, 4, 2, std::vector<float>(40, 1.0f));
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = rlim_t{1} << 31;
  setrlimit(RLIMIT_AS, &limit);
  MinSize size{};
  std::fputs(ErrorOf([&] { applier.ApplyParallel(dst.img, src.img, false, &size); }).c_str(), stderr);
  std::exit(1);
}

TEST(RecognizerBackendDeathTest, PlanarOutputThatCannotBeAllocated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ApplyWithoutMemory(), ::testing::ExitedWithCode(1),
              "Failed to allocate solid destination image \\(laapl\\)");
}
#endif

}  // namespace
}  // namespace qz::laapl
