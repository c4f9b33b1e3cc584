#include "mrz/mrz_tplfinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/projective_transform.h"
#include "common/rotation_transform.h"
#include "mrz/internal/mrz_line_graph.h"
#include "piximg/gauss_filter.h"
#include "piximg/guarded_call.h"
#include "piximg/niblack.h"
#include "piximg/otsu.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"
#include "piximg/warp.h"

namespace qz::tplfinder {
namespace {

using mrz_graph::Quad;

constexpr double kHalfPi = 1.5707963267948966;

const real32_t (*Coefficients(const qz::geo::ProjectiveTransformF& transform))[3] {
  return reinterpret_cast<const real32_t(*)[3]>(transform[0]);
}

// Every float-to-int conversion of the finder: truncation, saturated to the
// int32 range (NaN gives 0).
std::int32_t SaturatingInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

MinQuad2d ToQuad(const Quad& q) { return {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}}; }
Quad FromQuad(const MinQuad2d& q) { return {q.a, q.b, q.c, q.d}; }

double QuadScale(const MinQuad2d& q, const MinSize& size) {
  const auto d = [](const qz::pnt2<double>& a, const qz::pnt2<double>& b) { return std::hypot(a.x - b.x, a.y - b.y); };
  return std::min({d(q.a, q.b) / size.width, d(q.b, q.c) / size.height, d(q.c, q.d) / size.width,
                   d(q.d, q.a) / size.height});
}

// The binarised working image of the region (ink 0) and the factor back to
// the region's pixels.
double PreprocessImage(piximg::ImageGuard& dst, const PixImg& src, const MrzTplFinderSettings& settings) {
  const int W = src.width, H = src.height;
  const double reference = 4.0 * std::min(W, H) < std::max(W, H) ? std::max(W, H) : W;
  const double s = std::min<double>(reference, std::max(1, settings.max_scaled_width));
  const double f = reference / s;
  const int wing = SaturatingInt(s * settings.niblack_wing);
  piximg::ImageGuard scaled, gaussed;
  PIXIMG_CALL(piximg::CloneResizedPrototype(scaled.get(), src, std::max(1, SaturatingInt(W / f + 0.5)),
                                            std::max(1, SaturatingInt(H / f + 0.5))));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_SUBPIXEL>(scaled.get(), src));
  PIXIMG_CALL(piximg::ClonePrototype(gaussed.get(), scaled.get()));
  const float sigma = static_cast<float>(settings.gauss_sigma);
  CORE_CALL(GaussFilterImage(&gaussed.get(), &scaled.get(), sigma, sigma, BO_REPEAT));
  piximg::ImageGuard gray;
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(gray.get(), scaled.get(), 1));
  CORE_CALL(ReduceImageChannels(&gray.get(), &gaussed.get(), COOP_MAX));
  PIXIMG_CALL(piximg::ClonePrototype(dst.get(), gray.get()));
  if (wing != 0)
    CORE_CALL(BinarizeNiblackImage(&dst.get(), &gray.get(), wing, wing, settings.niblack_ratio,
                                   settings.niblack_addition, BO_REPEAT, false));
  else
    CORE_CALL(BinarizeOtsuImage(&dst.get(), &gray.get(), false));
  return f;
}

std::vector<qz::pnt2<int>> FindCharacterCandidates(const PixImg& region, const MrzTplFinderSettings& settings) {
  piximg::ImageGuard binary;
  const double f = PreprocessImage(binary, region, settings);
  std::vector<mrz_graph::ConnectedComponentBox> boxes;
  CORE_CALL(mrz_graph::ComputeComponentBoxes(binary.get(), boxes));
  const double least = static_cast<double>(binary->width) * binary->height * settings.min_connected_component_size;
  std::vector<qz::pnt2<int>> points;
  for (const auto& b : boxes)
    if (b.pixel_count > least)
      points.push_back({SaturatingInt(static_cast<float>(b.center_x * f)), SaturatingInt(static_cast<float>(b.center_y * f))});
  return points;
}

void ShiftCornersForward(MinQuad2d& q) {
  const qz::pnt2<double> last = q.d;
  q.d = q.c, q.c = q.b, q.b = q.a, q.a = last;
}

}  // namespace

MrzTplFinder::MrzTplFinder(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  try {
    MrzTplFinderSettings& s = settings_;
    const auto d = [&](const char* key) { return settings.MaybeChild(key).AsDouble(); };
    const auto i = [&](const char* key) { return settings.MaybeChild(key).AsInt(); };
    s.gauss_sigma = d("gauss_sigma");
    s.extend_quad_ratio = d("extend_quad_ratio");
    s.max_angle_deviation_from_median_in_graph = d("max_angle_deviation_from_median_in_graph");
    s.max_angle_deviation_while_constructing_chains = d("max_angle_deviation_while_constructing_chains");
    s.max_angle_between_textlines_to_be_parallel = d("max_angle_between_textlines_to_be_parallel");
    s.max_distance_for_textlines_to_be_collinear = d("max_distance_for_textlines_to_be_collinear");
    s.max_len_deviation_from_aver_while_continuing_chain = d("max_len_deviation_from_aver_while_continuing_chain");
    s.max_edge_length_while_constructing_graph = d("max_edge_length_while_constructing_graph");
    s.max_edges_len_deviation_while_constructing_chains = d("max_edges_len_deviation_while_constructing_chains");
    s.max_textlines_len_deviation_while_clustering_textlines = d("max_textlines_len_deviation_while_clustering_textlines");
    s.min_connected_component_size = d("min_connected_component_size");
    s.min_chain_size = i("min_chain_size");
    s.min_considered_graph_connected_component_size_while_finding_roi =
        i("min_considered_graph_connected_component_size_while_finding_roi");
    s.min_interval_between_textlines = d("min_interval_between_textlines");
    s.max_interval_between_textlines = d("max_interval_between_textlines");
    s.periodicity_tolerance_while_clustering_textlines = d("periodicity_tolerance_while_clustering_textlines");
    s.niblack_wing = d("niblack_wing");
    s.niblack_ratio = d("niblack_ratio");
    s.niblack_addition = d("niblack_addition");
    s.max_result_variants = i("max_result_variants");
    s.max_scaled_width = i("max_scaled_width");
    s.return_rotated_rect = settings.MaybeChild("return_rotated_rect").AsBool();
    if (settings.HasChild("find_2_lines") && !settings.Child("find_2_lines").AsBool())
      s.template_name_2_lines.clear();
    else
      s.template_name_2_lines = settings.MaybeChild("template_name_2_lines").AsString("mrz:2_lines");
    if (settings.HasChild("find_3_lines") && !settings.Child("find_3_lines").AsBool())
      s.template_name_3_lines.clear();
    else
      s.template_name_3_lines = settings.MaybeChild("template_name_3_lines").AsString("mrz:3_lines");
    if (settings.HasChild("text_orientation_estimator"))
      estimator_ = qz::txtdet::CreateTextOrientationEstimator(path.GetDirectory() /
                                                               settings.Child("text_orientation_estimator").AsString());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Invalid tplfinder configuration file (") + e.what() + ")");
  }
}

std::unique_ptr<TplFinderSession> MrzTplFinder::SpawnSession(const TplFinderSessionOptions& options,
                                                             const std::shared_ptr<const TemplateIndex>&) const {
  return std::make_unique<MrzTplFinderSession>(options, settings_, estimator_);
}

std::unique_ptr<TemplateIndex> MrzTplFinder::CreateTemplateIndex(const TemplateConfigurations&) const {
  return nullptr;
}

std::unique_ptr<TplFinderEngineInteface> MrzTplFinder::Create(const qz::yajl::Node& settings,
                                                              const qz::arch::FilePath& path) const {
  return std::make_unique<MrzTplFinder>(settings, path);
}

MrzTplFinderSession::MrzTplFinderSession(const TplFinderSessionOptions& options, const MrzTplFinderSettings& settings,
                                         std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator)
    : templates_(options.templates), options_(options.options), settings_(settings), estimator_(std::move(estimator)) {
  for (const std::string& name : templates_) {
    if (name == settings_.template_name_2_lines) two_lines_ = true;
    if (name == settings_.template_name_3_lines) three_lines_ = true;
  }
}

void MrzTplFinderSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays,
                                             TplFinderResult& result) {
  const PixImg& frame = overlays->GetLeadOverlayRef();
  MinRect roi = result.frame_features ? result.frame_features->roi : MinRect{};
  const double angle = result.frame_features ? result.frame_features->param_a : 0.0;
  if (angle == 0.0) {
    const bool inside = roi.x >= 0 && roi.y >= 0 && roi.width >= 1 && roi.height >= 1 &&
                        std::int64_t{roi.x} + roi.width <= frame.width && std::int64_t{roi.y} + roi.height <= frame.height;
    if (!inside) roi = {0, 0, frame.width, frame.height};
  }
  InnerProcessStreamFrame(frame, roi, result, settings_, angle);
}

void MrzTplFinderSession::InnerProcessStreamFrame(const PixImg& frame, const MinRect& roi, TplFinderResult& result,
                                                  const MrzTplFinderSettings& settings, const double& angle) {
  const bool rotated = !(std::fabs(angle) < 1e-7);
  PixImg view{};
  piximg::ImageGuard warped;
  const PixImg* region = &view;
  if (!rotated) {
    PIXIMG_CALL(piximg::GetRegion(view, frame, roi.x, roi.y, roi.width, roi.height));
  } else {
    const qz::quad2<double> turned = qz::geo::RotateRectangle(
        {double(roi.x), double(roi.y), double(roi.width), double(roi.height)}, angle);
    const MinQuad2f quad{{float(turned.a.x), float(turned.a.y)}, {float(turned.b.x), float(turned.b.y)},
                         {float(turned.c.x), float(turned.c.y)}, {float(turned.d.x), float(turned.d.y)}};
    const qz::geo::ProjectiveTransformF transform(quad, {float(roi.width), float(roi.height)}, {0.0f, 0.0f});
    if (piximg::CloneResizedPrototype(warped.get(), frame, roi.width, roi.height) < 0)
      throw std::runtime_error("Failed to create prototype");
    const std::vector<std::uint8_t> background(static_cast<std::size_t>(std::max(frame.channels, 1)), 255);
    if (piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
            warped.get(), frame, Coefficients(transform), background.data()) < 0)
      throw std::runtime_error("Failed to transform image");
    region = &warped.get();
  }
  const int rw = region->width, rh = region->height;
  max_side_ = std::max(rw, rh);

  const std::vector<qz::pnt2<int>> points = FindCharacterCandidates(*region, settings);
  std::vector<mrz_graph::Edge> edges;
  mrz_graph::DistanceGraph graph(points, max_side_ * settings.max_edge_length_while_constructing_graph, {rw, rh}, edges);
  MinRect graph_roi{};
  const double direction = graph.FindRoiAndMainDirection(settings, graph_roi);
  const bool whole_frame = roi.width == frame.width && roi.height == frame.height;
  if ((graph_roi.width < 1 || graph_roi.height < 1) && whole_frame) return;

  std::int32_t lines_found = -1;
  graph.KeepEdgesAlongDirection(settings, direction);
  std::vector<mrz_graph::Cluster> clusters_a = mrz_graph::FindTextLineClusters(graph, lines_found, settings);
  graph.ResetEdges(edges);
  graph.KeepEdgesAlongDirection(settings, direction + kHalfPi);
  std::vector<mrz_graph::Cluster> clusters = mrz_graph::FindTextLineClusters(graph, lines_found, settings);
  clusters.insert(clusters.end(), clusters_a.begin(), clusters_a.end());
  const auto longest = [](const mrz_graph::Cluster& c) {
    double m = 0.0;
    for (const auto& l : c) m = std::max(m, mrz_graph::SegmentLength(l.segment()));
    return m;
  };
  std::sort(clusters.begin(), clusters.end(),
            [&](const mrz_graph::Cluster& a, const mrz_graph::Cluster& b) { return longest(a) > longest(b); });

  for (const mrz_graph::Cluster& cluster : clusters) {
    Quad q = mrz_graph::ClusterQuadrangle(cluster);
    mrz_graph::OrderQuadrangleCorners(q);
    mrz_graph::ExtendQuadrangle(q, settings.extend_quad_ratio, rw, rh);
    std::int32_t width = mrz_graph::TemplateWidth(q);
    MinQuad2d mapped = ToQuad(q);
    if (!rotated) {
      for (qz::pnt2<double>* p : {&mapped.a, &mapped.b, &mapped.c, &mapped.d}) p->x += roi.x, p->y += roi.y;
    } else {
      const qz::quad2<double> frame_quad = qz::geo::RotateQuadrangle(
          {{double(roi.x), double(roi.y)}, {double(roi.x) + roi.width, double(roi.y)},
           {double(roi.x) + roi.width, double(roi.y) + roi.height}, {double(roi.x), double(roi.y) + roi.height}},
          angle);
      const qz::geo::ProjectiveTransformD t({{0, 0}, {double(rw), 0}, {double(rw), double(rh)}, {0, double(rh)}},
                                            frame_quad);
      mapped = qz::geo::TransformQuadrangle(t, mapped);
    }
    std::string name;
    if (cluster.size() == 2 && two_lines_)
      name = settings.template_name_2_lines;
    else if (cluster.size() == 3 && three_lines_)
      name = settings.template_name_3_lines;
    else
      continue;
    if (settings.return_rotated_rect) {
      Quad r = FromQuad(mapped);
      mrz_graph::MakeRotatedRectangle(r, cluster.size() == 2 ? 6.0 : 4.0);
      mapped = ToQuad(r);
      width = cluster.size() == 2 ? 1200 : 800;
    }
    // A quadrangle without height has no template size.
    if (width == 2147483647 || width < 1) continue;
    Template t;
    t.quad.quad = mapped;
    t.quad.score = 1.0;
    t.type.str = name;
    t.type.size = {width, 200};
    t.type.score = 1.0;
    t.attributes["DPI"] = std::to_string(SaturatingInt(254.0 * QuadScale(mapped, t.type.size)));
    result.variants.push_back(TplFinderResultVariant{t});
  }

  if (result.variants.empty() && !whole_frame) {
    InnerProcessStreamFrame(frame, {0, 0, frame.width, frame.height}, result, settings, 0.0);
    return;
  }

  if (!result.variants.empty() && estimator_ && !result.variants.front().empty()) {
    const MinQuad2d& q = result.variants.front().front().quad.quad;
    const MinQuad2f quad{{float(q.a.x), float(q.a.y)}, {float(q.b.x), float(q.b.y)}, {float(q.c.x), float(q.c.y)},
                         {float(q.d.x), float(q.d.y)}};
    std::int32_t turn = 0;
    if (qz::geo::IsNondegenerateQuad(quad)) {
      const MinSize size = estimator_->GetInputSize();
      const qz::geo::ProjectiveTransformF transform(quad, {float(size.width), float(size.height)}, {0.0f, 0.0f});
      piximg::ImageGuard cut, grey;
      PIXIMG_CALL(piximg::CloneResizedPrototype(cut.get(), frame, size.width, size.height));
      const std::vector<std::uint8_t> background(static_cast<std::size_t>(std::max(frame.channels, 1)), 255);
      PIXIMG_CALL(piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
          cut.get(), frame, Coefficients(transform), background.data()));
      PIXIMG_CALL(piximg::CloneDimensionedPrototype(grey.get(), cut.get(), 1));
      CORE_CALL(ReduceImageChannels(&grey.get(), &cut.get(), COOP_AVE));
      estimator_->EstimateTextOrientation(turn, grey.get(), nullptr);
    }
    if (turn > 89)
      for (Template& t : result.variants.front())
        for (std::int32_t k = 0; k < turn / 90; ++k) ShiftCornersForward(t.quad.quad);
  }
  if (settings.max_result_variants >= 0 &&
      result.variants.size() > static_cast<std::size_t>(settings.max_result_variants))
    result.variants.resize(static_cast<std::size_t>(settings.max_result_variants));
  if (options_.count("allowedToHaveMrzReject") && result.variants.empty()) {
    Template reject;
    reject.quad.score = 1.0;
    reject.type.str = "mrz_reject";
    reject.type.score = 0.0;
    reject.attributes["text_lines_candidates_count"] = std::to_string(lines_found);
    result.variants.push_back(TplFinderResultVariant{reject});
  }
}

}  // namespace qz::tplfinder
