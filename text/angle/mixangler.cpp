#include "text/mixangler.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "piximg/copy.h"
#include "piximg/fht.h"
#include "piximg/gauss_filter.h"
#include "piximg/guarded_call.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "text/angle/internal/row_criterion.h"

namespace mixangler {

namespace {

// The crop rectangle of the preprocessing (not checked).
MinRect CropRegion(int width, int height, const AnglerSettings& settings) {
  return {static_cast<int>(static_cast<float>(width) * settings.cropping_x),
          static_cast<int>(static_cast<float>(height) * settings.cropping_y),
          static_cast<int>((1.0 - 2.0 * static_cast<double>(settings.cropping_x)) * width),
          static_cast<int>((1.0 - 2.0 * static_cast<double>(settings.cropping_y)) * height)};
}

bool NoCrop(const AnglerSettings& settings) { return settings.cropping_x == 0.0f && settings.cropping_y == 0.0f; }

// The size preprocess_image gives a width x height source, when the crop
// fractions are ones it accepts; {-1, -1} otherwise (preprocessing then
// reports its own error).
MinSize PreprocessedSize(int width, int height, const AnglerSettings& settings) {
  MinSize size{width, height};
  if (!NoCrop(settings)) {
    const bool valid = settings.cropping_x >= 0.0f && settings.cropping_x < 0.5f && settings.cropping_y >= 0.0f &&
                       settings.cropping_y < 0.5f;
    if (!valid) return {-1, -1};
    const MinRect region = CropRegion(width, height, settings);
    size = {region.width, region.height};
  }
  if (settings.apply_scale) size.width /= 2;
  return size;
}

// Whether the preprocessed image of this source leaves a derivative of at
// least one row and column in the direction the range differentiates along.
template <AngleRangeOption ARO>
bool Differentiable(const PixImg& image, const AnglerSettings& settings) {
  const MinSize size = PreprocessedSize(image.width, image.height, settings);
  if (size.width < 0) return true;  // let preprocessing refuse it
  if constexpr (ARO == ARO_45_135) {
    return size.width >= 1 && size.height >= 2;
  } else {
    return size.width >= 2 && size.height >= 1;
  }
}

}  // namespace

void preprocess_image(PixImg& dst, const PixImg& src, const AnglerSettings& settings) {
  PixImg region_view{};
  const PixImg* cropped_image = &src;
  if (!NoCrop(settings)) {
    const MinRect region = CropRegion(src.width, src.height, settings);
    PixImg& cropped = region_view;
    PIXIMG_CALL(piximg::GetRegion( cropped, src, region.x, region.y, region.width, region.height));
    cropped_image = &region_view;
  }
  const PixImg& cropped = *cropped_image;
  piximg::ImageGuard smoothed_holder;
  const PixImg* smoothed = &cropped;
  if (settings.presmoothing_sigma_x != 0.0f || settings.presmoothing_sigma_y != 0.0f) {
    PixImg& smoothed_image = *smoothed_holder;
    PIXIMG_CALL(piximg::ClonePrototype(smoothed_image, cropped, AO_PREALLOCATED));
    CORE_CALL(GaussFilterImage(&smoothed_image, &cropped, settings.presmoothing_sigma_x,
                               settings.presmoothing_sigma_y, BO_SYMMETRIC));
    smoothed = &smoothed_image;
  }
  piximg::ImageGuard scaled_holder;
  const PixImg* scaled = smoothed;
  if (settings.apply_scale) {
    PixImg& scaled_image = *scaled_holder;
    PIXIMG_CALL(piximg::CloneResizedPrototype( scaled_image, *smoothed, smoothed->width / 2, smoothed->height, AO_PREALLOCATED));
    PIXIMG_CALL(piximg::Scale<uint8_t, QO_SUBPIXEL>(scaled_image, *smoothed));
    scaled = &scaled_image;
  }
  piximg::ImageGuard result;
  PIXIMG_CALL(piximg::ClonePrototype(*result, *scaled, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Copy<uint8_t>(*result, *scaled));
  dst = *result;
  *result = PixImg{};
}

void image_derivative_x(PixImg& out, const PixImg& in) {
  PixImg reg0{}, reg1{};
  PIXIMG_CALL(piximg::GetRegion(reg0, in, 0, 0, in.width - 1, in.height));
  PIXIMG_CALL(piximg::GetRegion(reg1, in, 1, 0, in.width - 1, in.height));
  piximg::ImageGuard result;
  PIXIMG_CALL(piximg::CloneResizedPrototype( *result, in, in.width - 1, in.height, AO_PREALLOCATED));
  CORE_CALL(MergeImage(&*result, &reg0, &reg1, BIOP_ADF));
  out = *result;
  *result = PixImg{};
}

void image_derivative_y(PixImg& out, const PixImg& in) {
  PixImg reg0{}, reg1{};
  PIXIMG_CALL(piximg::GetRegion(reg0, in, 0, 0, in.width, in.height - 1));
  PIXIMG_CALL(piximg::GetRegion(reg1, in, 0, 1, in.width, in.height - 1));
  piximg::ImageGuard result;
  PIXIMG_CALL(piximg::CloneResizedPrototype( *result, in, in.width, in.height - 1, AO_PREALLOCATED));
  CORE_CALL(MergeImage(&*result, &reg0, &reg1, BIOP_ADF));
  out = *result;
  *result = PixImg{};
}

Profile ComputeProfile(const PixImg& hough, bool symmetric) {
  const int n = hough.height;
  const int w = hough.width;
  if (symmetric && n % 2 == 0) {
    throw std::runtime_error("mixangler::ComputeProfile: a symmetric angle range needs an odd number of rows");
  }
  Profile profile(static_cast<std::size_t>(n > 0 ? n : 0), 0.0f);
  const double span = n > 1 ? static_cast<double>(n - 1) : 1.0;
  const int centre = symmetric ? (n - 1) / 2 : 0;
  for (int i = 0; i < n; ++i) {
    const float* row = piximg::GetLine<float>(hough, i);
    if (row == nullptr) throw std::runtime_error("Invalid image line pointer");
    const float criterion = w > 1 ? internal::RowCriterion(row, w) : 0.0f;
    const double d = static_cast<double>(i - centre);
    const float adapter = n > 1 ? static_cast<float>(std::pow(1.0 + d * d / (span * span), 1.5)) : 1.0f;
    profile[static_cast<std::size_t>(i)] = adapter * criterion;
  }
  return profile;
}

int BestRow(const Profile& profile, float threshold) {
  const long n = static_cast<long>(profile.size());
  const float product = static_cast<float>(n) * threshold;
  // A NaN or out-of-range threshold never takes the search outside the profile.
  long count = product >= static_cast<float>(n) ? n : (product > 0.0f ? static_cast<long>(product) : 0);
  if (count <= 1) return 0;
  long best = 0;
  for (long i = 1; i < count; ++i) {
    if (profile[static_cast<std::size_t>(i)] > profile[static_cast<std::size_t>(best)]) best = i;
  }
  return static_cast<int>(best);
}

template <>
float ConvertToSkew<ARO_0_45>(int index, MinSize size) {
  if (size.height <= 1) return 0.0f;
  return -static_cast<float>(index) / static_cast<float>(size.height - 1);
}

template <>
float ConvertToSkew<ARO_45_135>(int index, MinSize size) {
  if (size.width <= 1) return 0.0f;
  return static_cast<float>(index - (size.width - 1)) / static_cast<float>(size.width - 1);
}

template <Criterion C, AngleRangeOption ARO>
ValuerResult Process(const PixImg& image, const AnglerSettings& settings) {
  static_assert(C == Criterion::SSG, "SSG is the only criterion");
  ValuerResult result;
  if (!Differentiable<ARO>(image, settings)) return result;
  piximg::ImageGuard preprocessed;
  preprocess_image(*preprocessed, image, settings);
  piximg::ImageGuard derivative_holder;
  if constexpr (ARO == ARO_45_135) {
    image_derivative_y(*derivative_holder, *preprocessed);
  } else {
    image_derivative_x(*derivative_holder, *preprocessed);
  }
  const PixImg& derivative_image = *derivative_holder;
  piximg::ImageGuard fht_holder;
  PixImg& fht_image = *fht_holder;
  PIXIMG_CALL(piximg::CloneFHTPrototype(fht_image, derivative_image, TYP_REAL32, ARO, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::FastHoughTransform< real32_t, uint8_t, ARO, COOP_ADD, HDO_RAW>(fht_image, derivative_image));
  result.profile = ComputeProfile(fht_image, ARO != ARO_0_45);
  result.size = {derivative_image.width, derivative_image.height};
  return result;
}

template ValuerResult Process<Criterion::SSG, ARO_0_45>(const PixImg&, const AnglerSettings&);
template ValuerResult Process<Criterion::SSG, ARO_45_135>(const PixImg&, const AnglerSettings&);
template ValuerResult Process<Criterion::SSG, ARO_315_45>(const PixImg&, const AnglerSettings&);

Profile ScaleImageProfile(Profile& profile_45_135, Profile& profile_315_45) {
  Profile result(profile_45_135.size(), 0.0f);
  if (result.empty() || profile_315_45.empty()) return result;
  PixImg wrapped_315_45_profile{}, wrapped_45_135_profile{};
  PIXIMG_CALL(piximg::WrapScalarVector<real32_t>(wrapped_315_45_profile, profile_315_45.data(), static_cast<int>(profile_315_45.size()), DO_HORIZONTAL));
  PIXIMG_CALL(piximg::WrapScalarVector<real32_t>( wrapped_45_135_profile, result.data(), static_cast<int>(result.size()), DO_HORIZONTAL));
  PIXIMG_CALL(piximg::Scale<real32_t, QO_PIXEL>( wrapped_45_135_profile, wrapped_315_45_profile));
  return result;
}

int DetectSlantAngle(AnglerResult& result, const PixImg& image, const AnglerSettings& settings) {
  if (image.channels != 1) return -1;
  const ValuerResult r = Process<Criterion::SSG, ARO_0_45>(image, settings);
  const int k = BestRow(r.profile, settings.max_angle_threshold);
  float slant = ConvertToSkew<ARO_0_45>(k, r.size);
  if (settings.apply_scale) slant = 2.0f * slant;
  result = {slant, 1.0f};
  return 0;
}

int DetectSkewAngle(AnglerResult& result, const PixImg& image, const AnglerSettings& settings) {
  if (image.channels != 1) return -1;
  ValuerResult r = Process<Criterion::SSG, ARO_45_135>(image, settings);
  bool all_zero = true;
  for (const float value : r.profile) all_zero = all_zero && value == 0.0f;
  if (all_zero) {
    result = {0.0f, 1.0f};
    return 0;
  }
  Profile combined = r.profile;
  const float weight = settings.vertical_profile_weight;
  if (weight > 0.0f) {
    ValuerResult q = Process<Criterion::SSG, ARO_315_45>(image, settings);
    const Profile scaled = ScaleImageProfile(r.profile, q.profile);
    for (std::size_t i = 0; i < combined.size(); ++i) combined[i] = weight * r.profile[i] + (1.0f - weight) * scaled[i];
  }
  const int k = BestRow(combined, settings.max_angle_threshold);
  float skew = ConvertToSkew<ARO_45_135>(k, r.size);
  if (settings.apply_scale) skew = skew / 2.0f;
  result = {skew, 1.0f};
  return 0;
}

}  // namespace mixangler
