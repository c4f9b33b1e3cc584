#include "nn/objdet/classifier_factory.h"

#include <stdexcept>

#include "nn/objdet/model_io.h"
#include "nn/objdet/stump_classifiers.h"

namespace objdet {
namespace {

template <typename Source>
std::unique_ptr<Classifier> CreateLeaf(const std::string& type, const Source& source) {
  if (type == "haar1StumpClassifier") return std::make_unique<Haar1StumpClassifier>(source);
  if (type == "haar2StumpClassifier") return std::make_unique<Haar2StumpClassifier>(source);
  if (type == "haar3StumpClassifier") return std::make_unique<Haar3StumpClassifier>(source);
  return nullptr;
}

}  // namespace

std::unique_ptr<Classifier> CreateClassifierFromJsonRef(const qz::yajl::Node& node) {
  if (!node.IsObject()) return nullptr;
  const qz::yajl::Node type = node.MaybeChild("type");
  if (!type.IsString()) return nullptr;
  return CreateLeaf(type.AsString(), node);
}

std::unique_ptr<Classifier> CreateClassifierFromProtobuf(const pb::objdet::Classifier& message) {
  if (message.type() == "roiClassifier") throw std::runtime_error("RoiClassifier is broken");
  return CreateLeaf(message.type(), message);
}

std::unique_ptr<Classifier> LoadClassifierFromProtobuf(const std::string& bytes) {
  pb::objdet::Classifier message;
  if (!ParseClassifierMessage(bytes, &message)) return nullptr;
  try {
    return CreateClassifierFromProtobuf(message);
  } catch (const std::invalid_argument&) {
    // A message that parses but holds too few entries for its type, or
    // geometry no window can have, is as unusable as bytes that do not parse.
    return nullptr;
  }
}

}  // namespace objdet
