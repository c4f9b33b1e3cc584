#pragma once
// The line-graph MRZ finder, template finder "mrz": locates the machine-
// readable zone of a document in a frame without a network. It binarises a
// scaled copy of the frame, takes dark connected components as character
// candidates, links near candidates in a distance graph, follows the graph
// into text lines of even pitch, groups parallel lines one to a few pitches
// apart into clusters of two or three, and reports each cluster as a located
// template ("mrz:2_lines" or "mrz:3_lines") with its quadrangle pushed out by
// "extend_quad_ratio" and the attribute "DPI".
//
// Settings (all required unless said otherwise): "gauss_sigma",
// "extend_quad_ratio", "max_angle_deviation_from_median_in_graph",
// "max_angle_deviation_while_constructing_chains",
// "max_angle_between_textlines_to_be_parallel",
// "max_distance_for_textlines_to_be_collinear",
// "max_len_deviation_from_aver_while_continuing_chain",
// "max_edge_length_while_constructing_graph",
// "max_edges_len_deviation_while_constructing_chains",
// "max_textlines_len_deviation_while_clustering_textlines",
// "min_connected_component_size", "min_chain_size",
// "min_considered_graph_connected_component_size_while_finding_roi",
// "min_interval_between_textlines", "max_interval_between_textlines",
// "periodicity_tolerance_while_clustering_textlines", "niblack_wing",
// "niblack_ratio", "niblack_addition", "max_result_variants",
// "max_scaled_width", "return_rotated_rect"; optional "find_2_lines",
// "template_name_2_lines", "find_3_lines", "template_name_3_lines",
// "text_orientation_estimator" (a path: the estimator then puts the corners of
// the best template in reading order). Errors: std::runtime_error "Invalid
// tplfinder configuration file (<message>)".
//
// This is a different class from the neural MRZ engine's finder
// (qz::mrz::MrzTplFinder).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/txtdet/text_orientation_estimator.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct MrzTplFinderSettings {
  std::int32_t max_result_variants = 2;
  std::int32_t max_scaled_width = 800;
  double extend_quad_ratio = 0.04;
  bool return_rotated_rect = false;
  double gauss_sigma = 0.5;
  std::string template_name_2_lines = "mrz:2_lines";
  std::string template_name_3_lines = "mrz:3_lines";
  double max_angle_deviation_from_median_in_graph = 0.3;
  double max_angle_deviation_while_constructing_chains = 0.2617993877991494;
  double max_angle_between_textlines_to_be_parallel = 0.2617993877991494;
  double min_connected_component_size = 2e-5;
  std::int64_t min_chain_size = 10;
  double niblack_wing = 0.03;
  double niblack_ratio = 1.0;
  double niblack_addition = 7.0;
  double max_textlines_len_deviation_while_clustering_textlines = 0.7;
  double max_edges_len_deviation_while_constructing_chains = 0.3;
  double max_distance_for_textlines_to_be_collinear = 0.02;
  double max_len_deviation_from_aver_while_continuing_chain = 0.5;
  double periodicity_tolerance_while_clustering_textlines = 0.2;
  std::int64_t min_considered_graph_connected_component_size_while_finding_roi = 10;
  double max_edge_length_while_constructing_graph = 0.04;
  double min_interval_between_textlines = 1.4;
  double max_interval_between_textlines = 3.5;
};

class MrzTplFinder final : public TplFinderEngineInteface {
 public:
  MrzTplFinder(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "mrz"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;
  const MrzTplFinderSettings& GetSettings() const { return settings_; }

 private:
  MrzTplFinderSettings settings_;
  std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator_;
};

class MrzTplFinderSession : public TplFinderSession {
 public:
  MrzTplFinderSession(const TplFinderSessionOptions& options, const MrzTplFinderSettings& settings,
                      std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator);
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays,
                          TplFinderResult& result) override;
  void Reset() override {}
  bool FindsTwoLines() const { return two_lines_; }
  bool FindsThreeLines() const { return three_lines_; }

 protected:
  // The search in one region of the frame (angle in radians about the
  // region's centre).
  virtual void InnerProcessStreamFrame(const PixImg& frame, const MinRect& roi, TplFinderResult& result,
                                       const MrzTplFinderSettings& settings, const double& angle);

 private:
  std::vector<std::string> templates_;
  std::map<std::string, std::string> options_;
  MrzTplFinderSettings settings_;
  std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator_;
  std::int32_t max_side_ = 0;
  bool two_lines_ = false;
  bool three_lines_ = false;
};

}  // namespace qz::tplfinder
