#pragma once
// Helpers of the graph tests: fixtures made by nn/testdata/make_models.py,
// description objects written in the test, exception texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sstream>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/json_emitter.h"
#include "nn/graph/abstract_layer.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/graph/testing/test_layers.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/cpu_matrix_float.h"

namespace nnalgebra::testing {

inline std::string Fixture(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/graph/" + relative;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
std::vector<T> ReadArray(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  std::vector<T> values(bytes.size() / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

inline float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The message of the exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A JSON text with its root node; the document lives as long as the object.
struct Json {
  explicit Json(const std::string& text) : document(text, "test"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

// A path on the local file system, with a component storage of its own.
inline qz::arch::FilePath LocalPath(const std::string& path,
                                    const std::shared_ptr<qz::arch::ComponentStorage>& storage = {}) {
  return qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), path, storage, false, true);
}

inline std::shared_ptr<VazidaDivudad2> LoadModel(const std::string& path) {
  RegisterTestLayers();
  return qz::arch::CreateComponent<VazidaDivudad2>(LocalPath(path));
}

// A network from a description held in memory (weights files beside it).
inline std::shared_ptr<VazidaDivudad2> LoadText(const std::string& description,
                                               std::map<std::string, std::string> more = {}) {
  RegisterTestLayers();
  more["m/nn_info.json"] = description;
  const qz::arch::FilePath path(std::make_shared<const MemoryFileLoader>(std::move(more)), "m/nn_info.json", {},
                                false, true);
  return qz::arch::CreateComponent<VazidaDivudad2>(path);
}

inline std::unique_ptr<CPUMatrixFloat> FloatTensor(const TensorShape& shape, const std::vector<float>& values) {
  auto t = std::make_unique<CPUMatrixFloat>(shape);
  EXPECT_EQ(t->size(), values.size());
  if (!values.empty()) std::memcpy(t->floats(), values.data(), values.size() * 4);
  return t;
}

inline std::vector<float> Values(const IMatrix2& t) {
  const float* p = t.data<float>();
  return std::vector<float>(p, p + t.size());
}

// A layer over any base that computes nothing.
template <typename Base>
class NullLayer : public Base {
 public:
  using Base::Base;
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  int infer_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) const override { return 0; }
  void calcOutputDims_(RuntimeInfo&, std::shared_ptr<TensorShape>&, PropagationInfo&) const override {}
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

// The layer's written description object.
inline std::string Emitted(const AbstractLayer& layer, const qz::arch::FilePath& weightsFile = {}) {
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    layer.emitLayerParams(emitter, EmitSettings{}, weightsFile);
    emitter.CloseObject();
  }
  return out.str();
}

// A scratch directory removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/nn_graph_test_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace nnalgebra::testing
