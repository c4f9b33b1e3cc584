// Whole-image transforms of the image class: resize, flips, quarter turns,
// channel averaging, inversion, and the focus score.
//
// In-place forms build the result in a temporary record, exchange it with the
// image's record and release the former one (an owned buffer is freed, a
// borrowed one left to its owner), so a view becomes an image of its own.
// Cloning forms build a new image and clone every layer the same way.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/focus_score.h"
#include "common/image/image_guarded_call.h"
#include "common/image/image_impl_support.h"
#include "common/image_impl.h"
#include "piximg/copy.h"
#include "piximg/flip.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/rotate.h"
#include "piximg/scale.h"

namespace qz::common {

using image_support::AttachLayer;
using image_support::SolidPixel;

double ImageImpl::EstimateFocusScore(double quantile) const {
  real32_t score = 0.0f;
  CORE_CALL(EstimateFocusScoreWrapper(&score, piximg_, static_cast<real32_t>(quantile)));
  return static_cast<double>(score);
}

void ImageImpl::Resize(const Size& new_size) {
  piximg::ImageGuard scaled_guard;
  PixImg& scaled_piximg = scaled_guard.get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(
      scaled_piximg, piximg_, new_size.width, new_size.height));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_SUBPIXEL>(scaled_piximg, piximg_));
  std::swap(scaled_piximg, piximg_);
  for (auto& [name, layer] : layers_) layer->Resize(new_size);
}

Image* ImageImpl::CloneResized(const Size& new_size) const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::CloneResizedPrototype(
      ret->piximg_, piximg_, new_size.width, new_size.height));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_SUBPIXEL>(ret->piximg_, piximg_));
  for (const auto& [name, layer] : layers_) AttachLayer(*ret, name, layer->CloneResized(new_size));
  return ret.release();
}

void ImageImpl::FlipVertical() {
  piximg::ImageGuard flipped_guard;
  PixImg& flipped_image = flipped_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(flipped_image, piximg_));
  PIXIMG_CALL(piximg::Flip<uint8_t>(
      flipped_image, piximg_, DirectionOption::DO_VERTICAL));
  for (auto& [name, layer] : layers_) layer->FlipVertical();
  std::swap(flipped_image, piximg_);
}

Image* ImageImpl::CloneFlippedVertical() const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::ClonePrototype(ret->piximg_, piximg_));
  PIXIMG_CALL(piximg::Flip<uint8_t>(
      ret->piximg_, piximg_, DirectionOption::DO_VERTICAL));
  for (const auto& [name, layer] : layers_) AttachLayer(*ret, name, layer->CloneFlippedVertical());
  return ret.release();
}

void ImageImpl::FlipHorizontal() {
  piximg::ImageGuard flipped_guard;
  PixImg& flipped_image = flipped_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(flipped_image, piximg_));
  PIXIMG_CALL(piximg::Flip<uint8_t>(
      flipped_image, piximg_, DirectionOption::DO_HORIZONTAL));
  for (auto& [name, layer] : layers_) layer->FlipHorizontal();
  std::swap(flipped_image, piximg_);
}

Image* ImageImpl::CloneFlippedHorizontal() const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::ClonePrototype(ret->piximg_, piximg_));
  PIXIMG_CALL(piximg::Flip<uint8_t>(
      ret->piximg_, piximg_, DirectionOption::DO_HORIZONTAL));
  for (const auto& [name, layer] : layers_)
    AttachLayer(*ret, name, layer->CloneFlippedHorizontal());
  return ret.release();
}

void ImageImpl::Rotate90(int times) {
  times &= 3;
  piximg::ImageGuard rotated_guard;
  PixImg& rotated = rotated_guard.get();
  if (times & 1) {
    PIXIMG_CALL(piximg::CloneTransposedPrototype(rotated, piximg_));
  } else {
    PIXIMG_CALL(piximg::ClonePrototype(rotated, piximg_));
  }
  PIXIMG_CALL(piximg::RotateBy90<uint8_t>(&rotated, &piximg_, times));
  std::swap(rotated, piximg_);
  for (auto& [name, layer] : layers_) layer->Rotate90(times);
}

Image* ImageImpl::CloneRotated90(int times) const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  if (times & 1) {
    PIXIMG_CALL(piximg::CloneTransposedPrototype(ret->piximg_, piximg_));
  } else {
    PIXIMG_CALL(piximg::ClonePrototype(ret->piximg_, piximg_));
  }
  PIXIMG_CALL(piximg::RotateBy90<uint8_t>(&ret->piximg_, &piximg_, times));
  for (const auto& [name, layer] : layers_) AttachLayer(*ret, name, layer->CloneRotated90(times));
  return ret.release();
}

void ImageImpl::AverageChannels() {
  piximg::ImageGuard redimensioned_guard;
  PixImg& redimensioned_image = redimensioned_guard.get();
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(redimensioned_image, piximg_, 1));
  CORE_CALL(ReduceImageChannels(&redimensioned_image, &piximg_, COOP_AVE));
  std::swap(redimensioned_image, piximg_);
  for (auto& [name, layer] : layers_) layer->AverageChannels();
}

Image* ImageImpl::CloneAveragedChannels() const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(ret->piximg_, piximg_, 1));
  CORE_CALL(ReduceImageChannels(&ret->piximg_, &piximg_, COOP_AVE));
  for (const auto& [name, layer] : layers_)
    AttachLayer(*ret, name, layer->CloneAveragedChannels());
  return ret.release();
}

// 255 - s is the saturating difference of 255 and s. The white pixel has as
// many samples as the image has channels.
void ImageImpl::Invert() {
  piximg::ImageGuard inverted_guard;
  PixImg& inverted_image = inverted_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(inverted_image, piximg_));
  const std::vector<std::uint8_t> white = SolidPixel(piximg_.channels, 255);
  const std::uint8_t* white_color = white.data();
  PIXIMG_CALL(piximg::Fill<uint8_t>(inverted_image, white_color));
  CORE_CALL(MergeImage(&inverted_image, &inverted_image, &piximg_, BIOP_DIF));
  std::swap(inverted_image, piximg_);
  for (auto& [name, layer] : layers_) layer->Invert();
}

Image* ImageImpl::CloneInverted() const {
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::ClonePrototype(ret->piximg_, piximg_));
  const std::vector<std::uint8_t> white = SolidPixel(piximg_.channels, 255);
  const std::uint8_t* white_color = white.data();
  PIXIMG_CALL(piximg::Fill<uint8_t>(ret->piximg_, white_color));
  CORE_CALL(MergeImage(&ret->piximg_, &ret->piximg_, &piximg_, BIOP_DIF));
  for (const auto& [name, layer] : layers_) AttachLayer(*ret, name, layer->CloneInverted());
  return ret.release();
}

}  // namespace qz::common
