#include "nn/objdet/classifier_factory.h"

#include <stdexcept>

#include "nn/objdet/composite_classifiers.h"
#include "nn/objdet/internal/child_factory.h"
#include "nn/objdet/model_io.h"
#include "nn/objdet/piecewise_classifiers.h"
#include "nn/objdet/stump_classifiers.h"

namespace objdet {
namespace {

template <typename Source>
std::unique_ptr<Classifier> Create(const std::string& type, const Source& source, int depth) {
  if (depth > kMaxMessageNesting) {
    throw std::invalid_argument(type + ": classifiers nested deeper than " + std::to_string(kMaxMessageNesting) +
                                " levels");
  }
  if (type == "haar1StumpClassifier") return std::make_unique<Haar1StumpClassifier>(source);
  if (type == "haar2StumpClassifier") return std::make_unique<Haar2StumpClassifier>(source);
  if (type == "haar3StumpClassifier") return std::make_unique<Haar3StumpClassifier>(source);
  if (type == "haar1PwClassifier") return std::make_unique<Haar1PwClassifier>(source);
  if (type == "haar2PwClassifier") return std::make_unique<Haar2PwClassifier>(source);
  if (type == "haar3PwClassifier") return std::make_unique<Haar3PwClassifier>(source);
  if (type == "maxClassifier") return std::make_unique<MaxClassifier>(source, depth);
  if (type == "linearClassifier") return std::make_unique<LinearClassifier>(source, depth);
  if (type == "additiveClassifier") return std::make_unique<AdditiveClassifier>(source, depth);
  return nullptr;
}

}  // namespace

namespace internal {

std::unique_ptr<Classifier> CreateFromJson(const qz::yajl::Node& node, int depth) {
  // A string entry names a classifier file; reading those needs the engine
  // core's guarded loaders and is not wired yet, so it builds nothing.
  if (!node.IsObject()) return nullptr;
  const qz::yajl::Node type = node.MaybeChild("type");
  if (!type.IsString()) return nullptr;
  return Create(type.AsString(), node, depth);
}

std::unique_ptr<Classifier> CreateFromProtobuf(const pb::objdet::Classifier& message, int depth) {
  if (message.type() == "roiClassifier") throw std::runtime_error("RoiClassifier is broken");
  return Create(message.type(), message, depth);
}

}  // namespace internal

std::unique_ptr<Classifier> CreateClassifierFromJsonRef(const qz::yajl::Node& node) {
  return internal::CreateFromJson(node, 0);
}

std::unique_ptr<Classifier> CreateClassifierFromProtobuf(const pb::objdet::Classifier& message) {
  return internal::CreateFromProtobuf(message, 0);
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
