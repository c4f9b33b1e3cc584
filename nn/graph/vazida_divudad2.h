#pragma once
// The layer graph of one trained model, loaded once per model path and then
// shared, unchanged, by every user of that path (any number of applications
// at once, on any threads).
//
// A model is a description "nn_info.json" and one weights file per weight
// layer, "weights/<layer name>.pb" beside it, in a plain folder (the model
// path names the description file, whatever its name), a ZIP archive
// (extension exactly "zip") or a packed container (extension exactly "bin"),
// both with the description at their root. Description keys: "shape_map"
// (tensor name -> [channels, height, width], required), "alphabet" (an array
// of code arrays, or one flat code array; codes are kept as their low 16
// bits), "mult_pad_y", "mult_sc_x", "mult_sc_y" (1.0), "nn_name" (""),
// "layers" (required: an array of objects each with its "name", or an object
// of layers by name, taken in the order the JSON node gives its members).
//
// One application, as the network applier runs it:
//   configuration: context.fixedShapes = shape map (batch 1), context.runtimeInfos
//     = the applier's record; calcShapes(context); markActiveLayers(context, ins, outs);
//   each application: a fresh context (isInference, batchSize 1, its own
//     RuntimeInfos assigned from the configured one, the input's shape in
//     fixedShapes, a savedOutputs list per requested output);
//     calcShapes(context, false); createTensors; store the input tensor;
//     resizeTensors; prepareLoops; runInference; read the outputs; delete the
//     tensors left in the map.
//
// Tensor names: a layer's output is named by the layer; training passes also
// use name + "_full" (all loop iterations), name + "_grad", and the auxiliary
// tensors name + "_pool_idxs", "_conv_out", "_normalized", "_precalc_ious".

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "nn/graph/abstract_layer.h"
#include "nn/graph/propagation_info.h"

namespace nnalgebra {

class GoToLoopRole;
class SequenceLoopRole;

// Bounds on what a model description may declare.
struct ModelLimits {
  static constexpr std::size_t kMaxDescriptionBytes = 64u << 20;
  static constexpr std::size_t kMaxLayers = 1u << 16;
  static constexpr std::int64_t kMaxExtent = 0x7FFFFFFF;  // of a "shape_map" value
  static constexpr std::int32_t kMaxLoopId = 1023;
  static constexpr std::int32_t kMaxLoopRepeats = 1 << 20;
  // Layer steps of one pass, loops included: a loop that would run longer is
  // stopped with an error rather than left to run.
  static constexpr std::uint64_t kMaxStepsPerPass = 1u << 24;
};

class VazidaDivudad2 {
 public:
  using ShapeMap = std::map<std::string, std::array<std::int64_t, 3>>;
  using Alphabet = std::vector<std::uint16_t>;

  VazidaDivudad2();
  ~VazidaDivudad2();
  VazidaDivudad2(const VazidaDivudad2&) = delete;
  VazidaDivudad2& operator=(const VazidaDivudad2&) = delete;

  // ---- loading -------------------------------------------------------------------
  // Reads the description, builds and loads every layer, links the graph and
  // marks the loops. root is the archive root, or null for a plain folder.
  void loadNetworkInfo(const qz::arch::FilePath& description, bool inferenceOnly, bool fromArchive,
                       const qz::arch::FilePath* root);
  // Builds one layer through the factory (layer_factory.h) and appends it;
  // nothing is appended when it fails.
  void initLayerPrivate_(const qz::yajl::Node& description, const std::string& name);

  // ---- lookups --------------------------------------------------------------------
  // The first layer of that name; fails at "getLayerByName" when none has it.
  AbstractLayer* getLayerByName(const std::string& name) const;
  // The same, or null.
  AbstractLayer* findLayerByName(const std::string& name) const;
  // The first layer whose first input is the tensor; "" when none.
  std::string getInputConsumerName(const std::string& tensor) const;
  std::size_t getLayersCount() const { return layers.size(); }
  const std::vector<std::unique_ptr<AbstractLayer>>& getLayers() const { return layers; }
  const std::vector<AbstractLayer*>& getCostLayers() const { return costLayers; }
  std::vector<Alphabet> getAlphabets() const { return alphabets; }
  const ShapeMap& getShapeMap() const { return shapeMap; }
  float getMultScX() const { return multScX; }
  float getMultScY() const { return multScY; }
  float getMultPadY() const { return multPadY; }
  const std::string& getNnName() const { return nnName; }

  // ---- shapes and active layers ----------------------------------------------------
  // Configuration: resets the context's record to the layers, registers their
  // names (a second layer of one name fails at "emplace") and infers every
  // shape, printing the resolved layers to standard output unless the context
  // is an inference one.
  void calcShapes(PropagationInfo& context) const;
  // Each application: infers the shapes over the registered record.
  void calcShapes(PropagationInfo& context, bool print) const;
  // Marks the layers the outputs need (stopping at the inputs) active and the
  // output layers kept; everything else inactive.
  void markActiveLayers(PropagationInfo& context, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs) const;

  // ---- running ------------------------------------------------------------------------
  // One empty tensor per active layer, of its output data type. The map owns
  // them; on failure nothing is left behind.
  TensorMap createTensors(const PropagationInfo& context) const;
  void resizeTensors(PropagationInfo& context, TensorMap& tensors) const;
  // Sizes the loop tables for the goto layers and sets every loop's repeats.
  // A loop of a goto layer that gets no repeat count of at least 1 is refused.
  void prepareLoops(PropagationInfo& context) const;
  int getLoopRepeats(int loopId, const PropagationInfo& context) const;
  std::size_t calcMaxRequiredMemory(const PropagationInfo& context) const;
  // One pass over the active layers with one scratch arena, following jumps.
  void runInference(TensorMap& tensors, PropagationInfo& context) const;

 private:
  bool calcShapesPass_(PropagationInfo& context, bool print, std::vector<const AbstractLayer*>& pending,
                       int pass) const;
  void runShapePasses(PropagationInfo& context, bool print) const;
  void linkGraph();
  void markLoops();

  std::vector<std::unique_ptr<AbstractLayer>> layers;
  std::vector<AbstractLayer*> costLayers;
  std::vector<Alphabet> alphabets;
  ShapeMap shapeMap;
  float multScX = 1.0f;
  float multScY = 1.0f;
  float multPadY = 1.0f;
  std::string nnName;

  // The first layer of each name, and the loop layers, found once at load.
  std::unordered_map<std::string, std::size_t> firstByName_;
  std::vector<std::pair<const AbstractLayer*, const GoToLoopRole*>> gotoLayers_;
  std::vector<std::pair<const AbstractLayer*, const SequenceLoopRole*>> sequenceLayers_;
};

// Deletes every tensor of the map when the application ends.
class TensorMapGuard {
 public:
  explicit TensorMapGuard(TensorMap& tensors) : tensors_(tensors) {}
  TensorMapGuard(const TensorMapGuard&) = delete;
  TensorMapGuard& operator=(const TensorMapGuard&) = delete;
  ~TensorMapGuard();

 private:
  TensorMap& tensors_;
};

}  // namespace nnalgebra

namespace qz::arch {
// The network of a model path (see above). A path that begins with ":/" and
// is neither a ZIP nor a packed container fails at
// "CreateComponent<VazidaDivudad2>".
template <>
std::shared_ptr<nnalgebra::VazidaDivudad2> CreateComponent<nnalgebra::VazidaDivudad2>(const FilePath& model);
}  // namespace qz::arch
