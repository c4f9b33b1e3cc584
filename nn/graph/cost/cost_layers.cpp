// The cost layers: their parameters, output shapes and the one loss computed
// here (the five-channel detection loss of "cost.simple").

#include "nn/graph/cost_layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/tensor/float_kernels.h"

namespace nnalgebra {

namespace {

constexpr int kNothing = -3;

const std::string& SecondName(const std::vector<std::string>& names) {
  static const std::string kNone;
  return names.size() > 1 ? names[1] : kNone;
}

// The common part: every step of a cost layer may be one of these.
class CostLayer : public AbstractCostLayer {
 public:
  using AbstractCostLayer::AbstractCostLayer;
  int infer_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) const override { return kNothing; }
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  // The second input's shape record itself.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const override {
    output = entry.inputShapes.at(SecondName(inputNames));
  }
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }

 protected:
  // The second input's shape as the pass resolves it by name.
  void resolvedSecond(std::shared_ptr<TensorShape>& output, PropagationInfo& info) const {
    std::shared_ptr<TensorShape> s = GetTensorShape(info, SecondName(inputNames));
    output = s ? s : std::make_shared<TensorShape>(0, 0, 0, 0);
  }
  [[noreturn]] static void NotImplemented(const char* where) { NNAssertFailed(where, "Not implemented"); }
  // The power must be an integer within 0.01.
  void checkIntegerPower(const char* where) const {
    const float p = powParam;
    const auto r = static_cast<std::int32_t>(p > 0.0f ? p + 0.5f : p - 0.5f);
    NNAssert(static_cast<double>(std::fabs(static_cast<float>(r) - p)) < 0.01, where);
  }
};

class SMCECostLayer final : public CostLayer {
 public:
  SMCECostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    balanceGrad = d.MaybeChild("balance_grad").AsInt(0);
    smTrust = d.MaybeChild("sm_trust").AsFloat(1.0f);
  }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("balance_grad", balanceGrad);
    e.Field("sm_trust", smTrust);
  }

 private:
  std::int32_t balanceGrad;
  float smTrust;
};

class TxtDetCostLayer final : public CostLayer {
 public:
  TxtDetCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    coefHeight = d.MaybeChild("coef_height").AsFloat(1.0f);
    coefBackground = d.MaybeChild("coef_background").AsFloat(1.0f);
    coefBorder = d.MaybeChild("coef_border").AsFloat(1.0f);
    focalFactor = d.MaybeChild("focal_factor").AsFloat(0.0f);
    hardNegProp = d.MaybeChild("hard_neg_prop").AsFloat(1.0f);
  }
  void calcOutputDims_(RuntimeInfo&, std::shared_ptr<TensorShape>& output, PropagationInfo& info) const override {
    resolvedSecond(output, info);
  }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("coef_height", coefHeight);
    e.Field("coef_background", coefBackground);
    e.Field("coef_border", coefBorder);
    e.Field("focal_factor", focalFactor);
    e.Field("hard_neg_prop", hardNegProp);
  }

 private:
  float coefHeight, coefBackground, coefBorder, focalFactor, hardNegProp;
};

class BCECostLayer final : public CostLayer {
 public:
  BCECostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    negWeight = d.MaybeChild("neg_weight").AsFloat(1.0f);
  }
  // The cross-entropy gradient is not available.
  int bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) override {
    const std::string& second = SecondName(inputNames);
    GetTensorShape(info, second);
    tensors.at(getGradName(second));
    const IMatrix2& a = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), "bprop_");
    const IMatrix2& b = layer_io::Tensor(tensors, second, "bprop_");
    tensors.at(name);
    NNAssert(a.sameShape(b), "bprop_");
    NNAssert(false, "bprop_");
    return 0;
  }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("neg_weight", negWeight);
  }

 private:
  float negWeight;
};

class CTCCostLayer final : public CostLayer {
 public:
  CTCCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    blankIdx = d.MaybeChild("blank_idx").AsInt();
  }
  // {1, 2*W0 + 1, W1, N1} of the first input's width W0 and the second's width
  // and batch count.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const override {
    const TensorShape& first = *entry.inputShapes.at(layer_io::FirstName(inputNames));
    const TensorShape& second = *entry.inputShapes.at(SecondName(inputNames));
    output = std::make_shared<TensorShape>(1, 2 * first.W + 1, second.W, second.N);
  }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("blank_idx", blankIdx);
  }

 private:
  std::int32_t blankIdx;
};

class SimpleCostLayer final : public CostLayer {
 public:
  SimpleCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    coefXY = d.MaybeChild("coef_xy").AsFloat();
    coefWH = d.MaybeChild("coef_wh").AsFloat();
    coefNoObj = d.MaybeChild("coef_noobj").AsFloat();
  }
  void calcOutputDims_(RuntimeInfo&, std::shared_ptr<TensorShape>& output, PropagationInfo& info) const override {
    resolvedSecond(output, info);
  }
  // The loss of the prediction (second input) against the target (first);
  // the four averages (total, objectness, position, size) become the layer's
  // loss values.
  int train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) override {
    const char* where = "train_fprop_";
    getRuntimeInfo(info);
    const IMatrix2& T = layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
    const IMatrix2& P = layer_io::Float(tensors, SecondName(inputNames), where);
    IMatrix2& O = layer_io::Float(tensors, name, where);
    const std::uint64_t N = T.batchSize();
    NNAssert(T.sampleSize() == P.sampleSize(), where);
    std::vector<float> stats(4, 0.0f);
    SimpleLossFpropCPU(O, P, T, static_cast<std::int32_t>(P.shape().W), static_cast<std::int32_t>(P.shape().H),
                       stats, coefXY, coefWH, coefNoObj);
    if (info.epoch == 0 && info.isEvaluation) std::fill(stats.begin(), stats.end(), 999999.0f);
    costValues.clear();
    for (const float v : stats) costValues.push_back(v / static_cast<float>(N));
    return 0;
  }
  // The gradient's scratch tensor would be a device tensor, which this system
  // has not.
  int bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) override {
    const std::string& second = SecondName(inputNames);
    tensors.at(getGradName(second));
    tensors.at(layer_io::FirstName(inputNames));
    const IMatrix2& P = layer_io::Tensor(tensors, second, "bprop_");
    tensors.at(name);
    GetTensorShape(info, second);
    const std::unique_ptr<IMatrix2> scratch(IMatrixFloat::create(true, P.shape()));
    return 0;
  }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("coef_xy", coefXY);
    e.Field("coef_wh", coefWH);
    e.Field("coef_noobj", coefNoObj);
  }

 private:
  float coefXY, coefWH, coefNoObj;
};

class TripletCostLayer final : public CostLayer {
 public:
  TripletCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    apAmplify = d.MaybeChild("ap_amplify").AsFloat(1.0f);
  }
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("train_fprop_"); }
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("bprop_"); }
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("ap_amplify", apAmplify);
  }

 private:
  float apAmplify;
};

class DifLpCostLayer final : public CostLayer {
 public:
  DifLpCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    checkIntegerPower("DifLpCostLayer");
  }
};

class ToIdealsCostLayer final : public CostLayer {
 public:
  ToIdealsCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    checkIntegerPower("ToIdealsCostLayer");
  }
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("train_fprop_"); }
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("bprop_"); }
};

class LogregCostLayer final : public CostLayer {
 public:
  LogregCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    checkIntegerPower("LogregCostLayer");
  }
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("train_fprop_"); }
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { NotImplemented("bprop_"); }
};

class YoloCostLayer final : public CostLayer {
 public:
  YoloCostLayer(VazidaDivudad2* n, const qz::yajl::Node& d, const std::string& name_) : CostLayer(n, d, name_) {
    coefXY = d.MaybeChild("coef_xy").AsFloat();
    coefWH = d.MaybeChild("coef_wh").AsFloat();
    coefNoObj = d.MaybeChild("coef_noobj").AsFloat();
    coefAngle = d.MaybeChild("coef_angle").AsFloat(0.0f);
    ignoreThr = d.MaybeChild("ignore_thr").AsFloat();
    discreteAngle = d.MaybeChild("discrete_angle").AsBool(false);
    angleL2Loss = d.MaybeChild("angle_l2_loss").AsBool(false);

    const qz::yajl::Node anchorList = d.MaybeChild("anchors");
    const std::size_t count = anchorList.Length();
    std::size_t perAnchor = 1;
    if (d.HasChild("anchor_angles_pi") && d.Child("anchor_angles_pi").Length() > 0) {
      const qz::yajl::Node list = d.Child("anchor_angles_pi");
      perAnchor = list.Length();
      for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < perAnchor; ++k) angles.push_back(list.At(k).AsFloat());
    }
    for (std::size_t i = 0; i < count; ++i) {
      const qz::yajl::Node pair = anchorList.At(i);
      const std::array<float, 2> wh{pair.At(0).AsFloat(), pair.At(1).AsFloat()};
      for (std::size_t k = 0; k < perAnchor; ++k) anchors.push_back(wh);
    }
    if (d.HasChild("kp_params")) {
      const qz::yajl::Node kp = d.Child("kp_params");
      nKeyPoints = kp.MaybeChild("n_key_points").AsInt(0);
      kpCoefXY = kp.MaybeChild("kp_coef_xy").AsFloat(1.0f);
      kpCoefObj = kp.MaybeChild("kp_coef_obj").AsFloat(1.0f);
      kpCoefNoObj = kp.MaybeChild("kp_coef_noobj").AsFloat(1.0f);
      kpCoefRecalc = kp.MaybeChild("kp_coef_recalc").AsFloat(2.0f);
    }
  }
  int train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return kNothing; }
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return kNothing; }
  void calcOutputDims_(RuntimeInfo&, std::shared_ptr<TensorShape>& output, PropagationInfo& info) const override {
    resolvedSecond(output, info);
  }
  // The angle switch is read under "angle_l2_loss" and written under
  // "angle_loss_l2".
  void emitLayerParams(qz::yajl::Emitter& e, const EmitSettings& s, const qz::arch::FilePath& w) const override {
    AbstractLayer::emitLayerParams(e, s, w);
    e.Field("coef_xy", coefXY);
    e.Field("coef_wh", coefWH);
    e.Field("coef_noobj", coefNoObj);
    e.Field("coef_angle", coefAngle);
    e.Field("ignore_thr", ignoreThr);
    e.Field("discrete_angle", discreteAngle);
    e.Field("angle_loss_l2", angleL2Loss);
    const std::size_t distinct = std::set<float>(angles.begin(), angles.end()).size();
    const std::size_t step = angles.empty() ? 1 : distinct;
    e.Key("anchors");
    e.OpenArray();
    for (std::size_t i = 0; i < anchors.size(); i += step) {
      e.OpenArray();
      e.Float(anchors[i][0]);
      e.Float(anchors[i][1]);
      e.CloseArray();
    }
    e.CloseArray();
    if (!angles.empty()) {
      e.Key("anchor_angles_pi");
      e.OpenArray();
      for (std::size_t i = 0; i < step && i < angles.size(); ++i) e.Float(angles[i]);
      e.CloseArray();
    }
    e.Key("kp_params");
    e.OpenObject();
    e.Field("n_key_points", nKeyPoints);
    e.Field("kp_coef_xy", kpCoefXY);
    e.Field("kp_coef_obj", kpCoefObj);
    e.Field("kp_coef_noobj", kpCoefNoObj);
    e.Field("kp_coef_recalc", kpCoefRecalc);
    e.CloseObject();
  }

 private:
  float coefXY, coefWH, coefNoObj, coefAngle, ignoreThr;
  bool discreteAngle, angleL2Loss;
  std::vector<std::array<float, 2>> anchors;
  std::vector<float> angles;
  std::int32_t nKeyPoints = 0;
  float kpCoefXY = 1.0f, kpCoefObj = 1.0f, kpCoefNoObj = 1.0f, kpCoefRecalc = 2.0f;
};

template <typename Layer>
std::unique_ptr<AbstractLayer> Make(VazidaDivudad2* network, const qz::yajl::Node& description,
                                    const std::string& name) {
  return std::make_unique<Layer>(network, description, name);
}

}  // namespace

std::unique_ptr<AbstractLayer> makeCostLayer(VazidaDivudad2* network, const qz::yajl::Node& description,
                                             const std::string& name) {
  const std::string type = description.MaybeChild("type").AsString();
  if (type == "cost.logreg") return Make<LogregCostLayer>(network, description, name);
  if (type == "cost.smlg") return Make<SMCECostLayer>(network, description, name);
  if (type == "cost.dif_lp") return Make<DifLpCostLayer>(network, description, name);
  if (type == "cost.triplet") return Make<TripletCostLayer>(network, description, name);
  if (type == "cost.to_ideals") return Make<ToIdealsCostLayer>(network, description, name);
  if (type == "cost.binary_logreg") return Make<BCECostLayer>(network, description, name);
  if (type == "cost.yolo") return Make<YoloCostLayer>(network, description, name);
  if (type == "cost.simple") return Make<SimpleCostLayer>(network, description, name);
  if (type == "cost.txtdet") return Make<TxtDetCostLayer>(network, description, name);
  if (type == "cost.ctc") return Make<CTCCostLayer>(network, description, name);
  static const std::set<std::string> kWithoutClass = {
      "cost.miou",    "cost.sum2",   "cost.pair",          "cost.triplet_ex",     "cost.corr",
      "cost.contrastive", "cost.pairexp", "cost.sgmdet", "cost.txtdet_patches", "cost.obj_detector",
      "cost.point_detector", "cost.ctc_max", "cost.f_measure"};
  NNAssert(kWithoutClass.count(type) == 0, "makeCostLayer");
  throw std::runtime_error("Unknown cost layer type " + type);
}

void RegisterCostLayers() { RegisterCostLayerFactory(&makeCostLayer); }

}  // namespace nnalgebra
