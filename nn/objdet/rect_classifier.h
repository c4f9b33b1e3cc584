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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The sums of rectangle i for the four windows whose centre elements
  // start at origin.
  void sum4(const std::uint8_t* origin, std::size_t i, std::uint32_t out[4]) const {
    const RectCorners& c = corners_[i];
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origin + c.c11));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origin + c.c10));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origin + c.c01));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origin + c.c00));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(a, b), d), e));
#else
    for (int lane = 0; lane < 4; ++lane) out[lane] = sum(origin + 4 * lane, i);
#endif
  }
  std::uint32_t divide(std::uint32_t sum, std::size_t i) const { return dividers_[i].divide(sum); }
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

// The evaluation paths of a rectangle leaf of K rectangles, given its output
// from the rectangles' sums: `float Derived::fromSums(const std::uint32_t* s)
// const`. The four-window path reads each corner of four adjacent windows as
// one 128-bit load (their integral elements are consecutive) and forms the
// four sums with vector arithmetic.
template <typename Derived, int K>
class RectLeafClassifier : public RectFeatureClassifier {
 public:
  bool score(float* out, int x, int y) const override {
    *out = output(origin(x, y));
    return true;
  }
  bool scoreBatch(Candidate* first, Candidate* last, int mode) const override {
    for (Candidate* c = first; c != last; ++c) CombineScore(c->score, output(origin(c->x, c->y)), mode);
    return true;
  }
  bool scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                 int mode) const override {
    for (WideCandidate* w = wfirst; w != *wlast; ++w) {
      const std::uint8_t* o = origin(w->x, w->y);
      alignas(16) std::uint32_t sums[K][4];
      for (int i = 0; i < K; ++i) sum4(o, static_cast<std::size_t>(i), sums[i]);
      for (int lane = 0; lane < 4; ++lane) {
        std::uint32_t s[K];
        for (int i = 0; i < K; ++i) s[i] = sums[i][lane];
        CombineScore(w->score[lane], self().fromSums(s), mode);
      }
    }
    return scoreBatch(cfirst, *clast, mode);
  }

  float output(const std::uint8_t* o) const {
    std::uint32_t s[K];
    for (int i = 0; i < K; ++i) s[i] = sum(o, static_cast<std::size_t>(i));
    return self().fromSums(s);
  }

 protected:
  using RectFeatureClassifier::RectFeatureClassifier;

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace objdet
