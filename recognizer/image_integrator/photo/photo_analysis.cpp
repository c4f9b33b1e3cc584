// The analysis of one colour photo: colour-corrected images and saturation
// maps at low resolution and at 128 rows, the rejection rules and the score.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/image_scores.h"
#include "piximg/binarize.h"
#include "piximg/copy.h"
#include "piximg/gauss_filter.h"
#include "piximg/guarded_call.h"
#include "piximg/merge_image.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"
#include "recognizer/image_integrator/photo_integrator.h"
#include "recognizer/image_integrator/photo_measures.h"

namespace qz::image_integrator {

namespace {

// The smallest level whose cumulative count over the zone exceeds
// fraction x the zone's pixel count; 256 when none does.
int HistogramLevel(const PixImg& image, const MinRect& zone, double fraction) {
  std::int64_t histogram[256] = {};
  for (int y = zone.y; y < zone.y + zone.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(image, y);
    for (int x = zone.x; x < zone.x + zone.width; ++x) ++histogram[row[x]];
  }
  const double limit = static_cast<double>(zone.width) * static_cast<double>(zone.height) * fraction;
  std::int64_t cumulative = 0;
  for (int level = 0; level < 256; ++level) {
    cumulative += histogram[level];
    if (static_cast<double>(cumulative) > limit) return level;
  }
  return 256;
}

// s <- min(floor(g (1 - w) + s w + 0.5), g, s) where the weight w is below
// `below`: the face's saturation fades into the background's.
void BlendWithGround(PixImg& saturation, const PixImg& ground, const PixImg& weights, float below) {
  for (int y = 0; y < saturation.height; ++y) {
    std::uint8_t* s = piximg::GetLine(saturation, y);
    const std::uint8_t* g = piximg::GetLine(ground, y);
    const float* w = piximg::GetLine<float>(weights, y);
    for (int x = 0; x < saturation.width; ++x) {
      if (!(w[x] < below)) continue;
      const float blended = std::floor(static_cast<float>(g[x]) * (1.0f - w[x]) + static_cast<float>(s[x]) * w[x] + 0.5f);
      const float limit = static_cast<float>(std::min(g[x], s[x]));
      s[x] = static_cast<std::uint8_t>(blended < limit ? std::max(blended, 0.0f) : limit);
    }
  }
}

}  // namespace

int PhotoIntegratorSession::computeColcorImagesInLinRgb() {
  PhotoData& photo_curr = all_photos_.back();
  const PhotoIntegratorSessionParams& params = resources_->params;
  const PixImg& scaled = photo_curr.img_source_scaled.Get();
  PixImg& lowres = photo_curr.img_lowres.Get();

  // 1. The low-resolution image of rc_photo; what lies outside the photo
  // stays black.
  const MinRect& rc = photo_curr.zones.rc_photo;
  const MinRect whole{0, 0, scaled.width, scaled.height};
  const MinRect s = [&] {
    const std::int64_t x0 = std::max(rc.x, 0), y0 = std::max(rc.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(rc.x) + rc.width, whole.width);
    const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(rc.y) + rc.height, whole.height);
    if (x0 >= x1 || y0 >= y1) return MinRect{0, 0, 0, 0};
    return MinRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  }();
  PIXIMG_CALL(piximg::ZeroFill<std::uint8_t>(lowres));
  const float sx = static_cast<float>(rc.width) / static_cast<float>(params.low_resolution_img_width);
  const float sy = static_cast<float>(rc.height) / static_cast<float>(params.low_resolution_img_height);
  if (s.width > 0 && s.height > 0 && sx > 0 && sy > 0) {
    const int x = static_cast<int>(static_cast<float>(s.x - rc.x) / sx + 0.5f);
    const int y = static_cast<int>(static_cast<float>(s.y - rc.y) / sy + 0.5f);
    const int w = std::min(static_cast<int>(static_cast<float>(s.width) / sx + 0.5f), lowres.width - x);
    const int h = std::min(static_cast<int>(static_cast<float>(s.height) / sy + 0.5f), lowres.height - y);
    if (w > 0 && h > 0) {
      PixImg im_dst{}, im_src{};
      PIXIMG_CALL(piximg::GetRegion(im_dst, lowres, x, y, w, h));
      PIXIMG_CALL(piximg::GetRegion(im_src, scaled, s.x, s.y, s.width, s.height));
      PIXIMG_CALL(piximg::Scale<std::uint8_t, QO_PIXEL>(im_dst, im_src));
    }
  }

  // 2.-3. The face statistic, from the low-resolution pixels of face weight
  // above 0.2, corrects the low-resolution image.
  PIXIMG_CALL(piximg::ClonePrototype(photo_curr.img_lowres_colorcor.Get(), lowres));
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(photo_curr.img_lowres_saturation.Get(),
                                                photo_curr.img_lowres_colorcor.Get(), 1));
  ColorStat stat_linrgb, stat_ground;
  {
    piximg::ImageGuard im_float;
    PIXIMG_CALL(piximg::CloneRetypifiedPrototype(im_float.get(), lowres, TYP_REAL32));
    CORE_CALL(srgb2linrgb(im_float.get(), lowres));
    CORE_CALL(getColCorrAndSaturationMap(photo_curr.img_lowres_colorcor.Get(), photo_curr.img_lowres_saturation.Get(),
                                         im_float.get(), stat_linrgb, photo_curr.img_lowres_weights.Get()));
    // 4. The background statistic, from the corrected image where the
    // background ring weighs above 0.2, corrects it a second time.
    piximg::ImageGuard ground_colcorr, ground_saturation;
    PIXIMG_CALL(piximg::ClonePrototype(ground_colcorr.get(), photo_curr.img_lowres_colorcor.Get()));
    PIXIMG_CALL(piximg::ClonePrototype(ground_saturation.get(), photo_curr.img_lowres_saturation.Get()));
    CORE_CALL(getColCorrAndSaturationMap(ground_colcorr.get(), ground_saturation.get(), im_float.get(),
                                         stat_ground, lowres_weights_ground_.Get()));
    // 5.
    BlendWithGround(photo_curr.img_lowres_saturation.Get(), ground_saturation.get(),
                    photo_curr.img_lowres_weights.Get(), 0.5f);
  }

  // 6.-7. The 128-row image corrected with the face statistic.
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(photo_curr.img_source_saturation.Get(), scaled, 1));
  PIXIMG_CALL(piximg::ClonePrototype(photo_curr.img_source_colorcor.Get(), scaled));
  piximg::ImageGuard im_float;
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(im_float.get(), scaled, TYP_REAL32));
  CORE_CALL(srgb2linrgb(im_float.get(), scaled));
  CORE_CALL(getColCorrAndSaturationMap(photo_curr.img_source_colorcor.Get(), photo_curr.img_source_saturation.Get(),
                                       im_float.get(), stat_linrgb));
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(photo_curr.img_sat_face.Get(), scaled, 1));
  PIXIMG_CALL(piximg::Copy<std::uint8_t>(photo_curr.img_sat_face.Get(), photo_curr.img_source_saturation.Get()));

  // 8.-10. Corrected again with the background statistic: the background's
  // saturation, eroded, into which the face's fades.
  piximg::ImageGuard ground_colcorr, ground_saturation;
  PIXIMG_CALL(piximg::ClonePrototype(ground_colcorr.get(), photo_curr.img_source_colorcor.Get()));
  PIXIMG_CALL(piximg::ClonePrototype(ground_saturation.get(), photo_curr.img_source_saturation.Get()));
  CORE_CALL(getColCorrAndSaturationMap(ground_colcorr.get(), ground_saturation.get(), im_float.get(),
                                       stat_ground));
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(photo_curr.img_sat_ground.Get(), scaled, 1));
  PIXIMG_CALL(piximg::Copy<std::uint8_t>(photo_curr.img_sat_ground.Get(), ground_saturation.get()));
  PIXIMG_CALL(piximg::MorphErode<std::uint8_t, BO_REPEAT>(ground_saturation.get(), ground_saturation.get(), 1, 1));
  BlendWithGround(photo_curr.img_source_saturation.Get(), ground_saturation.get(),
                  photo_curr.img_source_weights.Get(), 0.4f);
  return 0;
}

void PhotoIntegratorSession::ComputeImWeight(PhotoData& photo_curr) {
  const PhotoIntegratorSessionParams& params = resources_->params;
  const PixImg& scaled = photo_curr.img_source_scaled.Get();
  const MinRect bounds{0, 0, scaled.width, scaled.height};
  photo_curr.zones = ComputePhotoZones(bounds, bounds);

  if (photo_curr.reject_reason.empty()) {
    PixImg& lowres_weights = photo_curr.img_lowres_weights.Get();
    PIXIMG_CALL(piximg::SetupPrototype(lowres_weights, photo_curr.img_lowres.Get().width,
                                       photo_curr.img_lowres.Get().height, 1, TYP_REAL32));
    PIXIMG_CALL(piximg::Copy<real32_t>(lowres_weights, spatial_weights_img_.Get()));

    // Face weights over the 128-row image: a Gaussian centred on rc_face,
    // a sixth of its width wide, in the proportions of the session's maps.
    PixImg& weights = photo_curr.img_source_weights.Get();
    PIXIMG_CALL(piximg::SetupPrototype(weights, scaled.width, scaled.height, 1, TYP_REAL32));
    const MinRect& face = photo_curr.zones.rc_face;
    const float cx = static_cast<float>(face.x) + 0.5f * static_cast<float>(face.width);
    const float cy = static_cast<float>(face.y) + 0.5f * static_cast<float>(face.height);
    const float sigma_x = static_cast<float>(face.width) / 6.0f;
    const float sigma_y = sigma_x * params.space_weight_sigma_y / params.space_weight_sigma_x;
    for (int y = 0; y < weights.height; ++y) {
      float* row = piximg::GetLine<float>(weights, y);
      const double dy = y - static_cast<double>(cy);
      for (int x = 0; x < weights.width; ++x) {
        const double dx = x - static_cast<double>(cx);
        row[x] = static_cast<float>(std::exp(-0.5 * dx * dx / (static_cast<double>(sigma_x) * sigma_x) -
                                             0.5 * dy * dy / (static_cast<double>(sigma_y) * sigma_y)));
      }
    }

    CORE_CALL(computeColcorImagesInLinRgb());
    PIXIMG_CALL(piximg::CloneDimensionedPrototype(photo_curr.img_ave_gray.Get(), scaled, 1));
    CORE_CALL(ReduceImageChannels(&photo_curr.img_ave_gray.Get(), &photo_curr.img_source_colorcor.Get(), COOP_AVE));

    // The saturation of the ground (the smoothed minimum of the eroded
    // background and face saturations) is taken off the face's.
    piximg::ImageGuard ground, im_face_ground;
    PIXIMG_CALL(piximg::ClonePrototype(ground.get(), photo_curr.img_sat_ground.Get()));
    PIXIMG_CALL(piximg::MorphErode<std::uint8_t, BO_REPEAT>(ground.get(), photo_curr.img_sat_ground.Get(), 1, 1));
    CORE_CALL(GaussFilterImage(&ground.get(), &ground.get(), 1, 1, BO_REPEAT));
    PIXIMG_CALL(piximg::ClonePrototype(im_face_ground.get(), photo_curr.img_source_saturation.Get()));
    PIXIMG_CALL(piximg::MorphErode<std::uint8_t, BO_REPEAT>(im_face_ground.get(),
                                                            photo_curr.img_source_saturation.Get(), 1, 1));
    CORE_CALL(GaussFilterImage(&im_face_ground.get(), &im_face_ground.get(), 1, 1, BO_REPEAT));
    CORE_CALL(MergeImage(&ground.get(), &ground.get(), &im_face_ground.get(), BIOP_MIN));
    CORE_CALL(MergeImage(&photo_curr.img_source_saturation.Get(), &photo_curr.img_source_saturation.Get(),
                         &ground.get(), BIOP_DIF));

    photo_curr.sat_level_center =
        HistogramLevel(photo_curr.img_source_saturation.Get(), photo_curr.zones.face, params.satur_hist_qv);
    for (PhotoData& photo : all_photos_) {
      if (photo.reject_reason.empty() && photo.sat_level_center > 60) {
        photo.weight = 0;
        photo.reject_reason = kRejectedBySaturation;
      }
    }
  }

  const PixImg& lowres = photo_curr.img_lowres.Get();
  std::int32_t overexposed = 0;
  for (int y = 0; y < lowres.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(lowres, y);
    for (int x = 0; x < lowres.width; ++x) {
      const std::uint8_t* p = row + 3 * x;
      if (p[0] > params.white_flare_tr && p[1] > params.white_flare_tr && p[2] > params.white_flare_tr) ++overexposed;
    }
  }
  photo_curr.overexposed_count = overexposed;
  if (overexposed > 30) {
    photo_curr.weight = 0;
    photo_curr.reject_reason = kRejectedByOverexposure;
  }

  CORE_CALL(ComputeColorDisbalance(photo_curr));

  if (photo_curr.reject_reason.empty()) {
    photo_curr.score_clarity =
        ComputeClarityConfidenceWeighted(photo_curr.img_ave_gray.Get(), photo_curr.img_source_weights.Get(), &params);
    if (photo_curr.score_clarity < 10) {
      photo_curr.weight = 0;
      photo_curr.reject_reason = kRejectedByClarity;
      return;
    }
    float best_points = 0.0f;
    for (const PhotoData& photo : all_photos_) {
      if (photo.reject_reason.empty()) best_points = std::max(best_points, photo.face_points_score);
    }
    const float limit = 0.8f * best_points;
    for (PhotoData& photo : all_photos_) {
      if (photo.face_points_score < limit) {
        photo.weight = 0;
        photo.reject_reason = kRejectedByFacePoints;
      }
    }
    if (photo_curr.reject_reason.empty()) {
      CORE_CALL(GetQuantileWeighted(photo_curr.score_saturation, 1.0 - params.satur_hist_qv,
                                    photo_curr.img_source_saturation.Get(), photo_curr.img_source_weights.Get()));
      photo_curr.sat_level_left =
          HistogramLevel(photo_curr.img_source_saturation.Get(), photo_curr.zones.ground_left, 0.95);
      photo_curr.gray_level_left = HistogramLevel(photo_curr.img_ave_gray.Get(), photo_curr.zones.ground_left, 0.98);
      photo_curr.sat_level_right =
          HistogramLevel(photo_curr.img_source_saturation.Get(), photo_curr.zones.ground_right, 0.95);
      photo_curr.gray_level_right =
          HistogramLevel(photo_curr.img_ave_gray.Get(), photo_curr.zones.ground_right, 0.98);
    }
  }

  // Glare on the photo keeps its score (0 for a new record) from rising.
  const PixImg& highlight = photo_curr.img_highlight_overlay.Get();
  if (highlight.p_zero_line != nullptr) {
    piximg::ImageGuard highlight_mask, temp;
    PIXIMG_CALL(piximg::ClonePrototype(highlight_mask.get(), highlight));
    PIXIMG_CALL(piximg::Copy<std::uint8_t>(highlight_mask.get(), highlight));
    PIXIMG_CALL(piximg::ClonePrototype(temp.get(), highlight_mask.get()));
    const std::uint8_t highlight_level = 255;
    CORE_CALL(BinarizeSimpleImage(&temp.get(), &highlight_mask.get(), &highlight_level, false));
    CORE_CALL(MergeImage(&highlight_mask.get(), &highlight_mask.get(), &temp.get(), BIOP_AND));
    std::int64_t glare = 0;
    for (int y = 0; y < highlight_mask.get().height; ++y) {
      const std::uint8_t* row = piximg::GetLine(highlight_mask.get(), y);
      for (int x = 0; x < highlight_mask.get().width; ++x) glare += row[x] == 255;
    }
    const PixImg& source = photo_curr.img_source.Get();
    if (static_cast<double>(glare) / (static_cast<double>(source.width) * source.height) > 0.01) return;
  }

  // A face score that is not a number never passes for a good one.
  const float p = photo_curr.face_points_score * photo_curr.face_detection_score;
  photo_curr.score = p > 0.0f ? (p < 1.0f ? p : 1.0) : 0.0;
}

int PhotoIntegratorSession::ComputeColorDisbalance(PhotoData& photo_curr) {
  const PixImg& gray = photo_curr.img_ave_gray.Get();
  if (gray.p_zero_line == nullptr) return 0;
  CORE_CALL(CalculateScores(&photo_curr.score_left, gray, &photo_curr.zones.face_left, false));
  CORE_CALL(CalculateScores(&photo_curr.score_right, gray, &photo_curr.zones.face_right, false));
  ImageScores sco{0.9, 0.1, 0.5, 0.95, 0, 0, 0};
  CORE_CALL(CalculateScores(&sco, gray, &photo_curr.zones.rc_v_cla, false));
  photo_curr.score_sharpness = sco.sharpness;
  return 0;
}

}  // namespace qz::image_integrator
