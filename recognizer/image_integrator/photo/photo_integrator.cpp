// The photo integrator's settings and resources, its sessions' weight maps
// and the three colour pushes.

#include "recognizer/image_integrator/photo_integrator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace qz::image_integrator {

PhotoIntegratorSessionParams ReadPhotoIntegratorSessionParams(const qz::yajl::Node& settings) {
  PhotoIntegratorSessionParams p;
  const auto read_int = [&settings](const char* key, std::int32_t& value) {
    if (settings.HasChild(key)) value = settings.MaybeChild(key).AsInt();
  };
  const auto read_double = [&settings](const char* key, double& value) {
    if (settings.HasChild(key)) value = settings.MaybeChild(key).AsDouble();
  };
  const auto read_float = [&settings](const char* key, float& value) {
    if (settings.HasChild(key)) value = settings.MaybeChild(key).AsFloat();
  };
  read_int("low_resolution_img_width", p.low_resolution_img_width);
  read_int("low_resolution_img_height", p.low_resolution_img_height);
  read_int("num_imgs_for_upd_median", p.num_imgs_for_upd_median);
  read_int("delta_images_for_update", p.delta_images_for_update);
  read_double("nearest_im_dist_to_median_im_ratio", p.nearest_im_dist_to_median_im_ratio);
  read_int("nearest_im_dist_to_median_rank", p.nearest_im_dist_to_median_rank);
  read_double("qv_score2weight_a", p.qv_score2weight_a);
  read_double("qv_score2weight_b", p.qv_score2weight_b);
  read_double("satur_hist_qv", p.satur_hist_qv);
  read_double("satur_disbalance", p.satur_disbalance);
  read_int("clarity_min_score", p.clarity_min_score);
  read_int("clarity_norm_score", p.clarity_norm_score);
  read_double("clarity_mask_tr", p.clarity_mask_tr);
  read_float("space_weight_x0", p.space_weight_x0);
  read_float("space_weight_y0", p.space_weight_y0);
  read_float("space_weight_sigma_x", p.space_weight_sigma_x);
  read_float("space_weight_sigma_y", p.space_weight_sigma_y);
  read_int("white_flare_tr", p.white_flare_tr);
  read_float("acceptance_tr", p.acceptance_tr);
  if (settings.HasChild("dbg_path_markup")) p.dbg_path_markup = settings.MaybeChild("dbg_path_markup").AsString();
  if (settings.HasChild("dbg_save_film")) p.dbg_save_film = settings.MaybeChild("dbg_save_film").AsBool();
  return p;
}

PhotoIntegratorSessionResources::PhotoIntegratorSessionResources(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath& path)
    : params(ReadPhotoIntegratorSessionParams(settings)), detector_path(path) {
  if (settings.HasChild("objdet_facedet_path")) {
    params.objdet_facedet_path = settings.MaybeChild("objdet_facedet_path").AsString();
  }
  detector_path /= params.objdet_facedet_path;
  // No photo operation runs the detector, so it is never loaded here; an
  // object-detection module installs its loader in its place.
  face_detector.Reset([location = detector_path.GetPath()]() -> std::shared_ptr<objdet::Detector> {
    throw std::runtime_error("Failed to load component from path \"" + location +
                             "\" : this engine has no object detectors");
  });
}

PhotoIntegrator::PhotoIntegrator(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : resources_(std::make_shared<const PhotoIntegratorSessionResources>(settings, path)) {}

std::unique_ptr<ImageIntegratorSession> PhotoIntegrator::SpawnSession(
    const std::map<std::string, std::string>& options) const {
  return std::make_unique<PhotoIntegratorSession>(resources_, options);
}

std::unique_ptr<ImageIntegrator> PhotoIntegrator::Create(const qz::yajl::Node& settings,
                                                         const qz::arch::FilePath& path) const {
  return std::make_unique<PhotoIntegrator>(settings, path);
}

PhotoIntegratorSession::PhotoData::PhotoData() = default;

PhotoIntegratorSession::PhotoData::PhotoData(PhotoData&& other) noexcept : PhotoData() { *this = std::move(other); }

PhotoIntegratorSession::PhotoData& PhotoIntegratorSession::PhotoData::operator=(PhotoData&& other) noexcept {
  if (this == &other) return *this;
  frame_idx = std::exchange(other.frame_idx, -1);
  weight = std::exchange(other.weight, 0.0);
  score = std::exchange(other.score, 0.0);
  score_clarity = std::exchange(other.score_clarity, 0);
  score_sharpness = std::exchange(other.score_sharpness, 0);
  score_saturation = std::exchange(other.score_saturation, 0);
  sat_level_left = std::exchange(other.sat_level_left, 0);
  sat_level_right = std::exchange(other.sat_level_right, 0);
  gray_level_left = std::exchange(other.gray_level_left, 0);
  gray_level_right = std::exchange(other.gray_level_right, 0);
  sat_level_center = std::exchange(other.sat_level_center, 0);
  overexposed_count = std::exchange(other.overexposed_count, 0);
  face_points_score = std::exchange(other.face_points_score, 0.0f);
  score_left = std::exchange(other.score_left, ImageScores{0.9, 0.1, 0.5, 0.95, 0, 0, 0});
  score_right = std::exchange(other.score_right, ImageScores{0.9, 0.1, 0.5, 0.95, 0, 0, 0});
  reject_reason = std::exchange(other.reject_reason, std::string());
  photo_name = std::exchange(other.photo_name, std::string());
  zones = std::exchange(other.zones, PhotoZones());
  face_detection_score = std::exchange(other.face_detection_score, 0.0f);
  for (auto member : {&PhotoData::img_lowres, &PhotoData::img_lowres_colorcor, &PhotoData::img_lowres_saturation,
                      &PhotoData::img_lowres_weights, &PhotoData::img_source, &PhotoData::img_source_scaled,
                      &PhotoData::img_source_colorcor, &PhotoData::img_ave_gray, &PhotoData::img_source_saturation,
                      &PhotoData::img_sat_face, &PhotoData::img_sat_ground, &PhotoData::img_source_weights,
                      &PhotoData::img_highlight_overlay}) {
    this->*member = std::move(other.*member);
  }
  return *this;
}

namespace {

// exp(-0.5 (c - x0)^2 / (kx sx)^2 - 0.5 (r - fy y0)^2 / (ky sy)^2) at row r,
// column c, in double precision, stored as float.
void FillGaussian(PixImg& map, const PhotoIntegratorSessionParams& p, double kx, double ky, double fy) {
  const double x0 = p.space_weight_x0, y0 = p.space_weight_y0;
  const double sx = kx * static_cast<double>(p.space_weight_sigma_x);
  const double sy = ky * static_cast<double>(p.space_weight_sigma_y);
  for (int r = 0; r < map.height; ++r) {
    float* row = piximg::GetLine<float>(map, r);
    const double dy = r - fy * y0;
    for (int c = 0; c < map.width; ++c) {
      const double dx = c - x0;
      row[c] = static_cast<float>(std::exp(-0.5 * dx * dx / (sx * sx) - 0.5 * dy * dy / (sy * sy)));
    }
  }
}

}  // namespace

PhotoIntegratorSession::PhotoIntegratorSession(std::shared_ptr<const PhotoIntegratorSessionResources> resources,
                                               const std::map<std::string, std::string>& /*options*/)
    : resources_(std::move(resources)) {
  const PhotoIntegratorSessionParams& p = resources_->params;
  PixImg& spatial = spatial_weights_img_.Get();
  PixImg& ground = lowres_weights_ground_.Get();
  PIXIMG_CALL(piximg::SetupPrototype(spatial, p.low_resolution_img_width, p.low_resolution_img_height, 1, TYP_REAL32));
  PIXIMG_CALL(piximg::SetupPrototype(ground, p.low_resolution_img_width, p.low_resolution_img_height, 1, TYP_REAL32));
  FillGaussian(spatial, p, 1.1, 1.1, 0.9);
  FillGaussian(ground, p, 1.6, 1.6, 0.9);
  CORE_CALL(MergeImage(&ground, &ground, &spatial, BIOP_DIF));
  // Positive only in a ring around the face; the bottom fifth (shoulders,
  // clothes) never counts as background.
  for (int r = 0; r < ground.height; ++r) {
    float* g = piximg::GetLine<float>(ground, r);
    const float* s = piximg::GetLine<float>(spatial, r);
    for (int c = 0; c < ground.width; ++c) {
      const float difference = g[c] - s[c];
      g[c] = difference > 0.0f && r < 4 * ground.height / 5 ? 2.0f * difference : 0.0f;
    }
  }
  FillGaussian(spatial, p, 1.0, 1.0, 1.0);
  const std::int64_t pool = static_cast<std::int64_t>(p.num_imgs_for_upd_median) + p.delta_images_for_update + 1;
  if (pool < 0) throw std::length_error("vector::reserve");
  // The reservation only spares reallocations; a huge configured pool is
  // not reserved in advance.
  all_photos_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(pool, 64)));
  PIXIMG_CALL(piximg::SetupPrototype(lowres_median_img_.Get(), p.low_resolution_img_width,
                                     p.low_resolution_img_height, 3, TYP_UINT8));
}

PhotoIntegratorSession::FaceScores PhotoIntegratorSession::ReadFaceScores(const qz::ocr::OcrField& field) {
  FaceScores scores;
  for (const qz::ocr::ConfidenceEntry& entry : field.confidence.entries) {
    if (entry.type_name == "FaceKeypoints") scores.points = entry.self_confidence;
    if (entry.type_name == "FaceDetection") scores.detection = entry.self_confidence;
  }
  return scores;
}

void PhotoIntegratorSession::PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                                       const qz::ocr::OcrField& field) {
  if (!image) throw std::invalid_argument("PhotoIntegratorSession::PushImage: no image container");
  const PixImg& photo = image->GetLeadOverlayRef();
  if (image->GetLeadOverlayType() == qz::utils::OverlayType::GRAYSCALE) {
    ImageIntegratorSession::PushImage(photo, FieldWeight(field));
    published_frame_idx_ = -1;
    return;
  }
  const PixImg* highlight = nullptr;
  if (image->IsAvailable(qz::utils::OverlayType::HIGHLIGHT_DETECTOR)) {
    highlight = image->GetPtr(qz::utils::OverlayType::HIGHLIGHT_DETECTOR);
  }
  PushColourPhoto(photo, ReadFaceScores(field), std::string(), highlight);
}

void PhotoIntegratorSession::PushImage(const PixImg& image, const PixImg* highlight_image,
                                       const qz::ocr::OcrField& field) {
  if (image.channels == 1) {
    ImageIntegratorSession::PushImage(image, FieldWeight(field));
    published_frame_idx_ = -1;
    return;
  }
  PushColourPhoto(image, ReadFaceScores(field), std::string(), highlight_image);
}

void PhotoIntegratorSession::PushImage(const PixImg& image, double weight) { PushImage(image, weight, nullptr); }

void PhotoIntegratorSession::PushImage(const PixImg& image, double weight, const std::string* name) {
  if (image.channels == 1) {
    ImageIntegratorSession::PushImage(image, weight);
    published_frame_idx_ = -1;
    return;
  }
  PushColourPhoto(image, FaceScores(), name != nullptr ? *name : std::string(), nullptr);
}

void PhotoIntegratorSession::PushColourPhoto(const PixImg& image, const FaceScores& scores,
                                             const std::string& name, const PixImg* highlight) {
  // A photo the analysis cannot take must not become a half-filled record of
  // the pool, where it would weigh in the face-point limit and could be
  // published.
  if (image.scalar_type != TYP_UINT8 || image.channels != 3 || image.width < 2 || image.height < 2 ||
      image.p_zero_line == nullptr) {
    throw std::invalid_argument(
        "PhotoIntegratorSession::PushImage: a colour photo must be an 8-bit image of 3 channels with at least 2 "
        "rows and 2 columns");
  }
  if (highlight != nullptr && highlight->p_zero_line != nullptr &&
      (highlight->scalar_type != TYP_UINT8 || highlight->channels != 1)) {
    throw std::invalid_argument("PhotoIntegratorSession::PushImage: a highlight mask must be an 8-bit image of 1 "
                                "channel");
  }
  PhotoData photo;
  photo.frame_idx = photo_counter_;
  photo.photo_name = name;
  photo.face_points_score = scores.points;
  photo.face_detection_score = scores.detection;
  FillPhoto(photo, image, highlight);
  ++photo_counter_;
  all_photos_.push_back(std::move(photo));
  try {
    ComputeImWeight(all_photos_.back());
  } catch (...) {
    all_photos_.pop_back();
    --photo_counter_;
    throw;
  }
  UpdateBestPhoto();
}

void PhotoIntegratorSession::FillPhoto(PhotoData& photo, const PixImg& im, const PixImg* highlight) {
  // A height of 128 rows keeping the aspect ratio.
  const double width = 128.0 / im.height * im.width + 0.5;
  if (!(width < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    throw std::invalid_argument("PhotoIntegratorSession::PushImage: the photo is too wide for its height");
  }
  PixImg& scaled = photo.img_source_scaled.Get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(scaled, im, static_cast<std::int32_t>(width), 128));
  PIXIMG_CALL(piximg::Scale<std::uint8_t, QO_SUBPIXEL>(scaled, im));
  photo.img_source = qz::utils::SimpleImage(im);
  PIXIMG_CALL(piximg::ClonePrototype(photo.img_lowres.Get(), lowres_median_img_.Get()));
  PIXIMG_CALL(piximg::Scale<std::uint8_t, QO_PIXEL>(photo.img_lowres.Get(), im));
  if (highlight != nullptr) photo.img_highlight_overlay = qz::utils::SimpleImage(*highlight);
}

void PhotoIntegratorSession::Reset() {
  ImageIntegratorSession::Reset();
  all_photos_.clear();
  photo_counter_ = 0;
  published_frame_idx_ = -1;
}

}  // namespace qz::image_integrator
