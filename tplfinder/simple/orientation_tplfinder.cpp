#include "tplfinder/simple/orientation_tplfinder.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/projective_transform.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/warp.h"
#include "tplfinder/internal/frame_image.h"
#include "tplfinder/internal/quad_turns.h"

namespace qz::tplfinder {

namespace {

// The side of the square image on which the top template's orientation is
// estimated.
constexpr int kCutSide = 500;

// k quarter turns for an angle of degrees, k the smallest whole number with
// k * 90 >= angle; nothing for an angle of 0 or less.
void TurnByAngle(MinQuad2d& quad, std::int32_t angle) {
  if (angle <= 0) return;
  const std::int64_t turns = (std::int64_t{angle} + 89) / 90;
  for (std::int64_t i = 0; i < turns % 4; ++i) internal::TurnCornersForward(quad);
}

double Distance(const qz::pnt2<double>& p, const qz::pnt2<double>& q) { return std::hypot(q.x - p.x, q.y - p.y); }

const real32_t (*WarpCoefficients(const qz::geo::ProjectiveTransformF& transform))[3] {
  return reinterpret_cast<const real32_t(*)[3]>(transform[0]);
}

std::shared_ptr<const qz::txtdet::TextOrientationEstimator> MakeEstimator(const qz::arch::FilePath& path) {
  return qz::txtdet::CreateTextOrientationEstimator(path);
}

}  // namespace

OrientationTplFinderEngine::OrientationTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base)
    : OrientationTplFinderEngine(settings, base, MakeEstimator) {}

OrientationTplFinderEngine::OrientationTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base,
                                                       EstimatorFactory make_estimator)
    : make_estimator_(std::move(make_estimator)) {
  doc_type_ = settings.Child("doc_type").AsString();
  const qz::yajl::Node quad = settings.Child("doc_quad");
  qz::pnt2<double>* corners[4] = {&doc_quad_.a, &doc_quad_.b, &doc_quad_.c, &doc_quad_.d};
  for (std::size_t i = 0; i < 4; ++i) {
    const qz::yajl::Node corner = quad.At(i);
    *corners[i] = {corner.At(0).AsDouble(), corner.At(1).AsDouble()};
  }
  estimator_ = make_estimator_(base / settings.Child("text_orientation_estimator").AsString());
}

std::unique_ptr<TplFinderSession> OrientationTplFinderEngine::SpawnSession(
    const TplFinderSessionOptions&, const std::shared_ptr<const TemplateIndex>&) const {
  return std::make_unique<OrientationTplFinderEngineSession>(doc_type_, doc_quad_, estimator_);
}

std::unique_ptr<TemplateIndex> OrientationTplFinderEngine::CreateTemplateIndex(const TemplateConfigurations&) const {
  return nullptr;
}

std::unique_ptr<TplFinderEngineInteface> OrientationTplFinderEngine::Create(const qz::yajl::Node& settings,
                                                                            const qz::arch::FilePath& base) const {
  return std::make_unique<OrientationTplFinderEngine>(settings, base, make_estimator_);
}

OrientationTplFinderEngineSession::OrientationTplFinderEngineSession(
    std::string doc_type, const MinQuad2d& doc_quad,
    std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator)
    : doc_type_(std::move(doc_type)), doc_quad_(doc_quad), estimator_(std::move(estimator)) {}

void OrientationTplFinderEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                                           TplFinderResult& result) {
  const PixImg& basic_overlay = internal::WorkingImage(frame);

  if (result.variants.empty()) {
    const double w = basic_overlay.width;
    const double h = basic_overlay.height;
    const MinQuad2d& q = doc_quad_;
    Template created;
    created.type.str = doc_type_;
    created.type.size = {basic_overlay.width, basic_overlay.height};
    created.type.score = 1.0;
    created.quad = {{{q.a.x * w, q.a.y * h}, {q.b.x * w, q.b.y * h}, {q.c.x * w, q.c.y * h}, {q.d.x * w, q.d.y * h}},
                    1.0};
    std::int32_t angle = 0;
    estimator_->EstimateTextOrientation(angle, basic_overlay, nullptr);
    TurnByAngle(created.quad.quad, angle);
    result.variants.push_back(TplFinderResultVariant{std::move(created)});
    return;
  }

  TplFinderResultVariant& top_variant = result.variants.front();
  if (top_variant.empty()) return;
  MinQuad2d& quad = top_variant.front().quad.quad;

  // The first side of the quadrangle becomes one of its shorter pair.
  const double a = Distance(quad.a, quad.b) + Distance(quad.d, quad.c);
  const double b = Distance(quad.b, quad.c) + Distance(quad.d, quad.a);
  if (a > b) internal::TurnCornersForward(quad);

  const MinQuad2f corners{{static_cast<float>(quad.a.x), static_cast<float>(quad.a.y)},
                          {static_cast<float>(quad.b.x), static_cast<float>(quad.b.y)},
                          {static_cast<float>(quad.c.x), static_cast<float>(quad.c.y)},
                          {static_cast<float>(quad.d.x), static_cast<float>(quad.d.y)}};
  const MinSize dst_size{kCutSide, kCutSide};
  const qz::geo::ProjectiveTransformF transform(corners, qz::size2<float>{float(kCutSide), float(kCutSide)},
                                                qz::pnt2<float>{0.0f, 0.0f});
  piximg::ImageGuard guard;
  PixImg& dst = guard.get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(dst, basic_overlay, dst_size.width, dst_size.height));
  const std::vector<std::uint8_t> bg_pixel(static_cast<std::size_t>(basic_overlay.channels), 255);
  PIXIMG_CALL(piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
      dst, basic_overlay, WarpCoefficients(transform), bg_pixel.data()));

  std::int32_t angle = 0;
  estimator_->EstimateTextOrientation(angle, dst, nullptr);
  TurnByAngle(quad, angle);
}

}  // namespace qz::tplfinder
