// Applications of the graph backend: PyTorch-made networks on PNG images
// (mirrored to the input-size grid as numpy.pad(mode="symmetric") does),
// the output layouts, concurrent applications, the back-projection of
// outputs and the softmax helpers against a bit emulation of their fast
// exponent.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/json_document.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/channel_softmax.h"
#include "nn/laapl/tests/applier_support.h"
#include "piximg/scale.h"

namespace qz::laapl {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Fixture;
using testing::Image;

void ExpectClose(const std::vector<float>& got, const std::vector<float>& ref, double tolerance) {
  ASSERT_EQ(got.size(), ref.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_LE(std::fabs(double{got[i]} - ref[i]), tolerance * std::max(1.0, std::fabs(double{ref[i]})))
        << "at " << i << ": " << got[i] << " vs " << ref[i];
}

struct Case {
  const char* name;
  const char* config;
  const char* image;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PyTorchNetworks : public ::testing::TestWithParam<Case> {};

TEST_P(PyTorchNetworks, GiveTheOutputsOfPyTorch) {
  const Case& c = GetParam();
  Bundle bundle;
  LayerApplier applier;
  applier.ConfigureFromFile(bundle.Path(Fixture(c.config)));
  Image image;
  testing::LoadPng(Fixture(c.image), image);
  std::ifstream list(Fixture(std::string(c.name) + ".case"));
  std::string word;
  int W = 0, H = 0;
  list >> word >> W >> H;
  nnalgebra::RuntimeInfos run;
  std::map<std::string, std::vector<PixImg>> outputs;
  ASSERT_EQ(applier.ApplyParallelNNT(outputs, image.img, &run, true, nullptr, true), 0);
  // The size the input was mirrored to, as the run's record keeps it.
  const nnalgebra::TensorShape& input = *run.at(0).inputShapes.at("input");
  EXPECT_EQ(input, nnalgebra::TensorShape(static_cast<std::uint64_t>(image->channels), static_cast<std::uint64_t>(H),
                                          static_cast<std::uint64_t>(W), 1));
  std::string name;
  int C = 0, h = 0, w = 0;
  std::size_t checked = 0;
  while (list >> name >> C >> h >> w) {
    SCOPED_TRACE(name);
    ASSERT_EQ(outputs.at(name).size(), 1u);
    const PixImg& out = outputs.at(name)[0];
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    EXPECT_EQ(out.channels, C);
    ExpectClose(testing::Planar(out), testing::ReadArray<float>(Fixture(std::string(c.name) + "." + name + ".out")),
                1e-4);
    ++checked;
  }
  EXPECT_EQ(checked, applier.GetOutputLayersV().size());
  for (auto& [n, images] : outputs)
    for (PixImg& img : images) piximg::FreeImage(img);
}

INSTANTIATE_TEST_SUITE_P(Made, PyTorchNetworks,
                         ::testing::Values(Case{"convnet_rgb", "convnet.json", "rgb_34x26.png"},
                                           Case{"chain_rgb", "chain_two.json", "rgb_37x29.png"},
                                           Case{"chain_flat_rgb", "chain_flat.json", "rgb_37x29.png"},
                                           Case{"branches_rgb", "branches.json", "rgb_37x29.png"},
                                           Case{"identity_grey", "identity.json", "grey_75x32.png"},
                                           // Two pools after convolutions: on the grid, the odd
                                           // size as it is, and the odd size mirrored to the grid.
                                           Case{"pool_twice_grey", "pool_twice.json", "grey_20x24.png"},
                                           Case{"conv_pool_twice_grey", "conv_pool_twice.json", "grey_20x24.png"},
                                           Case{"pool_twice_odd", "pool_twice_flat.json", "grey_19x23.png"},
                                           Case{"conv_pool_twice_odd", "conv_pool_twice_flat.json", "grey_19x23.png"},
                                           Case{"conv_pool_twice_odd_grid", "conv_pool_twice.json",
                                                "grey_19x23.png"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Application, OutputLayouts) {
  Bundle bundle;
  LayerApplier applier;
  applier.ConfigureFromFile(bundle.Path(Fixture("branches.json")));
  Image image;
  testing::LoadPng(Fixture("rgb_37x29.png"), image);
  Image interleaved, planar;
  MinSize size{-1, -1};
  ASSERT_EQ(applier.ApplyParallel(interleaved.img, image.img, true, &size), 0);
  EXPECT_EQ(size.width, -1);  // untouched by an interleaved output
  ASSERT_EQ(applier.ApplyParallel(planar.img, image.img, false, &size), 0);
  EXPECT_EQ(size.width, 36);
  EXPECT_EQ(size.height, 28);
  EXPECT_EQ(planar->width, 36 * 28);
  EXPECT_EQ(planar->height, 6);
  EXPECT_EQ(planar->channels, 1);
  EXPECT_EQ(testing::Rows(planar.img), testing::Planar(interleaved.img));
  // Every output planar: out_size holds the last output's size.
  std::map<std::string, std::vector<PixImg>> outputs;
  ASSERT_EQ(applier.ApplyParallelNNT(outputs, image.img, nullptr, false, &size, true), 0);
  EXPECT_EQ(size.width, 18);
  EXPECT_EQ(size.height, 14);
  EXPECT_EQ(outputs.at("cat")[0].width, 18 * 14);
  // Output 1 by index; an index past the outputs is refused.
  Image second;
  ASSERT_EQ(applier.ApplyParallelNNT(1, second.img, image.img, nullptr, true, nullptr, false), 0);
  EXPECT_EQ(testing::Planar(second.img), testing::Rows(outputs.at("cat")[0]));
  EXPECT_THROW(applier.ApplyParallelNNT(2, second.img, image.img, nullptr, true, nullptr, true), std::out_of_range);
  // A dst holding an image is freed and replaced.
  ASSERT_EQ(applier.ApplyParallel(second.img, image.img), 0);
  EXPECT_EQ(second->channels, 6);
  for (auto& [n, images] : outputs)
    for (PixImg& img : images) piximg::FreeImage(img);
}

TEST(Application, QuantisedOutputsComeBackAsFloats) {
  // The graph tests' conversion network: its LinQuantU8 output "to_u8" is
  // read dequantised, as the NumPy emulation of the conversion gives it.
  Bundle bundle;
  LayerApplier applier;
  const qz::yajl::Document node(R"({"nn_path": "convert_u8/nn_info.json",
                                   "layers_map": {"inputs": ["input"], "outputs": ["to_u8"]}})",
                                "test");
  applier.Configure(qz::yajl::Node(node),
                    bundle.Path(std::string(QZ_SOURCE_DIR) + "/nn/testdata/graph/models"));
  EXPECT_EQ(applier.GetAlphabetCount(), 2u);
  EXPECT_EQ(applier.GetMultScX(), 0.5f);
  EXPECT_EQ(applier.GetMultPadY(), 2.0f);
  const std::string graph = std::string(QZ_SOURCE_DIR) + "/nn/testdata/graph/models/";
  Image image, out;
  testing::FromPlanar(image, 5, 3, 2, testing::ReadArray<float>(graph + "convert_input.f32"));
  ASSERT_EQ(applier.ApplyParallel(out.img, image.img), 0);
  EXPECT_EQ(testing::Planar(out.img), testing::ReadArray<float>(graph + "convert_u8.expected.f32"));
}

TEST(Application, AnEmptyImageIsRefused) {
  Bundle bundle;
  LayerApplier applier;
  applier.ConfigureFromFile(bundle.Path(Fixture("chain.json")));
  Image empty, dst;
  std::map<std::string, std::vector<PixImg>> outputs;
  EXPECT_EQ(applier.ApplyParallelNNT(outputs, empty.img), -1);
  const std::string error = ErrorOf([&] { applier.ApplyParallel(dst.img, empty.img); });
  EXPECT_TRUE(std::regex_match(
      error, std::regex(R"(Call of \[ApplyParallelNNT\(dst_imgs, src_img, _params, interleave, out_size, mt_enabled\)\])"
                        R"( from \[.*qz::laapl::LayerApplier::ApplyParallelNNT\(std::size_t, PixImg&, const PixImg&, )"
                        R"(nnalgebra::RuntimeInfos\*, bool, MinSize\*, bool\) const:[0-9]+\] failed with error )"
                        R"(CONTRACT_VIOLATION)")))
      << error;
}

TEST(Application, OneConstApplierOnEightThreads) {
  Bundle bundle;
  LayerApplier configured;
  configured.ConfigureFromFile(bundle.Path(Fixture("chain_two.json")));
  const LayerApplier& applier = configured;
  Image image;
  testing::LoadPng(Fixture("rgb_37x29.png"), image);
  Image reference;
  ASSERT_EQ(applier.ApplyParallel(reference.img, image.img), 0);
  const std::vector<float> expected = testing::Planar(reference.img);
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        Image out;
        if (applier.ApplyParallel(out.img, image.img, true, nullptr, i % 2 == 0) != 0 ||
            testing::Planar(out.img) != expected)
          ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(Application, MirrorExtensionIsSymmetricPadding) {
  // A one-pixel-wide image grown by ten columns and three rows.
  Image src, dst;
  ASSERT_EQ(piximg::SetupPrototype(src.img, 1, 5, 2, TYP_REAL32), 0);
  const std::vector<float> column = testing::ReadArray<float>(Fixture("column_5x1x2.in"));
  for (int y = 0; y < 5; ++y) std::memcpy(piximg::GetLine<real32_t>(src.img, y), column.data() + 2 * y, 8);
  ASSERT_EQ(piximg::CloneResizedPrototype(dst.img, src.img, 11, 8), 0);
  ASSERT_EQ(ExtendImageByMirroring(dst.img, src.img, 10, 3), 0);
  EXPECT_EQ(testing::Rows(dst.img), testing::ReadArray<float>(Fixture("column_5x1x2.out")));
  Image wrong;
  ASSERT_EQ(piximg::CloneResizedPrototype(wrong.img, src.img, 11, 7), 0);
  EXPECT_EQ(ExtendImageByMirroring(wrong.img, src.img, 10, 3), -1);
}

TEST(Application, OutputsMappedBackOntoTheInput) {
  Bundle bundle;
  LayerApplier applier;
  applier.ConfigureFromFile(bundle.Path(Fixture("chain_two.json")));
  Image image;
  testing::LoadPng(Fixture("rgb_37x29.png"), image);
  Image out, planar;
  MinSize size{};
  ASSERT_EQ(applier.ApplyParallel(out.img, image.img), 0);  // 20 x 16 of a 40 x 32 input
  ASSERT_EQ(applier.ApplyParallel(planar.img, image.img, false, &size), 0);
  const MinSize input{37, 29};
  // Without scaling: centred in zeros, 9 columns and 7 rows from the left
  // and top (-8.5 and -6.5 round away from zero).
  Image centred;
  ASSERT_EQ(applier.TransformImageBack(centred.img, out.img, false, false, &input), 0);
  ASSERT_EQ(centred->width, 37);
  ASSERT_EQ(centred->height, 29);
  const std::vector<float> o = testing::Planar(out.img), back = testing::Planar(centred.img);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) {
        const bool inside = x >= 9 && x < 29 && y >= 7 && y < 23;
        EXPECT_EQ(back[(c * 29 + y) * 37 + x], inside ? o[(c * 16 + y - 7) * 20 + x - 9] : 0.0f);
      }
  // With scaling: the output scale is 0.5, so 40 x 32, centred, loses two
  // columns and rows before the input's (1.5 rounds away from zero).
  Image scaled, expected;
  ASSERT_EQ(applier.TransformImageBack(scaled.img, out.img, true, true, &input), 0);
  ASSERT_EQ(piximg::CloneResizedPrototype(expected.img, out.img, 40, 32), 0);
  ASSERT_EQ((piximg::Scale<real32_t, QO_SUBPIXEL>(expected.img, out.img)), 0);
  const std::vector<float> s = testing::Planar(scaled.img), e = testing::Planar(expected.img);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) EXPECT_EQ(s[(c * 29 + y) * 37 + x], e[(c * 32 + y + 2) * 40 + x + 2]);
  // The planar form gives the same planes.
  Image planarBack;
  ASSERT_EQ(applier.TransformImageBack(planarBack.img, planar.img, true, true, &input, false, &size), 0);
  // (The image core resamples one channel and three channels apart in the
  // last bit.)
  ExpectClose(testing::Rows(planarBack.img), s, 1e-6);
  nnalgebra::RuntimeInfos run;
  std::map<std::string, std::vector<PixImg>> outputs;
  ASSERT_EQ(applier.ApplyParallelNNT(outputs, image.img, &run, true, nullptr, true), 0);
  Image dst;
  ASSERT_EQ(applier.TransformImageBackNNT(dst.img, outputs.at("sm")[0], true, true, &input, &run), 0);
  EXPECT_EQ(testing::Planar(dst.img), s);
  // An allocated dst is refused by the image core.
  EXPECT_LT(applier.TransformImageBack(dst.img, out.img, true, true, &input), 0);
  for (auto& [n, images] : outputs)
    for (PixImg& img : images) piximg::FreeImage(img);
}

float Bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(SoftmaxHelpers, FastExponent) {
  EXPECT_EQ(FastExponent(0.0f), 0.97100765f);
  EXPECT_EQ(FastExponent(1.0f), 2.7694206f);
  EXPECT_EQ(FastExponent(-1.0f), 0.37483007f);
  EXPECT_EQ(FastExponent(-87.98941040039062f), Bits(1077));
  EXPECT_EQ(FastExponent(-1000.0f), Bits(1077));
  EXPECT_EQ(FastExponent(NAN), Bits(1077));
  EXPECT_EQ(FastExponent(88.72274017333984f), Bits(2138607413));
  // The formula meets both bounds: continuous there.
  EXPECT_EQ(FastExponent(std::nextafter(88.72274017333984f, 0.0f)),
            Bits(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nextafter(88.72274017333984f, 0.0f) *
                                                                     12102203.0f) +
                                            1064866805)));
}

TEST(SoftmaxHelpers, EqualTheirBitEmulation) {
  std::ifstream list(Fixture("softmax_cases.txt"));
  std::string name, kind;
  int W, H, C;
  std::uint32_t epsBits, multBits;
  int count = 0;
  while (list >> name >> kind >> W >> H >> C >> epsBits >> multBits) {
    SCOPED_TRACE(name);
    const std::vector<float> in = testing::ReadArray<float>(Fixture("softmax_" + name + ".in"));
    const std::vector<float> expected = testing::ReadArray<float>(Fixture("softmax_" + name + ".out"));
    Image src, dst;
    // Rows padded to 16 bytes: the column-wise exponent's groups of four end
    // at each row's end.
    ASSERT_EQ(piximg::SetupPrototype(src.img, W, H, C, TYP_REAL32), 0);
    for (int y = 0; y < H; ++y)
      std::memcpy(piximg::GetLine<real32_t>(src.img, y), in.data() + static_cast<std::size_t>(y) * W * C,
                  static_cast<std::size_t>(W) * C * 4);
    ASSERT_EQ(piximg::ClonePrototype(dst.img, src.img), 0);
    const auto run = [&](PixImg& d) {
      return kind == "channels" ? ComputeSoftMaxChannelwiseApprox(d, src.img, Bits(epsBits), Bits(multBits))
                                : ComputeSoftMaxColumnwise(d, src.img, Bits(epsBits), Bits(multBits));
    };
    ASSERT_EQ(run(dst.img), 0);
    EXPECT_EQ(testing::Rows(dst.img), expected);
    // In place.
    ASSERT_EQ(run(src.img), 0);
    EXPECT_EQ(testing::Rows(src.img), expected);
    ++count;
  }
  EXPECT_EQ(count, 3);
  // All channels equal: 0.97100765 / (eps + C * 0.97100765), not 1 / C.
  Image equal, out;
  ASSERT_EQ(piximg::SetupPrototype(equal.img, 1, 1, 4, TYP_REAL32), 0);
  for (int c = 0; c < 4; ++c) piximg::GetLine<real32_t>(equal.img, 0)[c] = 3.0f;
  ASSERT_EQ(piximg::ClonePrototype(out.img, equal.img), 0);
  ASSERT_EQ(ComputeSoftMaxChannelwiseApprox(out.img, equal.img, 0.0f), 0);
  const float e = 0.97100765f;
  EXPECT_EQ(piximg::GetLine<real32_t>(out.img, 0)[2], e / (0.0f + (((e + e) + e) + e)));
  // Another format: -1, dst untouched.
  Image other;
  ASSERT_EQ(piximg::SetupPrototype(other.img, 2, 1, 4, TYP_REAL32), 0);
  piximg::GetLine<real32_t>(other.img, 0)[0] = 42.0f;
  EXPECT_EQ(ComputeSoftMaxChannelwiseApprox(other.img, equal.img, 0.0f), -1);
  EXPECT_EQ(ComputeSoftMaxColumnwise(other.img, equal.img, 0.0f, 1.0f), -1);
  EXPECT_EQ(piximg::GetLine<real32_t>(other.img, 0)[0], 42.0f);
}

}  // namespace
}  // namespace qz::laapl
