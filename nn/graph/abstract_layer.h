#pragma once
// The base of every layer of a network graph. A layer is built from one
// object of the network description (the constructor reads the keys all
// layers share), appended to its network, linked into the graph, given its
// weights (loadWeights), prepared (inference_), and then run once per pass
// through fprop.
//
// Operations the network calls through the layer interface are virtual with a
// trailing underscore and reached through non-virtual forwarders without it.
// Every operation a pass uses is const: a prepared network is read by any
// number of applications at once, each with its own tensor map, arena and
// context. Derived layers mark every override `override`.
//
// Failures are the exceptions of NNAssert/NNAssertMsg ("Assertion failed in "
// + place + message + "\n") or of the JSON nodes; a forward operation returns
// 0 or a negative image-core code, which fprop turns into an exception.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "nn/graph/act_function.h"
#include "nn/graph/propagation_info.h"
#include "nn/graph/runtime_info.h"
#include "nn/matmul/block_storage.h"
#include "nn/tensor/imatrix.h"

namespace nnalgebra {

class VazidaDivudad2;

// The data type a description names: "Real32", "LinQuantU8", "LinQuantS5",
// "LinQuantI32"; any other text gives DataType(-1).
DataType DataTypeFromName(const std::string& name);
// The description text of a data type; "Invalid" outside 1..4.
const char* DataTypeDescriptionName(DataType type);

// Settings of a description writer that the layers pass along; no layer reads
// them today.
struct EmitSettings {};

class AbstractLayer {
 public:
  // Reads the common keys of the layer's description object. index is the
  // network's current layer count; inputs that name layers already in the
  // network are resolved to their indices.
  AbstractLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  AbstractLayer(const AbstractLayer&) = delete;
  AbstractLayer& operator=(const AbstractLayer&) = delete;
  virtual ~AbstractLayer();

  // ---- the layer interface ----------------------------------------------------
  virtual int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) = 0;
  virtual int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const = 0;
  // Fails at "bprop_" when the layer produces gradients; 0 otherwise.
  virtual int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info);
  virtual void resetGradients() {}
  virtual void checkRuntimeInfo(PropagationInfo& info) const;
  // Position inside the layer's loops: offset in mixed radix (the first listed
  // loop varies fastest) and the total number of iterations.
  virtual void getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats,
                                std::int32_t& offset, float& scale) const;
  // The batch extent of the tensor of the first input; "map::at" when absent.
  virtual std::int32_t getBatchSize(const TensorMap& tensors, const PropagationInfo& info) const;
  // Sets output from the entry's input shapes (the shape pass calls it with
  // the entry's own outputShape). Must not throw for all-zero input shapes.
  virtual void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                               PropagationInfo& info) const = 0;
  // The layer's entry of the application's runtime record (by index).
  virtual RuntimeInfo& getRuntimeInfo(PropagationInfo& info) const;
  virtual bool isGradProducer() const { return gradProducer; }
  // The post-load preparation (packing weights and the like).
  virtual void inference_() {}
  // Scratch bytes one inference step takes from the arena for this input.
  virtual std::size_t calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const = 0;
  virtual bool hasWeights() const { return false; }
  // weightsFile: the layer's weights file (an empty path: none).
  virtual void loadWeights(const qz::yajl::Node& description, const qz::arch::FilePath& weightsFile,
                           bool inferenceOnly);
  // Called for every layer once all layers are built and loaded.
  virtual void afterLoad() {}
  virtual bool isQuantized() const { return false; }
  // Writes the layer's keys into the object the caller opened; weight layers
  // also write their weights file.
  virtual void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                               const qz::arch::FilePath& weightsFile) const;

  // ---- accessors ----------------------------------------------------------------
  const std::string& getName() const { return name; }
  const std::string& getType() const { return type; }
  std::size_t getIndex() const { return index; }
  DataType getInputDataType() const { return dtSrc; }
  DataType getOutputDataType() const { return dtDst; }
  const std::vector<std::string>& getInputNames() const { return inputNames; }
  std::vector<AbstractLayer*>& getInputLayers() { return inputLayers; }
  const std::vector<AbstractLayer*>& getInputLayers() const { return inputLayers; }
  std::vector<AbstractLayer*>& getConsumers() { return consumers; }
  const std::vector<AbstractLayer*>& getConsumers() const { return consumers; }
  std::vector<std::size_t>& getInputIndices() { return inputIndices; }
  const std::vector<std::size_t>& getInputIndices() const { return inputIndices; }
  std::vector<std::int32_t>& getLoopIds() { return loopIds; }
  const std::vector<std::int32_t>& getLoopIds() const { return loopIds; }
  ActFunction getActivation() const { return activation; }
  bool getFullImageX() const { return fullImageX; }
  bool getFullImageY() const { return fullImageY; }
  VazidaDivudad2* getNetwork() const { return network; }
  // name + "_" + suffix: an auxiliary tensor of the layer.
  std::string getTensorName(const std::string& suffix) const { return name + "_" + suffix; }
  std::string getGradName() const { return name + "_grad"; }
  static std::string getGradName(const std::string& tensor) { return tensor + "_grad"; }

  // ---- forwarders -------------------------------------------------------------------
  void calcOutputDims(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo& info) const {
    calcOutputDims_(entry, output, info);
  }
  void inference() { inference_(); }
  // Remembers the answers for the last few input shapes and thread counts:
  // estimates may be costly and are asked for on every application.
  std::size_t calcRequiredMemory(const TensorShape& input, const ParallelParams& parallel) const;
  void getLoopPosition(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                       float& scale) const {
    getLoopPosition_(info, repeats, offset, scale);
  }

  // ---- one step of a pass -------------------------------------------------------------
  // Runs the layer's forward operation and its bookkeeping: in inference it
  // frees inputs after their last consumer and saves float copies of a kept
  // output; in training it points the layer's tensors at the current loop
  // iteration and records the step. A negative result of the forward
  // operation is a std::runtime_error naming the layer and the code.
  void fprop(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const;
  void clearMemOnInference(TensorMap& tensors, PropagationInfo& info) const;
  void sliceTensor(TensorMap& tensors, const std::string& key, std::int32_t slice,
                   PropagationInfo& info) const;
  // Marks this layer and, through its inputs, every layer it needs (up to the
  // stop names) active. Each layer is visited once.
  void markActive(PropagationInfo& info, const std::vector<std::string>& stopNames) const;
  void copyTrainingResult(TensorMap& tensors, PropagationInfo& info) const;

  // Set by the network when it links the graph: the layer closes a loop (see
  // loop_roles.h).
  bool isLoopGoto() const { return loopGoto_; }
  void setLoopGoto(bool value) { loopGoto_ = value; }

 protected:
  VazidaDivudad2* network;
  std::vector<AbstractLayer*> inputLayers;
  std::vector<AbstractLayer*> consumers;
  std::vector<std::size_t> inputIndices;
  std::vector<std::string> inputNames;
  bool gradProducer = true;
  std::string name;
  std::string type;
  std::size_t index = 0;
  DataType dtSrc = DataType::Real32;
  DataType dtDst = DataType::Real32;
  bool fullImageX = false;
  bool fullImageY = false;
  std::int32_t toSave = 0;
  ActFunction activation;
  std::vector<std::int32_t> loopIds;
  // The input range of layers that read LinQuantS5 data, the output range of
  // conversions to LinQuantS5; set by those layers' constructors.
  std::array<float, 2> inputBounds{0.0f, 0.0f};
  // Level count of a quantised output; set by the quantised layers.
  std::int32_t outputBins = 0;

 private:
  struct MemoryEstimate {
    TensorShape input;
    ParallelParams parallel;
    std::size_t bytes = 0;
  };
  static constexpr std::size_t kEstimateCacheSize = 8;

  bool loopGoto_ = false;
  mutable std::mutex estimatesMutex_;
  mutable std::vector<MemoryEstimate> estimates_;
  mutable std::size_t nextEstimate_ = 0;
};

}  // namespace nnalgebra
