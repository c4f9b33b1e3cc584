// Any text as a classifier's JSON description: building gives a classifier,
// null, or a std::exception naming the fault, and a built classifier scores
// every window whose reads stay inside a small image.
#include <exception>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<objdet::Classifier> classifier;
  try {
    qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    classifier = objdet::CreateClassifierFromJsonRef(qz::yajl::Node(document));
  } catch (const std::exception&) {
    return 0;
  }
  if (classifier) objdet_fuzz::Exercise(*classifier);
  return 0;
}
