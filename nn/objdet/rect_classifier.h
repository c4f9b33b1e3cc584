#pragma once
// The common model of the rectangle-feature leaf classifiers: a window size,
// the name of the pool image whose integral image they read, and up to three
// window-relative rectangles (offsets from the window centre). A rectangle's
// sum is read from four integral-image corners in unsigned 32-bit arithmetic;
// its mean is the sum divided by the area with truncation, through a divider
// precomputed when the classifier is prepared or scaled, so evaluation never
// divides.

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_node.h"
#include "nn/objdet/classifier.h"
#include "piximg/pix_img.h"

namespace objdet {

// Exact truncating division of any 32-bit value by a fixed 32-bit divisor,
// as a multiply and a shift (a divisor of 0 or 1 divides by one).
class AreaDivider {
 public:
  AreaDivider() = default;
  explicit AreaDivider(std::uint32_t divisor)
      : magic_(divisor > 1 ? UINT64_MAX / divisor + 1 : 0) {}
  std::uint32_t divide(std::uint32_t value) const {
    if (magic_ == 0) return value;
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic_) * value) >> 64);
  }

 private:
  std::uint64_t magic_ = 0;
};

// The corner offsets of one rectangle in bytes from the integral-image element
// of a window's centre: c00 top-left, c10 top-right, c01 bottom-left, c11
// bottom-right.
struct RectCorners {
  std::int64_t c00;
  std::int64_t c10;
  std::int64_t c01;
  std::int64_t c11;
};

class RectFeatureClassifier : public Classifier {
 public:
  // Scalable by factors of at least 1.
  bool canScale(float factor) const override;
  bool scale(float factor) override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool prepare(ImagePool* pool) override;
  std::set<std::string> imageNames() const override { return {preproc_}; }
  IntRect readExtent() const override;

  const std::string& preproc() const { return preproc_; }
  const std::vector<IntRect>& rects() const { return rects_; }

 protected:
  // Reads "width" and "height" (in that order) from the JSON node.
  RectFeatureClassifier(const std::string& type, const qz::yajl::Node& node);
  // Takes width, height, the first rect_count rectangles and preproc[0].
  RectFeatureClassifier(const std::string& type, const pb::objdet::Classifier& message, int rect_count);
  RectFeatureClassifier(const RectFeatureClassifier& other);

  // Checks the members read so far; std::invalid_argument naming the type.
  void validate(const std::string& type) const;
  // Fills the common message fields (type, width, height, rects, preproc).
  void fillProtobuf(pb::objdet::Classifier& message) const;

  // Sum of rectangle i for the window whose centre element is at origin.
  std::uint32_t sum(const std::uint8_t* origin, std::size_t i) const {
    const RectCorners& c = corners_[i];
    return Load(origin + c.c11) - Load(origin + c.c10) - Load(origin + c.c01) + Load(origin + c.c00);
  }
  std::uint32_t mean(const std::uint8_t* origin, std::size_t i) const {
    return dividers_[i].divide(sum(origin, i));
  }
  // The integral element of the window centred at (x, y).
  const std::uint8_t* origin(int x, int y) const {
    return base_ + static_cast<std::int64_t>(y) * stride_ + static_cast<std::int64_t>(x) * 4;
  }
  static std::uint32_t Load(const std::uint8_t* p) {
    std::uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
  }
  // Recomputes corner offsets and dividers after binding or scaling.
  void refreshDerived();

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::string preproc_;
  std::vector<IntRect> rects_;

 private:
  std::vector<RectCorners> corners_;
  std::vector<AreaDivider> dividers_;
  const PixImg* integral_ = nullptr;
  const std::uint8_t* base_ = nullptr;
  std::int64_t stride_ = 0;
};

}  // namespace objdet

namespace objdet {

// The evaluation paths of a rectangle leaf, given its per-window output
// `float Derived::output(const std::uint8_t* origin) const`.
template <typename Derived>
class RectLeafClassifier : public RectFeatureClassifier {
 public:
  bool score(float* out, int x, int y) const override {
    *out = self().output(origin(x, y));
    return true;
  }
  bool scoreBatch(Candidate* first, Candidate* last, int mode) const override {
    for (Candidate* c = first; c != last; ++c) CombineScore(c->score, self().output(origin(c->x, c->y)), mode);
    return true;
  }
  bool scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                 int mode) const override {
    for (WideCandidate* w = wfirst; w != *wlast; ++w) {
      float out[4];
      self().output4(origin(w->x, w->y), out);
      for (int lane = 0; lane < 4; ++lane) CombineScore(w->score[lane], out[lane], mode);
    }
    return scoreBatch(cfirst, *clast, mode);
  }

  // Four windows on consecutive columns: their integral elements are
  // consecutive, so a class may override this with vector reads.
  void output4(const std::uint8_t* o, float out[4]) const {
    for (int lane = 0; lane < 4; ++lane) out[lane] = self().output(o + 4 * lane);
  }

 protected:
  using RectFeatureClassifier::RectFeatureClassifier;

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace objdet
