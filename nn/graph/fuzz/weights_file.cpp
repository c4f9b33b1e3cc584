// Weights files from outside: the message reader with its limits, every entry
// mapped to a tensor, and a weight layer's loading for float, LinQuantU8 and
// LinQuantS5 inputs. Anything may fail, with an exception; nothing may read
// or write outside a buffer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "arch/abstract_file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/weights_file.h"

namespace {

class OneFile : public qz::arch::AbstractFileLoader {
 public:
  explicit OneFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string GetTextFileContent(const std::string&) const override { return bytes_; }
  qz::arch::BinaryFileContent GetBinaryFileContent(const std::string&) const override {
    qz::arch::BinaryFileContent content;
    content.data.reset(new char[bytes_.size() + 1]);
    bytes_.copy(content.data.get(), bytes_.size());
    content.size = bytes_.size();
    return content;
  }
  std::string GetBinaryFileContentAsString(const std::string&) const override { return bytes_; }
  std::string GetRootDirectory() const override { return std::string(); }
  void Release() const override {}

 private:
  std::string bytes_;
};

class Layer : public nnalgebra::AbstractWeightLayer {
 public:
  using AbstractWeightLayer::AbstractWeightLayer;
  int train_fprop_(nnalgebra::TensorMap&, BlockStorage&, nnalgebra::PropagationInfo&) override { return 0; }
  int infer_fprop_(nnalgebra::TensorMap&, BlockStorage&, nnalgebra::PropagationInfo&) const override { return 0; }
  void calcOutputDims_(nnalgebra::RuntimeInfo&, std::shared_ptr<nnalgebra::TensorShape>&,
                       nnalgebra::PropagationInfo&) const override {}
  std::size_t calcRequiredMemory_(nnalgebra::TensorShape, const nnalgebra::ParallelParams&) const override {
    return 0;
  }
};

const char* const kDescriptions[] = {
    R"({"type": "w"})",
    R"({"type": "w", "dt_src": "LinQuantU8", "dt_dst": "LinQuantI32", "weights_linear_quantized_scale": 0.5,
        "weights_linear_quantized_offset": 300, "biases_linear_quantized_scale": 0.25,
        "biases_linear_quantized_offset": 3})",
    R"({"type": "w", "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5", "weight_scale": 0.1, "bias_scale": 0.01,
        "weight_bins": 31, "weights_linear_quantized_scale": 0.5, "weights_linear_quantized_offset": 0,
        "biases_linear_quantized_scale": 0.25, "biases_linear_quantized_offset": 0})",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qz::arch::FilePath file(std::make_shared<const OneFile>(std::string(reinterpret_cast<const char*>(data), size)),
                                "w.pb", {}, false, true);
  pb::MatrixVector message;
  try {
    nnalgebra::readMessageFile(file, message);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::set<std::string> seen;
  for (const auto& entry : message.matrices()) {
    if (!seen.insert(entry.name()).second) continue;
    try {
      std::unique_ptr<nnalgebra::IMatrix2> t(nnalgebra::IMatrix2::loadFromMatrixVector(message, entry.name()));
      if (t && t->size() != 0) {
        volatile std::uint8_t last = t->data<std::uint8_t>()[t->sizeInBytes() - 1];
        (void)last;
      }
    } catch (const std::runtime_error&) {
    }
  }
  for (const char* text : kDescriptions) {
    const qz::yajl::Document document(text, "fuzz");
    const qz::yajl::Node description(document);
    Layer layer(nullptr, description, "w");
    try {
      layer.loadWeights(description, file, true);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
