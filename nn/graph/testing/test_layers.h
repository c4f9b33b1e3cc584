#pragma once
// Stand-in layers of the graph's tests and benchmarks, registered under
// test-only type names by RegisterTestLayers. All work on float tensors.
//   "test_nothing"      computes nothing (out has the first input's shape)
//   "test_identity"     out = first input
//   "test_add"          out = first input + "add" (0.0)
//   "test_sum"          out = sum of the inputs (one shape)
//   "test_channels"     out has "out_c" channels, the input's height and
//                       width, all zero
//   "test_count"        out = number of steps since the layer's loops began
//                       (its loop position restarts the count at 0)
//   "test_fail"         returns "code" (-1) from its step
//   "test_jump"         out = first input; sets the pass's jump target to "to"
//   "test_goto"         a goto layer: "loop_id", "repeats",
//                       "repeats_inference", "repeats_train", "goto_name";
//                       out = first input
//   "test_to_sequence"  a to_sequence layer: "loop_id", "dir"; out = first input
//   "test_scale"        a weight layer: out = first input * w[0] + b[0]

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nn/graph/propagation_info.h"
#include "nn/graph/runtime_info.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/cpu_matrix_float.h"

namespace nnalgebra::testing {

void RegisterTestLayers();

// What the network applier keeps after configuring a network for named
// inputs and outputs.
struct Configured {
  const VazidaDivudad2* network = nullptr;
  RuntimeInfos infos;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// calcShapes over the shape map (batch 1), then markActiveLayers. print: the
// shape lines go to standard output (a configuration context that is not an
// inference one).
Configured Configure(const VazidaDivudad2& network, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, bool print = false);

// One application as the applier runs it: input (taken over) under the first
// input name; the saved float copies of the outputs by name.
std::map<std::string, std::vector<CPUMatrixFloat>> Apply(const Configured& configured,
                                                         std::unique_ptr<IMatrix2> input,
                                                         const ParallelParams& parallel = {});

}  // namespace nnalgebra::testing
