#include "nn/objdet/model_io.h"

#include <google/protobuf/io/coded_stream.h>

namespace objdet {
namespace {

template <typename Message>
bool ParseBounded(const std::string& bytes, Message* message) {
  if (static_cast<std::int64_t>(bytes.size()) > kMaxMessageBytes) return false;
  google::protobuf::io::CodedInputStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                static_cast<int>(bytes.size()));
  stream.SetTotalBytesLimit(static_cast<int>(kMaxMessageBytes));
  stream.SetRecursionLimit(kMaxMessageNesting);
  message->Clear();
  if (!message->MergeFromCodedStream(&stream)) return false;
  if (!stream.ConsumedEntireMessage()) return false;
  return message->IsInitialized();
}

}  // namespace

IntRect ReadRectJson(const qz::yajl::Node& node) {
  IntRect rect{};
  rect.x = node.MaybeChild("x").AsInt();
  rect.y = node.MaybeChild("y").AsInt();
  rect.width = node.MaybeChild("width").AsInt();
  rect.height = node.MaybeChild("height").AsInt();
  return rect;
}

void WriteRectJson(qz::yajl::Emitter& emitter, const std::string& key, const IntRect& rect) {
  emitter.Key(key);
  qz::yajl::Emitter::ScopedObject object(emitter);
  emitter.Field("x", rect.x);
  emitter.Field("y", rect.y);
  emitter.Field("width", rect.width);
  emitter.Field("height", rect.height);
}

pb::objdet::Rect RectToProtobuf(const IntRect& rect) {
  pb::objdet::Rect message;
  message.set_x(rect.x);
  message.set_y(rect.y);
  message.set_width(rect.width);
  message.set_height(rect.height);
  return message;
}

IntRect RectFromProtobuf(const pb::objdet::Rect& message) {
  return IntRect{message.x(), message.y(), message.width(), message.height()};
}

pb::objdet::Interval IntervalToProtobuf(const Interval& interval) {
  pb::objdet::Interval message;
  message.set_min(interval.min);
  message.set_max(interval.max);
  return message;
}

Interval IntervalFromProtobuf(const pb::objdet::Interval& message) {
  return Interval{message.min(), message.max()};
}

bool ParseClassifierMessage(const std::string& bytes, pb::objdet::Classifier* message) {
  return ParseBounded(bytes, message);
}

bool ParseDetectorMessage(const std::string& bytes, pb::objdet::Detector* message) {
  return ParseBounded(bytes, message);
}

}  // namespace objdet
