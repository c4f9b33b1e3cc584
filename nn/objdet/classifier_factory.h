#pragma once
// Builds classifier trees from their JSON descriptions and pb.objdet messages.
// The class is chosen by the "type" member (message field 1), compared
// exactly; an unknown type builds nothing (null). Errors of a known class's
// constructor (a missing or mistyped member, a malformed model) pass to the
// caller as exceptions.

#include <memory>
#include <string>

#include "common/json_node.h"
#include "nn/objdet/classifier.h"
#include "nn/objdet/proto/objdet.pb.h"

namespace objdet {

std::unique_ptr<Classifier> CreateClassifierFromJsonRef(const qz::yajl::Node& node);
// "roiClassifier" has no message form: std::runtime_error "RoiClassifier is broken".
std::unique_ptr<Classifier> CreateClassifierFromProtobuf(const pb::objdet::Classifier& message);
// The bytes of one classifier message: null when they do not parse within the
// message limits (model_io.h), name an unknown type or describe a malformed
// model (std::invalid_argument of a constructor); "roiClassifier" throws.
std::unique_ptr<Classifier> LoadClassifierFromProtobuf(const std::string& bytes);

}  // namespace objdet
