#pragma once
// Skew and slant of a one-channel byte image, from the Fast Hough Transform
// of an absolute-difference derivative image:
//
//   mixangler::DetectSkewAngle(result, image)            slope of the text lines, dy/dx
//   mixangler::DetectSlantAngle(result, image, settings)  lean of the strokes, dx/dy
//
// Both give a tangent in the image's own pixels (x to the right, y down),
// never an angle; callers rotate or shear the image themselves. The image is
// cropped, smoothed and optionally halved in width, differentiated, and the
// Hough row whose accumulators vary the most from column to column (weighted
// by the row's slope) gives the direction. Nothing is kept between calls; any
// number of threads may call at once.

#include <string>
#include <vector>

#include "piximg/pix_img.h"

namespace mixangler {

struct AnglerSettings {
  bool apply_scale = false;            // halve the width before measuring (results corrected)
  float cropping_x = 0.1f;             // fraction cut from the left and again from the right, [0, 0.5)
  float cropping_y = 0.1f;             // fraction cut from the top and again from the bottom, [0, 0.5)
  float presmoothing_sigma_x = 1.5f;   // Gaussian presmoothing; both 0: none
  float presmoothing_sigma_y = 1.5f;
  float height_downscale = 1.0f;       // read by the deskewer engine, not here
  float width_downscale = 1.0f;        // read by the deskewer engine, not here
  float max_angle_threshold = 1.0f;    // fraction of the profile, from row 0, that the search covers
  float vertical_profile_weight = 0.5f;  // weight of the 45..135 profile against the 315..45 one
};

struct AnglerResult {
  float skew = 0.0f;        // the tangent measured
  float confidence = 0.0f;  // 1 on success
};

// The slope dy/dx of the text lines, in [-1, 1] (-0.5 .. 0.5 with
// apply_scale). 0 and result written; -1 for an image that does not have
// exactly one channel (result untouched). Image-core failures (a sample type
// other than 8 bits, a crop fraction of 0.5 or more) throw std::runtime_error
// "Call of [...] from [...] failed with error ...". An image too small to
// differentiate after cropping, and one without any edge, give {0, 1}.
int DetectSkewAngle(AnglerResult& result, const PixImg& image, const AnglerSettings& settings = AnglerSettings());

// The lean dx/dy of the strokes, in [-1, 0] (doubled with apply_scale): only
// strokes whose lower end lies left of their upper end are measured. Codes
// and errors as DetectSkewAngle.
int DetectSlantAngle(AnglerResult& result, const PixImg& image, const AnglerSettings& settings);

// ---- the steps, for callers that need a profile of their own -------------

using Profile = std::vector<float>;

struct ValuerResult {
  Profile profile;  // weighted criterion of every Hough row, row 0 first
  MinSize size{};   // the derivative image that was transformed
};

enum class Criterion { SSG };

// Crop, smoothing, halving and a copy into dst (an empty record on entry,
// allocated here).
void preprocess_image(PixImg& dst, const PixImg& src, const AnglerSettings& settings);
// out (empty on entry) = |in(x, y) - in(x + 1, y)|, (W - 1) x H; the y form
// |in(x, y) - in(x, y + 1)|, W x (H - 1). 8-bit.
void image_derivative_x(PixImg& out, const PixImg& in);
void image_derivative_y(PixImg& out, const PixImg& in);

// One angle range: ARO_0_45 (strokes, x derivative), ARO_45_135 (lines, y
// derivative) or ARO_315_45 (x derivative, mixed into the skew). An image
// that leaves nothing to differentiate gives an empty profile.
template <Criterion C, AngleRangeOption ARO>
ValuerResult Process(const PixImg& image, const AnglerSettings& settings);

// The rows' sums of squared differences of neighbouring accumulators, times
// the adapter (1 + d^2 / (n - 1)^2)^(3/2) of the row's distance d from row 0
// (ARO_0_45) or from the centre row (symmetric ranges; an even row count is
// refused with std::runtime_error). hough is 32-bit float.
Profile ComputeProfile(const PixImg& hough, bool symmetric);

// The lowest row holding the largest value among the first
// (long)(n * threshold) rows (clamped to [0, n]); 0 when that is at most 1.
int BestRow(const Profile& profile, float threshold);

// Row index of a range -> tangent: ARO_0_45 -k / (H - 1), ARO_45_135
// (k - (W - 1)) / (W - 1), for the derivative image's size; 0 where the size
// leaves a single row.
template <AngleRangeOption ARO>
float ConvertToSkew(int index, MinSize size);

// profile_315_45 resampled (nearest sample) to the length of profile_45_135.
Profile ScaleImageProfile(Profile& profile_45_135, Profile& profile_315_45);

}  // namespace mixangler

namespace qz::yajl {
class Node;
}

namespace mixangler {

// Settings from a configuration node whose keys are the field names; absent
// keys keep defaults, wrong JSON types are the node's errors. Values that
// would make the estimate meaningless are refused with std::runtime_error
// "<owner>: \"<key>\" is out of range": crop fractions outside [0, 0.5),
// negative or non-finite sigmas, downscales that are not finite and positive.
AnglerSettings ReadAnglerSettings(const qz::yajl::Node& settings, const AnglerSettings& defaults,
                                  const std::string& owner);

}  // namespace mixangler
