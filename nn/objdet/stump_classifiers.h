#pragma once
// Stumps: one rectangle feature compared with one integer threshold on a
// 0..255 scale, answering values[0] when the test holds and values[1]
// otherwise. Comparisons are exact (64-bit or wider), so every path gives the
// same answer for every threshold.
//
//   haar1StumpClassifier:           s > A * t          (A the rectangle's area)
//   haar2StumpClassifier:           m0 - m1 > 2t - 255
//     normalize:                    255 s0 > t (s0 + s1 + 1)
//   haar3StumpClassifier:           m0 - m1 + m2 > 3t - 255
//     normalize:                    255 (s0 + s2) > t (s0 + s1 + s2 + 1)

#include <array>

#include "nn/objdet/rect_classifier.h"

namespace objdet {

class Haar1StumpClassifier final : public RectLeafClassifier<Haar1StumpClassifier, 1> {
 public:
  explicit Haar1StumpClassifier(const qz::yajl::Node& node);
  explicit Haar1StumpClassifier(const pb::objdet::Classifier& message);

  int writeJson(qz::yajl::Emitter& emitter) const override;
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override { return "haar1StumpClassifier"; }
  Classifier* clone() const override { return new Haar1StumpClassifier(*this); }

  float fromSums(const std::uint32_t* s) const {
    const __int128 area = std::int64_t{rects_[0].width} * rects_[0].height;
    return __int128{s[0]} > area * threshold_ ? values_[0] : values_[1];
  }

 private:
  std::int32_t threshold_ = 0;
  std::array<float, 2> values_{};
};

// Two or three rectangles (N), mean or normalized form.
template <int N>
class HaarNStumpClassifier final : public RectLeafClassifier<HaarNStumpClassifier<N>, N> {
  using Base = RectLeafClassifier<HaarNStumpClassifier<N>, N>;

 public:
  static constexpr const char* kTypeName = N == 2 ? "haar2StumpClassifier" : "haar3StumpClassifier";

  explicit HaarNStumpClassifier(const qz::yajl::Node& node);
  explicit HaarNStumpClassifier(const pb::objdet::Classifier& message);

  int writeJson(qz::yajl::Emitter& emitter) const override;
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override;
  Classifier* clone() const override { return new HaarNStumpClassifier(*this); }

  float fromSums(const std::uint32_t* s) const {
    bool holds;
    if (normalize_) {
      const std::int64_t s0 = s[0];
      const std::int64_t s1 = s[1];
      const std::int64_t s2 = N == 3 ? std::int64_t{s[N - 1]} : 0;
      holds = static_cast<__int128>(255) * (s0 + s2) > static_cast<__int128>(threshold_) * (s0 + s1 + s2 + 1);
    } else {
      std::int64_t d = std::int64_t{this->divide(s[0], 0)} - std::int64_t{this->divide(s[1], 1)};
      if constexpr (N == 3) d += this->divide(s[2], 2);
      holds = d > std::int64_t{N} * threshold_ - 255;
    }
    return holds ? values_[0] : values_[1];
  }

 private:
  bool normalize_ = false;
  std::int32_t threshold_ = 0;
  std::array<float, 2> values_{};
};

using Haar2StumpClassifier = HaarNStumpClassifier<2>;
using Haar3StumpClassifier = HaarNStumpClassifier<3>;

}  // namespace objdet
