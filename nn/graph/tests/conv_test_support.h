#pragma once
// Helpers of the convolution tests: running the models nn/testdata/
// make_models.py exported (nn/testdata/graph/conv/), models written in the
// test, and comparisons with a relative bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "nn/graph/tests/test_support.h"
#include "nn/proto/matrix_vector.pb.h"

namespace nnalgebra::testing {

inline std::string ConvFixture(const std::string& relative) { return Fixture("conv/" + relative); }

inline ParallelParams Threads(int threads) {
  ParallelParams p;
  p.enabled = threads > 1;
  p.threads = threads;
  return p;
}

// The model's "input" (shape from its shape map) from a float file; the
// saved float copies of the outputs.
inline std::map<std::string, std::vector<float>> RunOn(const VazidaDivudad2& network, const std::vector<float>& input,
                                                      const std::vector<std::string>& outputs, int threads = 1) {
  const auto& e = network.getShapeMap().at("input");
  auto tensor = FloatTensor(TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                        static_cast<std::uint64_t>(e[2]), 1),
                            input);
  const Configured configured = Configure(network, {"input"}, outputs);
  auto saved = Apply(configured, std::move(tensor), Threads(threads));
  std::map<std::string, std::vector<float>> result;
  for (const std::string& output : outputs) result[output] = Values(saved.at(output).at(0));
  return result;
}

inline std::vector<float> RunModel(const std::string& model, const std::string& inputFile, const std::string& output,
                                   int threads = 1) {
  const auto network = LoadModel(ConvFixture(model + "/nn_info.json"));
  return RunOn(*network, ReadArray<float>(ConvFixture(inputFile)), {output}, threads).at(output);
}

// Every |actual - expected| within bound * max(1, |expected|).
inline void ExpectClose(const std::vector<float>& actual, const std::vector<float>& expected, double bound) {
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t failures = 0;
  for (std::size_t i = 0; i < actual.size() && failures < 5; ++i) {
    const double e = expected[i];
    if (!(std::fabs(actual[i] - e) <= bound * std::max(1.0, std::fabs(e)))) {
      ADD_FAILURE() << "element " << i << ": " << actual[i] << " vs " << e;
      ++failures;
    }
  }
}

// A weights file of float "weights" (rows x cols, row-major) and "biases".
inline std::string FloatWeights(const std::vector<float>& weights, std::uint64_t rows, std::uint64_t cols,
                                const std::vector<float>& biases) {
  pb::MatrixVector message;
  FloatTensor(TensorShape(rows, 1, 1, cols), weights)->saveToMatrixVector(message, "weights");
  FloatTensor(TensorShape(biases.size(), 1, 1, 1), biases)->saveToMatrixVector(message, "biases");
  return message.SerializeAsString();
}

// A weights file of quantised entries (type 2 LinQuantU8, 3 LinQuantS5).
inline std::string QuantWeights(int type, const std::vector<int>& weights, int rows, int cols,
                                const std::vector<int>& biases) {
  pb::MatrixVector message;
  const auto add = [&](const std::vector<int>& codes, int r, int c, const char* name) {
    pb::MatrixVector_Matrix* m = message.add_matrices();
    m->set_rows(r);
    m->set_cols(c);
    m->set_type(static_cast<pb::MatrixVector_Matrix_Type>(type));
    std::string bytes;
    for (int v : codes) bytes.push_back(static_cast<char>(v & 0xFF));
    m->set_quantized_data(bytes);
    m->set_name(name);
  };
  add(weights, rows, cols, "weights");
  add(biases, static_cast<int>(biases.size()), 1, "biases");
  return message.SerializeAsString();
}

// A network of one input "input" of the given extents and the layers.
inline std::string Description(const std::string& shape, const std::string& layers) {
  return R"({"shape_map": {"input": )" + shape + R"(}, "layers": [)" + layers + "]}";
}

}  // namespace nnalgebra::testing
