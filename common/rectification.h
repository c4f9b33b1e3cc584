#pragma once
// Perspective rectification of a flat object (page, card, barcode region):
// the transform from a fronto-parallel output image to the source image, its
// output size, and the normal of the object's plane. A projective
// rectification magnifies regions near the plane's horizon without bound, so
// the source region is clipped where the local area magnification reaches a
// threshold, and the output is capped at a multiple of the source size.
//
// Image coordinates: x to the right, y downwards. Several intermediate values
// are rounded to single precision on purpose; results match only with exactly
// these roundings. Every operation reports failure by returning false, except
// AreaRatio, which may throw.

#include <array>
#include <cstdint>

#include "common/projective_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

// Homogeneous points and directions: (x, y, w).
using Vector3d = std::array<double, 3>;

struct ImageRectificationConfig {
  float focal_regularization_coef = 0.0f;  // weight of the vanishing-point focal length
  float cropping_scale_threshold = 0.0f;   // largest allowed local area magnification
  float clustering_cos_thresh = 0.0f;      // see ClusterRectificationsByNormal
  std::uint64_t clusters_number = 0;       // see ClusterRectificationsByNormal
  std::int32_t rectified_img_height = 0;   // target of RescaleOutput
  std::int32_t rectified_img_width = 0;
  float max_image_upscale_dbg = 0.0f;      // largest output as a multiple of the source
};

// The outcome of an estimation: output pixels to source pixels.
struct RectificationTransform {
  ProjectiveTransformD transform;
  qz::size2<float> image_size{0.0f, 0.0f};
  Vector3d plane_normal{0.0, 0.0, 0.0};
  float max_magnification = 1.0f;
  std::int32_t vp_pair_index = 0;
};

struct RectificationEstimator {
  // Out-of-range settings fall back: alpha outside [0, 1] to 0.5, a threshold
  // <= 0 to 1.0, an upscale factor <= 1e-5 to 1.0.
  explicit RectificationEstimator(const ImageRectificationConfig& config);
  RectificationEstimator(float focal_regularization_coef, float cropping_scale_threshold, float max_image_upscale);

  // Focal length in pixels: the default 2/3 of the image diagonal, blended by
  // alpha with the one that makes the two vanishing directions perpendicular.
  float EstimateFocalLength() const;
  // Sets plane_normal and transform from vp1, vp2, source_size and alpha.
  bool ComputeTransformFromVanishingPoints();
  // Clips region against the magnification line and gives the bounding
  // ranges of the rest in output-plane coordinates. Throws std::runtime_error
  // "AreaRatio: more than 2 intersections" and lets "Matrix is not
  // invertible" through.
  bool AreaRatio(float x_range[2], float y_range[2], const MinQuad2d& region, const MinQuad2d& extra);
  // Sets output_size and max_magnification and appends the output placement
  // to transform.
  bool FitOutputToRegion(const MinQuad2d& region, const MinQuad2d& extra);
  // The whole estimation. An all-zero region means the full frame, and so
  // does a region reaching outside the frame.
  bool Estimate(const Vector3d& vanishing_point1, const Vector3d& vanishing_point2,
                const qz::size2<float>& source_size, const MinQuad2d& extra, const MinQuad2d& region);
  bool Estimate(const qz::pnt2<double>& vanishing_point1, const qz::pnt2<double>& vanishing_point2,
                const qz::size2<float>& source_size, const MinQuad2d& extra, const MinQuad2d& region);
  // Scales the output, keeping its aspect ratio, so that it covers
  // width x height.
  void RescaleOutput(int width, int height);

  operator RectificationTransform() const;  // NOLINT: the finder converts implicitly

  Vector3d vp1{0.0, 0.0, 0.0};  // vanishing point of edges a->b and c->d
  Vector3d vp2{0.0, 0.0, 0.0};  // vanishing point of edges d->a and b->c
  qz::size2<float> source_size{0.0f, 0.0f};
  qz::size2<float> output_size{0.0f, 0.0f};
  float focal_regularization_coef;
  float cropping_scale_threshold = 2.0f;
  float max_image_upscale = 1.0f;
  Vector3d plane_normal{0.0, 0.0, 0.0};  // unit, z > 0, camera coordinates
  float max_magnification = 1.0f;
  ProjectiveTransformD transform;  // output pixels to source pixels
};

// Shear that maps the in-plane coordinates of v onto the second axis and
// leaves u fixed; the identity when u and v are nearly perpendicular.
void ComputeShearCorrection(ProjectiveTransformD& shear, const Vector3d& u, const Vector3d& v);

// Unit frame of the object plane from the estimator's vanishing points: u and
// w span the plane, v is the second side direction and n = u x v its normal
// with n.z > 0. n is written even when the frame fails.
bool ComputePlaneFrame(const RectificationEstimator& estimator, Vector3d& u, Vector3d& v, Vector3d& w, Vector3d& n,
                       const ProjectiveTransformD& inverse_camera);

// Plane normal of a document quadrangle; written only on success.
bool EstimatePlaneNormal(Vector3d& normal, const MinQuad2d& quad, const MinSize& image_size,
                         float focal_regularization_coef);

// From a known source-to-plane homography: the source-to-output transform and
// output size that keep the result within the magnification limit. Outputs
// are written only on success.
bool ComputeRectifyingTransform(ProjectiveTransformD& result, MinSize& output_size,
                                const ProjectiveTransformD& source_to_plane, const MinSize& image_size,
                                const MinQuad2d& extra, float max_image_upscale, float cropping_scale_threshold);

// The smallest scaling of width x height that covers cover_width x
// cover_height, and the scaled size.
void ComputeCoverScale(double& scale, qz::size2<double>& size, int cover_width, int cover_height, double width,
                       double height);
void ComputeCoverScale(float& scale, qz::size2<float>& size, int cover_width, int cover_height, float width,
                       float height);

}  // namespace qz::geo
