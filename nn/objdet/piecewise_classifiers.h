#pragma once
// Piecewise classifiers: one rectangle feature f on a 0..255 scale looked up
// in a table of N >= 1 float bins, bin = (f x N) >> 8.
//
//   haar1PwClassifier:  f = m0
//   haar2PwClassifier:  f = (m0 + 255 - m1) >> 1
//     normalize:        f = trunc(float(255 s0) / float(s0 + s1 + 1))
//   haar3PwClassifier:  f = (m0 - m1 + m2 + 255) / 3
//     normalize:        f = trunc(float(255 (s0 + s2)) / float(s0 + s1 + s2 + 1))
//
// Features are formed in 64 bits and clamped to 0..255 and bins to N - 1, so
// sums that wrap or images other than 8-bit cannot index past the table.
// scoreBatchExact of the normalized two-rectangle form takes the bin straight
// from the ratio, (N s0) / (s0 + s1 + 1), which may pick the neighbouring bin.

#include <vector>

#include "nn/objdet/rect_classifier.h"

namespace objdet {

template <int K>
class HaarPwClassifier final : public RectLeafClassifier<HaarPwClassifier<K>, K> {
  using Base = RectLeafClassifier<HaarPwClassifier<K>, K>;

 public:
  static constexpr const char* kTypeName =
      K == 1 ? "haar1PwClassifier" : K == 2 ? "haar2PwClassifier" : "haar3PwClassifier";

  explicit HaarPwClassifier(const qz::yajl::Node& node);
  explicit HaarPwClassifier(const pb::objdet::Classifier& message);

  bool scoreBatchExact(Candidate* first, Candidate* last, int mode) const override;
  int writeJson(qz::yajl::Emitter& emitter) const override;
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override { return kTypeName; }
  Classifier* clone() const override { return new HaarPwClassifier(*this); }
  const std::vector<float>& bins() const { return bins_; }

  float fromSums(const std::uint32_t* s) const { return bins_[binOf(feature(s))]; }

  // The feature on the 0..255 scale.
  std::int64_t feature(const std::uint32_t* s) const {
    std::int64_t f;
    if (K == 1) {
      f = this->divide(s[0], 0);
    } else if (normalize_) {
      const std::int64_t odd = std::int64_t{s[0]} + (K == 3 ? std::int64_t{s[K - 1]} : 0);
      const std::int64_t total = std::int64_t{s[0]} + s[1] + (K == 3 ? std::int64_t{s[K - 1]} : 0) + 1;
      f = static_cast<std::int64_t>(static_cast<float>(255 * odd) / static_cast<float>(total));
    } else if (K == 2) {
      f = (std::int64_t{this->divide(s[0], 0)} + 255 - std::int64_t{this->divide(s[1], 1)}) >> 1;
    } else {
      const std::int64_t t = std::int64_t{this->divide(s[0], 0)} - std::int64_t{this->divide(s[1], 1)} +
                             std::int64_t{this->divide(s[K - 1], K - 1)} + 255;
      f = t < 0 ? 0 : t / 3;
    }
    return f < 0 ? 0 : f > 255 ? 255 : f;
  }
  std::size_t binOf(std::int64_t f) const {
    const std::int64_t n = static_cast<std::int64_t>(bins_.size());
    const std::int64_t bin = (f * n) >> 8;
    return static_cast<std::size_t>(bin < n ? bin : n - 1);
  }

 private:
  bool normalize_ = false;
  std::vector<float> bins_;
};

using Haar1PwClassifier = HaarPwClassifier<1>;
using Haar2PwClassifier = HaarPwClassifier<2>;
using Haar3PwClassifier = HaarPwClassifier<3>;

}  // namespace objdet
