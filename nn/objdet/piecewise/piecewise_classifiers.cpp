#include "nn/objdet/piecewise_classifiers.h"

#include <stdexcept>

#include "common/json_emitter.h"
#include "nn/objdet/model_io.h"

namespace objdet {
namespace {

const char* const kRectKeys[] = {"rect0", "rect1", "rect2"};

void CheckBins(const std::string& type, const std::vector<float>& bins) {
  if (bins.empty()) throw std::invalid_argument(type + ": empty bin table");
}

}  // namespace

template <int K>
HaarPwClassifier<K>::HaarPwClassifier(const qz::yajl::Node& node) : Base(kTypeName, node) {
  if constexpr (K == 1) {
    this->rects_.push_back(ReadRectJson(node.MaybeChild("rect")));
  } else {
    normalize_ = node.MaybeChild("normalize").AsBool();
    for (int i = 0; i < K; ++i) this->rects_.push_back(ReadRectJson(node.MaybeChild(kRectKeys[i])));
  }
  this->preproc_ = node.MaybeChild("preproc").AsString();
  const qz::yajl::Node bins = node.MaybeChild("bins");
  const std::size_t count = bins.Length();
  for (std::size_t i = 0; i < count; ++i) bins_.push_back(bins.At(i).AsFloat());
  CheckBins(kTypeName, bins_);
  this->validate(kTypeName);
  this->refreshDerived();
}

template <int K>
HaarPwClassifier<K>::HaarPwClassifier(const pb::objdet::Classifier& message) : Base(kTypeName, message, K) {
  if constexpr (K > 1) normalize_ = message.normalize();
  bins_.assign(message.values().begin(), message.values().end());
  CheckBins(kTypeName, bins_);
  this->validate(kTypeName);
  this->refreshDerived();
}

template <int K>
bool HaarPwClassifier<K>::scoreBatchExact(Candidate* first, Candidate* last, int mode) const {
  if (K != 2 || !normalize_) return this->scoreBatch(first, last, mode);
  const std::int64_t n = static_cast<std::int64_t>(bins_.size());
  for (Candidate* c = first; c != last; ++c) {
    const std::uint8_t* o = this->origin(c->x, c->y);
    const std::int64_t s0 = this->sum(o, 0);
    const std::int64_t s1 = this->sum(o, 1);
    const std::int64_t bin = static_cast<std::int64_t>(static_cast<__int128>(n) * s0 / (s0 + s1 + 1));
    CombineScore(c->score, bins_[static_cast<std::size_t>(bin < n ? bin : n - 1)], mode);
  }
  return true;
}

template <int K>
int HaarPwClassifier<K>::writeJson(qz::yajl::Emitter& emitter) const {
  qz::yajl::Emitter::ScopedObject object(emitter);
  emitter.Field("type", typeName());
  emitter.Field("width", this->width_);
  emitter.Field("height", this->height_);
  if constexpr (K > 1) emitter.Field("normalize", normalize_);
  emitter.Field("preproc", this->preproc_);
  if constexpr (K == 1) {
    WriteRectJson(emitter, "rect", this->rects_[0]);
  } else {
    for (int i = 0; i < K; ++i) WriteRectJson(emitter, kRectKeys[i], this->rects_[i]);
  }
  emitter.Key("bins");
  qz::yajl::Emitter::ScopedArray array(emitter);
  for (float b : bins_) emitter.Float(b);
  return 0;
}

template <int K>
pb::objdet::Classifier HaarPwClassifier<K>::toProtobuf() const {
  pb::objdet::Classifier message;
  this->fillProtobuf(message);
  for (float b : bins_) message.add_values(b);
  if constexpr (K > 1) message.set_normalize(normalize_);
  return message;
}

template class HaarPwClassifier<1>;
template class HaarPwClassifier<2>;
template class HaarPwClassifier<3>;

}  // namespace objdet
