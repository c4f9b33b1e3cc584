#pragma once
// Conversions the classifiers share between their records, JSON descriptions
// and pb.objdet messages, and the bounded parser of classifier messages.

#include <string>

#include "common/json_emitter.h"
#include "common/json_node.h"
#include "nn/objdet/classifier.h"
#include "nn/objdet/proto/objdet.pb.h"

namespace objdet {

// Nesting and size limits of a model message: deeper or larger input fails.
inline constexpr int kMaxMessageNesting = 64;
inline constexpr std::int64_t kMaxMessageBytes = std::int64_t{64} << 20;

// An object with the int members "x", "y", "width" and "height"; throws the
// node's error when one is missing or not an int.
IntRect ReadRectJson(const qz::yajl::Node& node);
// Writes the rectangle under key as an object.
void WriteRectJson(qz::yajl::Emitter& emitter, const std::string& key, const IntRect& rect);
pb::objdet::Rect RectToProtobuf(const IntRect& rect);
IntRect RectFromProtobuf(const pb::objdet::Rect& message);
pb::objdet::Interval IntervalToProtobuf(const Interval& interval);
Interval IntervalFromProtobuf(const pb::objdet::Interval& message);

// Parses bytes as one complete message within the limits above; false (the
// message then holds no meaningful content) for anything else.
bool ParseClassifierMessage(const std::string& bytes, pb::objdet::Classifier* message);
bool ParseDetectorMessage(const std::string& bytes, pb::objdet::Detector* message);

}  // namespace objdet
