#include "nn/graph/testing/test_layers.h"

#include <mutex>

#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/loop_roles.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra::testing {

namespace {

const std::string& First(const std::vector<std::string>& names) {
  static const std::string kNone;
  return names.empty() ? kNone : names.front();
}

// Shape of the first input; the output has its shape.
class PassLayer : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  int train_fprop_(TensorMap& t, BlockStorage& s, PropagationInfo& i) override { return infer_fprop_(t, s, i); }
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const override {
    output = std::make_shared<TensorShape>(*entry.inputShapes.at(First(inputNames)));
  }
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }

 protected:
  const IMatrix2& input(const TensorMap& t, std::size_t k = 0) const { return *t.at(inputNames.at(k)); }
  CPUMatrixFloat& output(const TensorMap& t) const { return dynamic_cast<CPUMatrixFloat&>(*t.at(name)); }
};

// Computes nothing: what is left of a pass is the graph's own work.
class NothingLayer : public PassLayer {
 public:
  using PassLayer::PassLayer;
  int infer_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) const override { return 0; }
};

class IdentityLayer : public PassLayer {
 public:
  using PassLayer::PassLayer;
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo&) const override {
    output(t).copyFrom(input(t));
    return 0;
  }
};

class AddLayer : public PassLayer {
 public:
  AddLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : PassLayer(n, d, name), add_(d.MaybeChild("add").AsFloat(0.0f)) {}
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo&) const override {
    output(t).copyFrom(input(t));
    output(t).addScalar(add_);
    return 0;
  }

 private:
  float add_;
};

class SumLayer : public PassLayer {
 public:
  using PassLayer::PassLayer;
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo&) const override {
    output(t).copyFrom(input(t));
    for (std::size_t k = 1; k < inputNames.size(); ++k) output(t).add(input(t, k));
    return 0;
  }
};

class ChannelsLayer : public PassLayer {
 public:
  ChannelsLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : PassLayer(n, d, name), channels_(d.MaybeChild("out_c").AsInt()) {}
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const override {
    const TensorShape& in = *entry.inputShapes.at(First(inputNames));
    output = std::make_shared<TensorShape>(static_cast<std::uint64_t>(channels_), in.H, in.W, in.N);
  }
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo&) const override {
    output(t).zeroFill();
    return 0;
  }

 private:
  std::int32_t channels_;
};

class CountLayer : public PassLayer {
 public:
  using PassLayer::PassLayer;
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo& info) const override {
    std::int32_t repeats = 0;
    std::int32_t offset = 0;
    float scale = 1.0f;
    getLoopPosition(info, repeats, offset, scale);
    CPUMatrixFloat& out = output(t);
    if (offset == 0) out.zeroFill();
    out.addScalar(1.0f);
    return 0;
  }
};

class FailLayer : public PassLayer {
 public:
  FailLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : PassLayer(n, d, name), code_(d.MaybeChild("code").AsInt(-1)) {}
  int infer_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) const override { return code_; }

 private:
  int code_;
};

class JumpLayer : public IdentityLayer {
 public:
  JumpLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : IdentityLayer(n, d, name), to_(d.MaybeChild("to").AsString()) {}
  int infer_fprop_(TensorMap& t, BlockStorage& s, PropagationInfo& info) const override {
    IdentityLayer::infer_fprop_(t, s, info);
    info.gotoTarget = to_;
    return 0;
  }

 private:
  std::string to_;
};

class GoToLayer : public IdentityLayer, public GoToLoopRole {
 public:
  GoToLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : IdentityLayer(n, d, name),
        loopId_(d.MaybeChild("loop_id").AsInt()),
        train_(d.MaybeChild(d.HasChild("repeats_train") ? "repeats_train" : "repeats").AsInt(0)),
        infer_(d.MaybeChild(d.HasChild("repeats_inference") ? "repeats_inference" : "repeats").AsInt(0)),
        target_(d.MaybeChild("goto_name").AsString()) {}
  std::int32_t getLoopId() const override { return loopId_; }
  std::int32_t getRepeats(bool inference) const override { return inference ? infer_ : train_; }
  const std::string& getGotoName() const override { return target_; }
  int infer_fprop_(TensorMap& t, BlockStorage& s, PropagationInfo& info) const override {
    IdentityLayer::infer_fprop_(t, s, info);
    std::int32_t& iteration = info.loopIterations.at(static_cast<std::size_t>(loopId_));
    if (++iteration >= info.loopRepeats.at(static_cast<std::size_t>(loopId_)))
      iteration = 0;
    else
      info.gotoTarget = target_;
    return 0;
  }

 private:
  std::int32_t loopId_;
  std::int32_t train_;
  std::int32_t infer_;
  std::string target_;
};

class SequenceLayer : public IdentityLayer, public SequenceLoopRole {
 public:
  SequenceLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name)
      : IdentityLayer(n, d, name), loopId_(d.MaybeChild("loop_id").AsInt()), dir_(d.MaybeChild("dir").AsString()) {}
  std::int32_t getLoopId() const override { return loopId_; }
  const std::string& getDirection() const override { return dir_; }

 private:
  std::int32_t loopId_;
  std::string dir_;
};

class ScaleLayer : public AbstractWeightLayer {
 public:
  using AbstractWeightLayer::AbstractWeightLayer;
  int train_fprop_(TensorMap& t, BlockStorage& s, PropagationInfo& i) override { return infer_fprop_(t, s, i); }
  int infer_fprop_(TensorMap& t, BlockStorage&, PropagationInfo&) const override {
    const auto& w = dynamic_cast<const CPUMatrixFloat&>(*weightsRecord->value);
    const auto& b = dynamic_cast<const CPUMatrixFloat&>(*biasesRecord->value);
    if (w.size() == 0 || b.size() == 0) return -1;
    auto& out = dynamic_cast<CPUMatrixFloat&>(*t.at(name));
    out.copyFrom(*t.at(First(inputNames)));
    out.multByScalar(w.floats()[0]);
    out.addScalar(b.floats()[0]);
    return 0;
  }
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const override {
    output = std::make_shared<TensorShape>(*entry.inputShapes.at(First(inputNames)));
  }
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

}  // namespace

void RegisterTestLayers() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterLayerType("test_nothing", LayerCreatorOf<NothingLayer>());
    RegisterLayerType("test_identity", LayerCreatorOf<IdentityLayer>());
    RegisterLayerType("test_add", LayerCreatorOf<AddLayer>());
    RegisterLayerType("test_sum", LayerCreatorOf<SumLayer>());
    RegisterLayerType("test_channels", LayerCreatorOf<ChannelsLayer>());
    RegisterLayerType("test_count", LayerCreatorOf<CountLayer>());
    RegisterLayerType("test_fail", LayerCreatorOf<FailLayer>());
    RegisterLayerType("test_jump", LayerCreatorOf<JumpLayer>());
    RegisterLayerType("test_goto", LayerCreatorOf<GoToLayer>());
    RegisterLayerType("test_to_sequence", LayerCreatorOf<SequenceLayer>());
    RegisterLayerType("test_scale", LayerCreatorOf<ScaleLayer>());
  });
}

Configured Configure(const VazidaDivudad2& network, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, bool print) {
  Configured configured;
  configured.network = &network;
  configured.inputs = inputs;
  configured.outputs = outputs;
  PropagationInfo context;
  context.isInference = !print;
  context.batchSize = 1;
  for (const auto& [name, e] : network.getShapeMap())
    context.fixedShapes[name] = TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                            static_cast<std::uint64_t>(e[2]), 1);
  context.runtimeInfos = &configured.infos;
  network.calcShapes(context);
  network.markActiveLayers(context, inputs, outputs);
  return configured;
}

std::map<std::string, std::vector<CPUMatrixFloat>> Apply(const Configured& configured,
                                                         std::unique_ptr<IMatrix2> input,
                                                         const ParallelParams& parallel) {
  const VazidaDivudad2& network = *configured.network;
  PropagationInfo context;
  RuntimeInfos infos;
  RuntimeInfosGuard guard(&infos);
  infos = configured.infos;
  context.runtimeInfos = &infos;
  context.isInference = true;
  context.isEvaluation = true;
  context.batchSize = 1;
  context.parallelParams = parallel;
  for (const auto& [name, e] : network.getShapeMap())
    context.fixedShapes[name] = TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                            static_cast<std::uint64_t>(e[2]), 1);
  const std::string& inputName = configured.inputs.at(0);
  context.fixedShapes[inputName] = input->shape();
  for (const std::string& output : configured.outputs) context.savedOutputs[output];
  network.calcShapes(context, false);
  TensorMap tensors = network.createTensors(context);
  TensorMapGuard cleanup(tensors);
  delete tensors[inputName];
  tensors[inputName] = input.release();
  network.resizeTensors(context, tensors);
  network.prepareLoops(context);
  network.runInference(tensors, context);
  return std::move(context.savedOutputs);
}

}  // namespace nnalgebra::testing
