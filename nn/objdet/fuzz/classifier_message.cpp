// Any bytes as a classifier message: loading gives a classifier or null (or
// the one documented exception), and a loaded classifier scores every window
// whose reads stay inside a small image.
#include <stdexcept>
#include <string>

#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<objdet::Classifier> classifier;
  try {
    classifier = objdet::LoadClassifierFromProtobuf(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (classifier) objdet_fuzz::Exercise(*classifier);
  return 0;
}
