#pragma once
// Helpers of the layer-family tests: the cases made by
// nn/testdata/make_models.py (layer_cases), an application whose tensors stay
// readable after the pass, and the comparison rule of the cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nn/graph/tests/test_support.h"
#include "nn/proto/matrix_vector.pb.h"

namespace nnalgebra::testing {

inline std::string LayerFixture(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/layers/" + relative;
}

// One application as the applier runs it, with the pass's batch count and
// input of any data type; the tensor map stays for inspection.
struct Applied {
  Applied(const VazidaDivudad2& net, const std::vector<std::string>& outputs, std::unique_ptr<IMatrix2> input,
      std::int32_t batch = 1)
      : network(net), configured(Configure(net, {"input"}, outputs)), guard(&infos) {
    infos = configured.infos;
    context.runtimeInfos = &infos;
    context.isInference = true;
    context.isEvaluation = true;
    context.batchSize = batch;
    for (const auto& [name, e] : network.getShapeMap())
      context.fixedShapes[name] = TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                              static_cast<std::uint64_t>(e[2]), static_cast<std::uint64_t>(batch));
    context.fixedShapes["input"] = input->shape();
    for (const std::string& output : outputs) context.savedOutputs[output];
    network.calcShapes(context, false);
    tensors = network.createTensors(context);
    delete tensors["input"];
    tensors["input"] = input.release();
    network.resizeTensors(context, tensors);
    network.prepareLoops(context);
  }
  Applied& Pass() {
    network.runInference(tensors, context);
    return *this;
  }
  // The last copy the pass saved of an output.
  const CPUMatrixFloat& Saved(const std::string& output) const { return context.savedOutputs.at(output).back(); }

  const VazidaDivudad2& network;
  Configured configured;
  RuntimeInfos infos;
  RuntimeInfosGuard guard;
  PropagationInfo context;
  TensorMap tensors;
  TensorMapGuard cleanup{tensors};
};

// got equals ref bit for bit (tolerance 0; NaN equal to NaN) or within
// tolerance * max(1, |ref|).
inline void ExpectMatches(const std::vector<float>& got, const std::vector<float>& ref, double tolerance) {
  ASSERT_EQ(got.size(), ref.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(ref[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "at " << i;
    } else if (tolerance == 0.0) {
      EXPECT_EQ(std::memcmp(&got[i], &ref[i], 4) == 0 || (got[i] == 0.0f && ref[i] == 0.0f), true)
          << "at " << i << ": " << got[i] << " != " << ref[i];
    } else if (std::isinf(ref[i])) {
      EXPECT_EQ(got[i], ref[i]) << "at " << i;
    } else {
      EXPECT_LE(std::fabs(static_cast<double>(got[i]) - ref[i]), tolerance * std::max(1.0, std::fabs(double{ref[i]})))
          << "at " << i << ": " << got[i] << " vs " << ref[i];
    }
  }
}

// A weights file of float entries {rows = values, cols 1}, as bytes.
inline std::string WeightsBytes(const std::vector<std::pair<std::string, std::vector<float>>>& entries) {
  pb::MatrixVector message;
  for (const auto& [name, values] : entries) {
    CPUMatrixFloat t(TensorShape(values.size(), 1, 1, 1));
    if (!values.empty()) std::memcpy(t.floats(), values.data(), values.size() * 4);
    t.saveToMatrixVector(message, name);
  }
  return message.SerializeAsString();
}

// A description of the input shape (as "[C, H, W]"), the layers (JSON
// objects) and further top-level keys (beginning with ", ").
inline std::string Model(const std::string& shape, const std::string& layers, const std::string& more = "") {
  return "{\"shape_map\": {\"input\": " + shape + "}" + more + ", \"layers\": [" + layers + "]}";
}

// A network of one description text (layers of the test's own making).
inline std::shared_ptr<VazidaDivudad2> Network(const std::string& description,
                                              std::map<std::string, std::string> weights = {}) {
  return LoadText(description, std::move(weights));
}

}  // namespace nnalgebra::testing
