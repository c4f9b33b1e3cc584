#include "nn/objdet/stump_classifiers.h"

#include <stdexcept>

#include "common/json_emitter.h"
#include "nn/objdet/model_io.h"

namespace objdet {
namespace {

std::array<float, 2> ReadValuesJson(const qz::yajl::Node& node) {
  const qz::yajl::Node values = node.MaybeChild("values");
  return {values.At(0).AsFloat(), values.At(1).AsFloat()};
}

std::array<float, 2> ReadValuesProtobuf(const std::string& type, const pb::objdet::Classifier& message) {
  if (message.values_size() < 2) throw std::invalid_argument(type + ": message holds fewer than two values");
  return {message.values(0), message.values(1)};
}

void WriteValuesJson(qz::yajl::Emitter& emitter, const std::array<float, 2>& values) {
  emitter.Key("values");
  qz::yajl::Emitter::ScopedArray array(emitter);
  emitter.Float(values[0]);
  emitter.Float(values[1]);
}

const char* const kRectKeys[] = {"rect0", "rect1", "rect2"};

}  // namespace

Haar1StumpClassifier::Haar1StumpClassifier(const qz::yajl::Node& node)
    : RectLeafClassifier("haar1StumpClassifier", node) {
  rects_.push_back(ReadRectJson(node.MaybeChild("rect")));
  threshold_ = node.MaybeChild("threshold").AsInt();
  preproc_ = node.MaybeChild("preproc").AsString();
  values_ = ReadValuesJson(node);
  validate(typeName());
  refreshDerived();
}

Haar1StumpClassifier::Haar1StumpClassifier(const pb::objdet::Classifier& message)
    : RectLeafClassifier("haar1StumpClassifier", message, 1) {
  values_ = ReadValuesProtobuf(typeName(), message);
  threshold_ = message.threshold();
  validate(typeName());
  refreshDerived();
}

int Haar1StumpClassifier::writeJson(qz::yajl::Emitter& emitter) const {
  qz::yajl::Emitter::ScopedObject object(emitter);
  emitter.Field("type", typeName());
  emitter.Field("width", width_);
  emitter.Field("height", height_);
  emitter.Field("preproc", preproc_);
  WriteValuesJson(emitter, values_);
  emitter.Field("threshold", threshold_);
  WriteRectJson(emitter, "rect", rects_[0]);
  return 0;
}

pb::objdet::Classifier Haar1StumpClassifier::toProtobuf() const {
  pb::objdet::Classifier message;
  fillProtobuf(message);
  message.add_values(values_[0]);
  message.add_values(values_[1]);
  message.set_threshold(threshold_);
  return message;
}

template <int N>
HaarNStumpClassifier<N>::HaarNStumpClassifier(const qz::yajl::Node& node) : Base(kTypeName, node) {
  normalize_ = node.MaybeChild("normalize").AsBool();
  for (int i = 0; i < N; ++i) this->rects_.push_back(ReadRectJson(node.MaybeChild(kRectKeys[i])));
  threshold_ = node.MaybeChild("threshold").AsInt();
  this->preproc_ = node.MaybeChild("preproc").AsString();
  values_ = ReadValuesJson(node);
  this->validate(typeName());
  this->refreshDerived();
}

template <int N>
HaarNStumpClassifier<N>::HaarNStumpClassifier(const pb::objdet::Classifier& message)
    : Base(kTypeName, message, N) {
  values_ = ReadValuesProtobuf(typeName(), message);
  threshold_ = message.threshold();
  normalize_ = message.normalize();
  this->validate(typeName());
  this->refreshDerived();
}

template <int N>
std::string HaarNStumpClassifier<N>::typeName() const {
  return kTypeName;
}

template <int N>
int HaarNStumpClassifier<N>::writeJson(qz::yajl::Emitter& emitter) const {
  qz::yajl::Emitter::ScopedObject object(emitter);
  emitter.Field("type", typeName());
  emitter.Field("width", this->width_);
  emitter.Field("height", this->height_);
  emitter.Field("normalize", normalize_);
  emitter.Field("preproc", this->preproc_);
  WriteValuesJson(emitter, values_);
  emitter.Field("threshold", threshold_);
  for (int i = 0; i < N; ++i) WriteRectJson(emitter, kRectKeys[i], this->rects_[i]);
  return 0;
}

template <int N>
pb::objdet::Classifier HaarNStumpClassifier<N>::toProtobuf() const {
  pb::objdet::Classifier message;
  this->fillProtobuf(message);
  message.add_values(values_[0]);
  message.add_values(values_[1]);
  message.set_threshold(threshold_);
  message.set_normalize(normalize_);
  return message;
}

template class HaarNStumpClassifier<2>;
template class HaarNStumpClassifier<3>;

}  // namespace objdet
