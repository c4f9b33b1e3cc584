#pragma once
// The context of one application of a network, handed to every layer step:
// the loop tables and the jump target that steer the pass, the shapes given
// from outside, the application's runtime record, the outputs kept for the
// caller, and the settings of the pass. Everything in it belongs to one
// application; a network is never changed by a pass, so applications with
// their own contexts may share one network across threads.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/imatrix.h"
#include "nn/tensor/scratch_buffer.h"
#include "nn/graph/runtime_info.h"

namespace nnalgebra {

// The tensors of one application by name; the map owns them (see
// vazida_divudad2.h for the names).
using TensorMap = std::map<std::string, IMatrix2*>;

struct ParallelParams {
  bool enabled = false;
  std::int32_t threads = 1;
};

// One layer step of a training pass: which tensors it read and wrote (the
// pointers the tensor map held at that moment).
struct StepRecord {
  std::size_t layerIndex = 0;
  std::int32_t offset = 0;
  std::int32_t innerIteration = 0;
  float scale = 1.0f;
  std::map<std::string, IMatrix2*> inputs;
  std::map<std::string, IMatrix2*> outputs;
};

inline constexpr std::size_t kNoResultLayer = std::numeric_limits<std::size_t>::max();

struct PropagationInfo {
  // Per loop id: the current iteration and the number of repeats.
  std::vector<std::int32_t> loopIterations;
  std::vector<std::int32_t> loopRepeats;
  // Loop ids entered so far, innermost last.
  std::vector<std::int32_t> activeLoops;
  // Empty, or the name of the layer at which the pass continues.
  std::string gotoTarget;
  // Training: the layer whose input is the pass's result, and where it goes.
  std::size_t resultLayerIndex = kNoResultLayer;
  IMatrix2* resultTensor = nullptr;
  std::vector<StepRecord> stepHistory;
  // Written into the batch extent of the network inputs' shapes.
  std::int32_t batchSize = 0;
  // The result copy of a training pass happens only while all three are zero;
  // the last also lets an optimizer step go on past non-finite values.
  bool suppressResult = false;
  bool isInference = false;
  std::int32_t suppressResultSteps = 0;
  std::int32_t suppressNonFinite = 0;
  // Random distribution of weight initialisation ("normal", "uniform").
  std::string initDistribution;
  ParallelParams parallelParams;
  // Per requested output layer, the float copies its inference steps saved.
  // The caller creates the list of each output before the pass.
  std::map<std::string, std::vector<CPUMatrixFloat>> savedOutputs;
  // Shapes given rather than inferred: the network's shape map and the input.
  std::map<std::string, TensorShape> fixedShapes;
  RuntimeInfos* runtimeInfos = nullptr;

  // What only the layers read.
  bool isEvaluation = false;
  std::int32_t deviceIndex = -1;  // -1: main memory, the only device here
  ScratchBuffer scratchBuffer;     // temporaries of this application's layers
  std::int32_t epoch = -1;
  std::int32_t startEpoch = 0;
  std::int32_t batchIndex = 0;
  std::uint64_t iteration = 0;
  bool warmup = true;
  std::int32_t auxIndex = 0;
};

}  // namespace nnalgebra
