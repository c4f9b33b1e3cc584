#include "tplfinder/simple/dummy_tplfinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "tplfinder/internal/frame_image.h"
#include "tplfinder/internal/quad_turns.h"

namespace qz::tplfinder {

namespace {

// Markup quadrangles tilted by more than this (4 degrees, in radians) are
// straightened before their bounding box is taken.
constexpr double kStraightenThreshold = 0.06981317007977318;
// Factors of "scaleROI" above this are refused: they only serve to push the
// simulated rectangle outside every frame.
constexpr float kMaxScaleRoi = 100.0f;

std::int32_t CheckedInt32(double value) {
  // NaN fails both comparisons.
  if (!(value >= std::numeric_limits<std::int32_t>::min() && value < 2147483648.0)) {
    throw std::invalid_argument("The markup document quad is out of range for simulate_roi.");
  }
  return static_cast<std::int32_t>(value);
}

qz::pnt2<double> Rotated(const qz::pnt2<double>& p, const qz::pnt2<double>& centre, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return {centre.x + c * dx - s * dy, centre.y + s * dx + c * dy};
}

struct SimulatedQuad {
  MinQuad2d quad{};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t area = 0;
};

// The document rectangle that the markup quadrangle suggests, enlarged about
// its centre by the scale factors; a tilted markup quadrangle is straightened
// first and its rectangle turned back.
SimulatedQuad SimulateFromMarkup(const qz::quad2<std::int32_t>& markup, float scale_x, float scale_y) {
  const qz::pnt2<std::int32_t> corners[4] = {markup.a, markup.b, markup.c, markup.d};
  bool all_zero = true;
  for (const auto& p : corners) all_zero = all_zero && p.x == 0 && p.y == 0;
  if (all_zero) throw std::invalid_argument("There is not markup document quad when simulate_roi is on.");

  const double mx =
      (static_cast<double>(corners[1].x) + corners[2].x) / 2 - (static_cast<double>(corners[0].x) + corners[3].x) / 2;
  const double my =
      (static_cast<double>(corners[1].y) + corners[2].y) / 2 - (static_cast<double>(corners[0].y) + corners[3].y) / 2;
  double angle = std::atan2(my, mx);
  std::int64_t xs[4];
  std::int64_t ys[4];
  if (std::fabs(angle) > kStraightenThreshold) {
    qz::pnt2<double> mean{0.0, 0.0};
    for (const auto& p : corners) {
      mean.x += p.x / 4.0;
      mean.y += p.y / 4.0;
    }
    for (int i = 0; i < 4; ++i) {
      const qz::pnt2<double> r = Rotated({double(corners[i].x), double(corners[i].y)}, mean, -angle);
      xs[i] = CheckedInt32(std::trunc(r.x));
      ys[i] = CheckedInt32(std::trunc(r.y));
    }
  } else {
    angle = 0.0;
    for (int i = 0; i < 4; ++i) {
      xs[i] = corners[i].x;
      ys[i] = corners[i].y;
    }
  }
  std::int64_t xmin = xs[0], xmax = xs[0], ymin = ys[0], ymax = ys[0];
  for (int i = 1; i < 4; ++i) {
    xmin = std::min(xmin, xs[i]);
    xmax = std::max(xmax, xs[i]);
    ymin = std::min(ymin, ys[i]);
    ymax = std::max(ymax, ys[i]);
  }
  const std::int64_t w0 = xmax - xmin;
  const std::int64_t h0 = ymax - ymin;
  const std::int64_t w = CheckedInt32(std::trunc(static_cast<float>(w0) * scale_x));
  const std::int64_t h = CheckedInt32(std::trunc(static_cast<float>(h0) * scale_y));
  const std::int32_t x = CheckedInt32(static_cast<double>(xmin - (w - w0) / 2));
  const std::int32_t y = CheckedInt32(static_cast<double>(ymin - (h - h0) / 2));

  SimulatedQuad simulated;
  simulated.width = static_cast<std::int32_t>(w);
  simulated.height = static_cast<std::int32_t>(h);
  simulated.area = w * h;
  const double left = x;
  const double top = y;
  const double right = left + static_cast<double>(w);
  const double bottom = top + static_cast<double>(h);
  simulated.quad = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  if (angle != 0.0) {
    const qz::pnt2<double> centre{left + static_cast<double>(w) / 2, top + static_cast<double>(h) / 2};
    simulated.quad.a = Rotated(simulated.quad.a, centre, angle);
    simulated.quad.b = Rotated(simulated.quad.b, centre, angle);
    simulated.quad.c = Rotated(simulated.quad.c, centre, angle);
    simulated.quad.d = Rotated(simulated.quad.d, centre, angle);
  }
  return simulated;
}

// Turns the corners one place back when the quadrangle is taller than wide,
// so that its first side is a long one.
void NormalizeQuad(MinQuad2d& q) {
  const double dx = q.a.x - q.b.x - q.c.x + q.d.x;
  const double dy = q.a.y - q.b.y - q.c.y + q.d.y;
  const double ex = q.a.x + q.b.x - q.c.x - q.d.x;
  const double ey = q.a.y + q.b.y - q.c.y - q.d.y;
  if (dx * dx + dy * dy < ex * ex + ey * ey) internal::TurnCornersBack(q);
}

// "sx" and "sy" of "<sx>x<sy>", each as strtod reads it; without an "x" both
// are the whole text.
void ParseScaleRoi(const std::string& text, float& scale_x, float& scale_y) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) {
    scale_x = scale_y = static_cast<float>(std::strtod(text.c_str(), nullptr));
  } else {
    scale_x = static_cast<float>(std::strtod(text.substr(0, x).c_str(), nullptr));
    scale_y = static_cast<float>(std::strtod(text.substr(x + 1).c_str(), nullptr));
  }
}

bool IsSaneScale(float factor) { return std::isfinite(factor) && factor > 0.0f && factor <= kMaxScaleRoi; }

}  // namespace

DummyTplFinderEngine::DummyTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.set_type = settings.Child("set_type").AsBool();
  if (settings.HasChild("set_type_size")) settings_.set_type_size = settings.Child("set_type_size").AsBool();
  settings_.determine_orientation = settings.MaybeChild("determine_orientation").AsBool(false);
  settings_.set_quad = settings.Child("set_quad").AsBool();
  if (settings_.set_type) settings_.doc_type = settings.Child("doc_type").AsString();
  if (settings_.set_quad) {
    const qz::yajl::Node quad = settings.Child("doc_quad");
    if (quad.IsString() && quad.AsString() == "from_features") {
      settings_.quad_from_features = true;
    } else {
      qz::pnt2<double>* corners[4] = {&settings_.doc_quad.a, &settings_.doc_quad.b, &settings_.doc_quad.c,
                                      &settings_.doc_quad.d};
      for (std::size_t i = 0; i < 4; ++i) {
        const qz::yajl::Node corner = quad.At(i);
        *corners[i] = {corner.At(0).AsDouble(), corner.At(1).AsDouble()};
      }
    }
  }
  if (settings.HasChild("populate_only")) settings_.populate_only = settings.Child("populate_only").AsBool();
  if (settings.HasChild("set_confirmed")) {
    settings_.set_confirmed = settings.Child("set_confirmed").AsBool();
    settings_.confirmed = settings.MaybeChild("confirmed").AsBool(true);
  }
  settings_.normalize_doc_quad = settings.MaybeChild("normalize_doc_quad").AsBool(false);
  settings_.height = settings.MaybeChild("height").AsInt(0);
  settings_.width = settings.MaybeChild("width").AsInt(0);
}

std::unique_ptr<TplFinderSession> DummyTplFinderEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>&) const {
  const auto simulate = options.options.find("simulateROI");
  const bool simulate_roi = simulate != options.options.end() && simulate->second == "true";
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  const auto scale = options.options.find("scaleROI");
  if (scale != options.options.end()) {
    ParseScaleRoi(scale->second, scale_x, scale_y);
    if (simulate_roi && !(IsSaneScale(scale_x) && IsSaneScale(scale_y))) {
      throw std::invalid_argument("Invalid \"scaleROI\" value \"" + scale->second +
                                  "\": both factors must be finite, above 0 and at most 100");
    }
  }
  return std::make_unique<DummyTplFinderEngineSession>(settings_, simulate_roi, scale_x, scale_y);
}

std::unique_ptr<TemplateIndex> DummyTplFinderEngine::CreateTemplateIndex(const TemplateConfigurations&) const {
  return nullptr;
}

std::unique_ptr<TplFinderEngineInteface> DummyTplFinderEngine::Create(const qz::yajl::Node& settings,
                                                                      const qz::arch::FilePath& base) const {
  return std::make_unique<DummyTplFinderEngine>(settings, base);
}

DummyTplFinderEngineSession::DummyTplFinderEngineSession(const DummyTplFinderSettings& settings, bool simulate_roi,
                                                         float scale_x, float scale_y)
    : settings_(settings), simulate_roi_(simulate_roi), scale_roi_x_(scale_x), scale_roi_y_(scale_y) {}

void DummyTplFinderEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                                     TplFinderResult& result) {
  const PixImg& working = internal::WorkingImage(frame);
  const std::int32_t frame_width = working.width;
  const std::int32_t frame_height = working.height;

  // Landscape frames are turned until the first portrait frame of the
  // session.
  if (settings_.determine_orientation && frame_width < frame_height) settings_.determine_orientation = false;

  Template candidate;
  if (settings_.set_type) {
    candidate.type.str = settings_.doc_type;
    candidate.type.score = 1.0;
  }

  SimulatedQuad simulated;
  if (simulate_roi_) {
    simulated = SimulateFromMarkup(result.frame_features->markup_quad, scale_roi_x_, scale_roi_y_);
    candidate.quad = {simulated.quad, 1.0};
  } else if (settings_.set_quad && !settings_.quad_from_features) {
    const MinQuad2d& q = settings_.doc_quad;
    const double w = frame_width;
    const double h = frame_height;
    candidate.quad = {{{q.a.x * w, q.a.y * h}, {q.b.x * w, q.b.y * h}, {q.c.x * w, q.c.y * h}, {q.d.x * w, q.d.y * h}},
                      1.0};
  } else if (settings_.set_quad) {
    const auto& candidates = result.frame_features->quad_candidates;
    if (candidates.empty()) return;
    const MinQuad2f& q = candidates.front().quad;
    candidate.quad = {{{q.a.x, q.a.y}, {q.b.x, q.b.y}, {q.c.x, q.c.y}, {q.d.x, q.d.y}}, candidates.front().score};
  }

  if (settings_.normalize_doc_quad) NormalizeQuad(candidate.quad.quad);

  MinSize size{0, 0};
  if (simulated.area >= 1) {
    size = {simulated.width, simulated.height};
  } else if (settings_.set_type_size) {
    size = {settings_.width, settings_.height};
    if (settings_.width < 1 && settings_.height < 1) size = {frame_width, frame_height};
  }

  if (settings_.determine_orientation) internal::TurnCornersForward(candidate.quad.quad);

  if (result.variants.empty() && !settings_.populate_only) {
    result.variants.push_back(TplFinderResultVariant{candidate});
  }
  for (TplFinderResultVariant& variant : result.variants) {
    for (Template& found : variant) {
      if (settings_.set_type) {
        found.type.str = settings_.doc_type;
        found.type.score = 1.0;
      }
      if (settings_.set_type_size) found.type.size = size;
      if (simulate_roi_ || settings_.set_quad) found.quad = candidate.quad;
      if (settings_.set_confirmed) found.confirmed = settings_.confirmed;
    }
  }
}

}  // namespace qz::tplfinder
