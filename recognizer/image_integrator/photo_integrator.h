#pragma once
// The photo integrator ("photo"): keeps the best portrait photo of a
// document over the frames of a recognition session. Every colour photo
// pushed is colour-corrected and measured on a 128-row copy and a small
// low-resolution copy, rejected for central saturation, overexposure, low
// clarity or weak face points, and kept in a small pool (the film); after
// each colour push the heaviest photo of the pool is published. Grey photos
// go to the best-image logic of the base session.
//
// The face scores of a photo come with the pushed field's confidence trail
// (entries of type "FaceKeypoints" and "FaceDetection"). The face detector
// the configuration names ("objdet_facedet_path") is held for the engine's
// face stages and never run here; it is loaded on first request.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/image_scores.h"
#include "common/json_node.h"
#include "common/simple_image.h"
#include "recognizer/image_integrator/image_integrator.h"

namespace objdet {
class Detector;
}

namespace qz::image_integrator {

// The photo integrator's settings, each member named by its configuration
// key. Several are read for their type only: the operations do not use them.
struct PhotoIntegratorSessionParams {
  std::int32_t low_resolution_img_width = 40;
  std::int32_t low_resolution_img_height = 40;
  std::int32_t num_imgs_for_upd_median = 10;  // photos kept in the pool
  std::int32_t delta_images_for_update = 5;
  double nearest_im_dist_to_median_im_ratio = 1.2;  // unused
  std::int32_t nearest_im_dist_to_median_rank = 5;  // unused
  double satur_hist_qv = 0.99;
  double satur_disbalance = 6.0;     // unused
  std::int32_t clarity_min_score = 8;   // unused (the clarity limit is 10)
  std::int32_t clarity_norm_score = 20;  // unused
  double clarity_mask_tr = 0.2;      // unused
  double qv_score2weight_a = 8.0;    // unused
  double qv_score2weight_b = -2.0;   // unused
  float space_weight_x0 = 20.0f;     // centre of the low-resolution face weights
  float space_weight_y0 = 20.0f;
  float space_weight_sigma_x = 4.0f;
  float space_weight_sigma_y = 6.0f;
  std::int32_t white_flare_tr = 245;  // a low-resolution sample above it is overexposed
  float acceptance_tr = 0.5f;         // the published photo is accepted above it
  std::string objdet_facedet_path;
  std::string dbg_path_markup;
  bool dbg_save_film = false;
};

// Every key present replaces its default; int32 members take JSON integers
// only, double and float members any number, strings strings, the flag true
// or false (otherwise the node's std::invalid_argument). Values are not
// range-checked. "objdet_facedet_path" is read by the resources.
PhotoIntegratorSessionParams ReadPhotoIntegratorSessionParams(const qz::yajl::Node& settings);

// What a photo integrator shares, read-only, with its sessions.
struct PhotoIntegratorSessionResources {
  PhotoIntegratorSessionResources(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  PhotoIntegratorSessionParams params;
  // The integrator's directory with objdet_facedet_path appended.
  qz::arch::FilePath detector_path;
  // Loaded on the first Get; the photo operations never ask for it. Until an
  // object-detection module provides detectors, a Get fails with
  // std::runtime_error naming the path.
  mutable qz::arch::LazyObject<std::shared_ptr<objdet::Detector>> face_detector;
};

class PhotoIntegrator : public ImageIntegrator {
 public:
  // The node's errors pass through; nothing is built then.
  PhotoIntegrator(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "photo"; }
  std::unique_ptr<ImageIntegratorSession> SpawnSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<ImageIntegrator> Create(const qz::yajl::Node& settings,
                                          const qz::arch::FilePath& path) const override;
  const PhotoIntegratorSessionResources& GetResources() const { return *resources_; }

 private:
  std::shared_ptr<const PhotoIntegratorSessionResources> resources_;
};

// Rectangles of one photo in pixels of its 128-row copy, derived from a face
// rectangle (the whole copy) and clipped where the name says so.
struct PhotoZones {
  MinRect rc_face{};       // around the face, not clipped
  MinRect rc_photo{};      // the whole portrait, not clipped
  MinRect face{};          // rc_face clipped: the central zone
  MinRect ground_left{};   // left and right halves of rc_photo, clipped
  MinRect ground_right{};
  MinRect face_left{};     // left and right halves of rc_face, clipped
  MinRect face_right{};
  MinRect rc_v_cla{};      // the middle half of rc_face, clipped
};
// The zones of the face rectangle `face` inside `bounds`.
PhotoZones ComputePhotoZones(const MinRect& face, const MinRect& bounds);

class PhotoIntegratorSession : public ImageIntegratorSession {
 public:
  // Rejection reasons.
  static constexpr const char* kRejectedBySaturation = "rejected by high saturation in central zone";
  static constexpr const char* kRejectedByOverexposure = "rejected by high overexposed pixels count";
  static constexpr const char* kRejectedByClarity = "rejected by low clarity score";
  static constexpr const char* kRejectedByFacePoints = "rejected by low face points score";

  // One colour photo of the pool with its analysis. Images are owned; the
  // record moves, it is never copied.
  struct PhotoData {
    PhotoData();
    PhotoData(PhotoData&& other) noexcept;
    PhotoData& operator=(PhotoData&& other) noexcept;
    PhotoData(const PhotoData&) = delete;
    PhotoData& operator=(const PhotoData&) = delete;

    std::int32_t frame_idx = -1;  // the photo's number among the session's colour photos
    double weight = 0.0;          // its weight in the pool; 0 once rejected
    double score = 0.0;           // face points x face detection, clamped to [0, 1]
    std::int32_t score_clarity = 0;
    std::int32_t score_sharpness = 0;
    std::int32_t score_saturation = 0;
    std::int32_t sat_level_left = 0;
    std::int32_t sat_level_right = 0;
    std::int32_t gray_level_left = 0;
    std::int32_t gray_level_right = 0;
    std::int32_t sat_level_center = 0;
    std::int32_t overexposed_count = 0;
    float face_points_score = 0.0f;
    ImageScores score_left{0.9, 0.1, 0.5, 0.95, 0, 0, 0};
    ImageScores score_right{0.9, 0.1, 0.5, 0.95, 0, 0, 0};
    std::string reject_reason;  // empty while accepted
    std::string photo_name;
    PhotoZones zones;
    float face_detection_score = 0.0f;
    qz::utils::SimpleImage img_lowres;             // UINT8 x3, the low-resolution size
    qz::utils::SimpleImage img_lowres_colorcor;    // UINT8 x3
    qz::utils::SimpleImage img_lowres_saturation;  // UINT8 x1
    qz::utils::SimpleImage img_lowres_weights;     // REAL32 x1
    qz::utils::SimpleImage img_source;             // the photo as pushed
    qz::utils::SimpleImage img_source_scaled;      // 128 rows high
    qz::utils::SimpleImage img_source_colorcor;    // UINT8 x3
    qz::utils::SimpleImage img_ave_gray;           // UINT8 x1
    qz::utils::SimpleImage img_source_saturation;  // UINT8 x1, blended and without ground
    qz::utils::SimpleImage img_sat_face;           // UINT8 x1, before blending
    qz::utils::SimpleImage img_sat_ground;         // UINT8 x1, background-corrected
    qz::utils::SimpleImage img_source_weights;     // REAL32 x1, face weights
    qz::utils::SimpleImage img_highlight_overlay;  // UINT8 x1 or no pixels
  };

  // Builds the low-resolution weight maps: std::runtime_error (guarded-call
  // text) for sizes the image core refuses; std::length_error
  // "vector::reserve" for a negative pool size.
  PhotoIntegratorSession(std::shared_ptr<const PhotoIntegratorSessionResources> resources,
                         const std::map<std::string, std::string>& options);

  // Colour images (three channels) enter the pool; one-channel images (for
  // the container: a grey lead overlay) go to the best-image logic with the
  // field's weight. A colour photo with another channel count, not 8-bit, or
  // fewer than 2 rows or columns is refused with std::invalid_argument
  // before it enters the pool; a photo whose analysis fails leaves the pool
  // as it was and its error passes through. The face scores are the
  // self-confidences of the trail's last "FaceKeypoints" and "FaceDetection"
  // entries (0 without).
  void PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                 const qz::ocr::OcrField& field) override;
  void PushImage(const PixImg& image, const PixImg* highlight_image, const qz::ocr::OcrField& field) override;
  void PushImage(const PixImg& image, double weight) override;
  // A colour push without face scores; name (may be null) names the photo.
  void PushImage(const PixImg& image, double weight, const std::string* name);
  // Empties the result and the pool; the next colour photo is number 0.
  void Reset() override;

  const std::vector<PhotoData>& GetPhotos() const { return all_photos_; }
  std::int32_t GetPhotoCount() const { return photo_counter_; }
  const PixImg& GetSpatialWeights() const { return spatial_weights_img_.Get(); }
  const PixImg& GetGroundWeights() const { return lowres_weights_ground_.Get(); }

 private:
  struct FaceScores {
    float points = 0.0f;
    float detection = 0.0f;
  };
  static FaceScores ReadFaceScores(const qz::ocr::OcrField& field);

  // The colour push shared by the three forms.
  void PushColourPhoto(const PixImg& image, const FaceScores& scores, const std::string& name,
                       const PixImg* highlight);
  void FillPhoto(PhotoData& photo, const PixImg& image, const PixImg* highlight);

  // The analysis of the pool's last photo (photo_analysis.cpp).
  int computeColcorImagesInLinRgb();
  void ComputeImWeight(PhotoData& photo_curr);
  int ComputeColorDisbalance(PhotoData& photo_curr);

  // The film (photo_film.cpp).
  void UpdateBestPhoto();
  void PrunePhotos();
  std::pair<double, int> GetBestPhoto() const;

  std::shared_ptr<const PhotoIntegratorSessionResources> resources_;
  std::vector<PhotoData> all_photos_;
  std::int32_t photo_counter_ = 0;
  // The frame_idx of the colour photo whose image the result holds; -1 when
  // it holds none or a grey image.
  std::int32_t published_frame_idx_ = -1;
  qz::utils::SimpleImage lowres_median_img_;       // UINT8 x3: the low-resolution prototype
  qz::utils::SimpleImage spatial_weights_img_;     // REAL32 x1: face-centred weights
  qz::utils::SimpleImage lowres_weights_ground_;   // REAL32 x1: the background ring
};

}  // namespace qz::image_integrator
