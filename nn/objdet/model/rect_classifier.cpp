#include "nn/objdet/rect_classifier.h"

#include <cmath>
#include <stdexcept>

#include "nn/objdet/image_pool.h"
#include "nn/objdet/model_io.h"

namespace objdet {
namespace {

// trunc(float(v) * factor) when it fits int32.
bool ScaleField(std::int32_t& v, float factor) {
  const float scaled = static_cast<float>(v) * factor;
  if (!(std::fabs(scaled) < 2147483520.0f)) return false;
  v = static_cast<std::int32_t>(scaled);
  return true;
}

// Grows an odd window size (by 2s) until [lo, lo + len) lies in -(size/2)..size/2.
bool FitSize(std::int64_t& size, std::int64_t lo, std::int64_t len) {
  std::int64_t need = size / 2;
  need = std::max(need, -lo);
  need = std::max(need, lo);
  need = std::max(need, lo + len);
  if (need > (INT32_MAX - 1) / 2) return false;
  if (need > size / 2) size = 2 * need + 1;
  return true;
}

}  // namespace

RectFeatureClassifier::RectFeatureClassifier(const std::string& type, const qz::yajl::Node& node) {
  (void)type;
  width_ = node.MaybeChild("width").AsInt();
  height_ = node.MaybeChild("height").AsInt();
}

RectFeatureClassifier::RectFeatureClassifier(const std::string& type,
                                             const pb::objdet::Classifier& message, int rect_count) {
  if (message.rects_size() < rect_count) {
    throw std::invalid_argument(type + ": message holds " + std::to_string(message.rects_size()) +
                                " rects, the type reads " + std::to_string(rect_count));
  }
  if (message.preproc_size() < 1) throw std::invalid_argument(type + ": message holds no preproc name");
  width_ = message.width();
  height_ = message.height();
  for (int i = 0; i < rect_count; ++i) rects_.push_back(RectFromProtobuf(message.rects(i)));
  preproc_ = message.preproc(0);
}

RectFeatureClassifier::RectFeatureClassifier(const RectFeatureClassifier& other)
    : Classifier(other),
      width_(other.width_),
      height_(other.height_),
      preproc_(other.preproc_),
      rects_(other.rects_),
      dividers_(other.rects_.size()) {}

void RectFeatureClassifier::validate(const std::string& type) const {
  if (width_ < 1 || height_ < 1) {
    throw std::invalid_argument(type + ": window of " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " pixels");
  }
  for (const IntRect& r : rects_) {
    if (r.width < 0 || r.height < 0) throw std::invalid_argument(type + ": rectangle of negative size");
    // Window centres are 16-bit, so no window of any image can hold a
    // rectangle reaching further from its centre than this.
    constexpr std::int64_t kReach = 65536;
    if (r.x < -kReach || r.y < -kReach || std::int64_t{r.x} + r.width > kReach ||
        std::int64_t{r.y} + r.height > kReach) {
      throw std::invalid_argument(type + ": rectangle out of range");
    }
  }
  if (!IsSingleChannelImageName(preproc_)) {
    throw std::invalid_argument(type + ": \"" + preproc_ + "\" names no one-channel pool image");
  }
}

void RectFeatureClassifier::fillProtobuf(pb::objdet::Classifier& message) const {
  message.set_type(typeName());
  message.set_width(width_);
  message.set_height(height_);
  for (const IntRect& r : rects_) *message.add_rects() = RectToProtobuf(r);
  message.add_preproc(preproc_);
}

bool RectFeatureClassifier::canScale(float factor) const { return factor >= 1.0f; }

bool RectFeatureClassifier::scale(float factor) {
  if (!canScale(factor)) return false;
  std::vector<IntRect> rects = rects_;
  std::int32_t w = width_;
  std::int32_t h = height_;
  for (IntRect& r : rects) {
    if (!ScaleField(r.x, factor) || !ScaleField(r.y, factor) || !ScaleField(r.width, factor) ||
        !ScaleField(r.height, factor)) {
      return false;
    }
  }
  if (!ScaleField(w, factor) || !ScaleField(h, factor)) return false;
  std::int64_t W = w + (w % 2 == 0 ? 1 : 0);
  std::int64_t H = h + (h % 2 == 0 ? 1 : 0);
  for (const IntRect& r : rects) {
    if (!FitSize(W, r.x, r.width) || !FitSize(H, r.y, r.height)) return false;
  }
  rects_ = rects;
  width_ = static_cast<std::int32_t>(W);
  height_ = static_cast<std::int32_t>(H);
  refreshDerived();
  return true;
}

bool RectFeatureClassifier::prepare(ImagePool* pool) {
  integral_ = nullptr;
  base_ = nullptr;
  if (pool == nullptr) return false;
  const PixImg* integral = pool->getIntegralImage(preproc_);
  if (integral == nullptr || integral->p_zero_line == nullptr || integral->scalar_type != TYP_UINT32 ||
      integral->channels != 1) {
    return false;
  }
  integral_ = integral;
  base_ = integral->p_zero_line;
  stride_ = integral->stride;
  refreshDerived();
  return true;
}

void RectFeatureClassifier::refreshDerived() {
  corners_.clear();
  dividers_.clear();
  for (const IntRect& r : rects_) {
    const std::int64_t c0 = std::int64_t{r.x} * 4;
    const std::int64_t c1 = (std::int64_t{r.x} + r.width) * 4;
    const std::int64_t r0 = std::int64_t{r.y} * stride_;
    const std::int64_t r1 = (std::int64_t{r.y} + r.height) * stride_;
    corners_.push_back(RectCorners{r0 + c0, r0 + c1, r1 + c0, r1 + c1});
    dividers_.emplace_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r.width) *
                                                      static_cast<std::uint64_t>(r.height)));
  }
}

IntRect RectFeatureClassifier::readExtent() const {
  if (rects_.empty()) return IntRect{0, 0, 0, 0};
  IntRect extent = rects_[0];
  for (const IntRect& r : rects_) extent = UniteExtents(extent, r);
  return extent;
}

}  // namespace objdet
