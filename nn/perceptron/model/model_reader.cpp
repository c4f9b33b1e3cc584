#include "nn/perceptron/model_reader.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <climits>

namespace Perceptron {

bool ParseRecognizerModel(const void* data, std::int64_t size, pb::Recognizer& model) {
  model.Clear();
  if (data == nullptr || size < 0 || size > INT_MAX) return false;
  google::protobuf::io::CodedInputStream stream(static_cast<const std::uint8_t*>(data), static_cast<int>(size));
  stream.SetTotalBytesLimit(static_cast<int>(std::min<std::int64_t>(size + 1, INT_MAX)));
  stream.SetRecursionLimit(kModelRecursionLimit);
  return model.ParseFromCodedStream(&stream);
}

}  // namespace Perceptron
