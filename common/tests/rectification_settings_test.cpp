// Rectification settings read from a bundle file, and the clustering of
// rectification alternatives by plane normal.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/rectification_clustering.h"
#include "common/rectification_config.h"
#include "common/tests/disk_text_file.h"
#include "testing/temp_dir.h"

namespace {

using namespace qz::geo;

RectificationTransform WithNormal(double x, double y, double z, int tag) {
  RectificationTransform r;
  const double norm = std::sqrt(x * x + y * y + z * z);
  r.plane_normal = {x / norm, y / norm, z / norm};
  r.vp_pair_index = tag;  // identifies the copy in the output
  return r;
}

std::vector<int> Tags(const std::vector<RectificationTransform>& list) {
  std::vector<int> tags;
  for (const auto& r : list) tags.push_back(r.vp_pair_index);
  return tags;
}

TEST(RectificationClustering, FoundersOfClustersInCreationOrder) {
  const std::vector<RectificationTransform> input = {WithNormal(0, 0, 1, 10), WithNormal(0, 0.1, 0.995, 11),
                                                     WithNormal(0.6, 0, 0.8, 12)};
  std::vector<RectificationTransform> output = {WithNormal(1, 0, 0, 99)};
  ClusterRectificationsByNormal(input, output, 10, 0.99f);
  EXPECT_EQ(Tags(output), (std::vector<int>{10, 12}));
  ClusterRectificationsByNormal(input, output, 1, 0.99f);
  EXPECT_EQ(Tags(output), (std::vector<int>{10}));
  ClusterRectificationsByNormal(input, output, 0, 0.99f);
  EXPECT_TRUE(output.empty());
  ClusterRectificationsByNormal({}, output, 10, 0.99f);
  EXPECT_TRUE(output.empty());
}

TEST(RectificationClustering, CosineMustExceedTheThreshold) {
  // (0.6, 0, 0.8) is at cosine 0.8 from (0, 0, 1): equal to the threshold
  // founds a new cluster, just above it joins.
  const std::vector<RectificationTransform> input = {WithNormal(0, 0, 1, 0), WithNormal(0.6, 0, 0.8, 1)};
  std::vector<RectificationTransform> output;
  ClusterRectificationsByNormal(input, output, 10, 0.8f);
  EXPECT_EQ(Tags(output), (std::vector<int>{0, 1}));
  ClusterRectificationsByNormal(input, output, 10, 0.79f);
  EXPECT_EQ(Tags(output), (std::vector<int>{0}));
}

TEST(RectificationClustering, TiesJoinTheEarlierClusterAndMeansMove) {
  // Two clusters symmetric about (0, 0, 1); a normal along z has the same
  // cosine to both and joins the first, pulling its mean towards z, so that a
  // later normal slightly on the second's side still joins the first.
  const double s = std::sin(0.3), c = std::cos(0.3);
  const std::vector<RectificationTransform> input = {
      WithNormal(s, 0, c, 0), WithNormal(-s, 0, c, 1), WithNormal(0, 0, 1, 2), WithNormal(-0.01, 0, 1, 3),
      WithNormal(-0.2, 0, 1, 4)};
  std::vector<RectificationTransform> output;
  ClusterRectificationsByNormal(input, output, 10, 0.9f);
  EXPECT_EQ(Tags(output), (std::vector<int>{0, 1}));
  // Input and output may be one list.
  std::vector<RectificationTransform> same = input;
  ClusterRectificationsByNormal(same, same, 10, 0.9f);
  EXPECT_EQ(Tags(same), (std::vector<int>{0, 1}));
}

class RectificationConfigFile : public ::testing::Test {
 protected:
  qz::common::testing::DiskTextFile Write(const std::string& text) {
    std::ofstream(dir_ / "rectification.json") << text;
    return qz::common::testing::DiskTextFile(dir_.string(), "rectification.json");
  }

  qz_testing::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(RectificationConfigFile, ReadsAllSevenSettings) {
  const auto path = Write(R"({"focal_regularization_coef": 0.25, "cropping_scale_threshold": 4,
      "clustering_cos_thresh": 0.995, "clusters_number": -1, "rectified_img_height": 1000,
      "rectified_img_width": 1400, "max_image_upscale_dbg": 1.5})");
  ImageRectificationConfig config;
  LoadImageRectificationConfig(config, path);
  EXPECT_EQ(config.focal_regularization_coef, 0.25f);
  EXPECT_EQ(config.cropping_scale_threshold, 4.0f);
  EXPECT_EQ(config.clustering_cos_thresh, 0.995f);
  EXPECT_EQ(config.clusters_number, UINT64_MAX);  // -1 sign-extended: no limit
  EXPECT_EQ(config.rectified_img_height, 1000);
  EXPECT_EQ(config.rectified_img_width, 1400);
  EXPECT_EQ(config.max_image_upscale_dbg, 1.5f);
}

std::string LoadError(const qz::common::TextFileSource& path, ImageRectificationConfig& config) {
  try {
    LoadImageRectificationConfig(config, path);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "<no std::invalid_argument>";
}

TEST_F(RectificationConfigFile, MissingOrMistypedSettingsAreErrors) {
  ImageRectificationConfig config;
  const std::string missing = LoadError(Write(R"({"focal_regularization_coef": 0.25, "cropping_scale_threshold": 4,
      "clustering_cos_thresh": 0.995, "clusters_number": 3, "rectified_img_height": 1000,
      "rectified_img_width": 1400})"),
                                        config);
  EXPECT_NE(missing.find("max_image_upscale_dbg"), std::string::npos) << missing;
  // Settings read before the failing one keep their new values.
  EXPECT_EQ(config.rectified_img_width, 1400);

  const std::string not_int = LoadError(Write(R"({"focal_regularization_coef": 0.25, "cropping_scale_threshold": 4,
      "clustering_cos_thresh": 0.995, "clusters_number": 2.5, "rectified_img_height": 1000,
      "rectified_img_width": 1400, "max_image_upscale_dbg": 1})"),
                                        config);
  EXPECT_NE(not_int.find("clusters_number"), std::string::npos) << not_int;
  EXPECT_EQ(LoadError(Write("[1, 2"), config).find("Document is not valid") != std::string::npos, true);
}

TEST(RectificationConfig, AFileThatCannotBeReadIsAnError) {
  ImageRectificationConfig config;
  const qz::common::testing::DiskTextFile missing("/nonexistent", "x.json");
  EXPECT_THROW(LoadImageRectificationConfig(config, missing), std::runtime_error);
}

}  // namespace
