// Upsampling, cropping, part extraction and window maximum.

#include "nn/graph/shape_layers.h"

#include <array>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/tensor/float_kernels.h"

namespace nnalgebra {

namespace {

// The kept index range [start, last] of an axis of extent e (> 0) with the
// configured bounds; false when the box leaves the axis.
bool AxisRange(std::int64_t e, std::int64_t start, std::int64_t end, std::int64_t& last) {
  const std::int64_t v = e + end - 1;
  if (v < 0) return false;
  last = v % e;
  return start >= 0 && start <= last;
}

std::array<std::int32_t, 2> Pair(const qz::yajl::Node& description, const char* key) {
  if (!description.HasChild(key)) return {0, 0};
  const qz::yajl::Node node = description.Child(key);
  return {node.At(0).AsInt(), node.At(1).AsInt()};
}

void EmitPair(qz::yajl::Emitter& emitter, const char* key, std::int32_t a, std::int32_t b) {
  emitter.Key(key);
  emitter.OpenArray();
  emitter.Int(a);
  emitter.Int(b);
  emitter.CloseArray();
}

}  // namespace

// ---- upsample ------------------------------------------------------------------------

template <DataType T>
UpsampleLayer<T>::UpsampleLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  appsX = description.MaybeChild("appsX").AsInt();
  appsY = description.MaybeChild("appsY").AsInt();
  if (appsX < 1 || appsY < 1)
    layer_io::Refuse(name, type, "factors " + std::to_string(appsX) + "x" + std::to_string(appsY) + " are not positive");
  dtSrc = T;
  dtDst = T;
}

template <DataType T>
UpsampleLayer<T>::~UpsampleLayer() = default;

template <DataType T>
void UpsampleLayer<T>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                       PropagationInfo&) const {
  const TensorShape& in = *entry.inputShapes.at(layer_io::FirstName(inputNames));
  output = std::make_shared<TensorShape>(in.C, in.H * static_cast<std::uint64_t>(appsY),
                                         in.W * static_cast<std::uint64_t>(appsX), in.N);
}

template <DataType T>
int UpsampleLayer<T>::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  const char* where = "infer_fprop_";
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(input, output, T, where, "UpsampleLayer::infer_fprop_");
  const TensorShape& is = input.shape();
  const TensorShape& os = output.shape();
  doUpsampleCPU<T>(input, output, is.W, is.H, is.C, os.W, os.H, os.C, appsX, appsY);
  return 0;
}

template <DataType T>
int UpsampleLayer<T>::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const char* where = "train_fprop_";
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(input, output, T, where, "UpsampleLayer::train_fprop_");
  NNAssert(input.device() == 0, where);
  return 0;
}

template <DataType T>
int UpsampleLayer<T>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  tensors.at(getGradName());
  tensors.at(getGradName(layer_io::FirstName(inputNames)));
  NNAssert(false, "bprop_");
  return 0;
}

template <DataType T>
void UpsampleLayer<T>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                       const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("appsX", appsX);
  emitter.Field("appsY", appsY);
}

// ---- crop ----------------------------------------------------------------------------------

template <DataType T>
CroppingLayer<T>::CroppingLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  const std::array<std::int32_t, 2> bx = Pair(description, "boundsX");
  const std::array<std::int32_t, 2> by = Pair(description, "boundsY");
  const std::array<std::int32_t, 2> bc = Pair(description, "boundsC");
  x0 = bx[0];
  x1 = bx[1];
  y0 = by[0];
  y1 = by[1];
  c0 = bc[0];
  c1 = bc[1];
}

template <DataType T>
CroppingLayer<T>::~CroppingLayer() = default;

template <DataType T>
void CroppingLayer<T>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                       PropagationInfo&) const {
  const TensorShape& in = *entry.inputShapes.at(layer_io::FirstName(inputNames));
  if (in.C == 0 || in.H == 0 || in.W == 0) {
    output = std::make_shared<TensorShape>(0, 0, 0, in.N);
    return;
  }
  std::int64_t lastC = 0, lastY = 0, lastX = 0;
  if (!AxisRange(static_cast<std::int64_t>(in.C), c0, c1, lastC) ||
      !AxisRange(static_cast<std::int64_t>(in.H), y0, y1, lastY) ||
      !AxisRange(static_cast<std::int64_t>(in.W), x0, x1, lastX))
    layer_io::Refuse(name, type,
                     "the box [" + std::to_string(x0) + ", " + std::to_string(x1) + "] x [" + std::to_string(y0) +
                         ", " + std::to_string(y1) + "] x [" + std::to_string(c0) + ", " + std::to_string(c1) +
                         "] leaves the input of " + std::to_string(in.W) + " x " + std::to_string(in.H) + " x " +
                         std::to_string(in.C));
  output = std::make_shared<TensorShape>(static_cast<std::uint64_t>(lastC + 1 - c0),
                                         static_cast<std::uint64_t>(lastY + 1 - y0),
                                         static_cast<std::uint64_t>(lastX + 1 - x0), in.N);
}

template <DataType T>
int CroppingLayer<T>::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  output.zeroFill();
  const RuntimeInfo& entry = getRuntimeInfo(info);
  NNAssert(entry.outputShape != nullptr, where);
  const TensorShape& box = *entry.outputShape;
  layer_io::CheckTypes(input, output, T, where, "CroppingLayer::infer_fprop_");
  addWindowCPU(input, output, static_cast<std::uint64_t>(x0), static_cast<std::uint64_t>(y0),
               static_cast<std::uint64_t>(c0), 0, 0, 0, box.W, box.H, box.C);
  return 0;
}

template <DataType T>
int CroppingLayer<T>::train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  NNAssert(false, "train_fprop_");
  return 0;
}

template <DataType T>
int CroppingLayer<T>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  tensors.at(getGradName());
  const std::string inputGrad = getGradName(layer_io::FirstName(inputNames));
  if (tensors.count(inputGrad) != 0) tensors.at(inputGrad);
  getRuntimeInfo(info);
  NNAssert(false, "bprop_");
  return 0;
}

template <DataType T>
void CroppingLayer<T>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                       const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  EmitPair(emitter, "boundsX", x0, x1);
  EmitPair(emitter, "boundsY", y0, y1);
  EmitPair(emitter, "boundsC", c0, c1);
}

// ---- getpart --------------------------------------------------------------------------------

GetPartLayer::GetPartLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  nParts = description.MaybeChild("n_parts").AsInt();
  iPart = description.MaybeChild("i_part").AsInt();
  cParts = description.MaybeChild("c_parts").AsInt(1);
  if (nParts < 1 || cParts < 1 || iPart < 0)
    layer_io::Refuse(name, type,
                     "parts n_parts " + std::to_string(nParts) + ", i_part " + std::to_string(iPart) +
                         ", c_parts " + std::to_string(cParts) + " (n_parts and c_parts must be positive, i_part not negative)");
}

GetPartLayer::~GetPartLayer() = default;

std::int32_t GetPartLayer::getBatchSize(const TensorMap& tensors, const PropagationInfo&) const {
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), "getBatchSize");
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(cParts) * input.batchSize() /
                                   static_cast<std::uint64_t>(nParts));
}

void GetPartLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                   PropagationInfo&) const {
  const TensorShape& in = *entry.inputShapes.at(layer_io::FirstName(inputNames));
  output = std::make_shared<TensorShape>(in.C, in.H, in.W,
                                         static_cast<std::uint64_t>(cParts) * in.N / static_cast<std::uint64_t>(nParts));
}

int GetPartLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  const char* where = "infer_fprop_";
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  const std::uint64_t k = input.batchSize() / static_cast<std::uint64_t>(nParts);
  const std::uint64_t begin = static_cast<std::uint64_t>(iPart) * k;
  const std::uint64_t end = static_cast<std::uint64_t>(iPart + static_cast<std::int64_t>(cParts)) * k;
  const std::unique_ptr<IMatrix2> view = input.sliceLastDim(begin, end);
  output.copyFrom(*view);
  return 0;
}

int GetPartLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int GetPartLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const char* where = "bprop_";
  const CPUMatrixFloat& outGrad = layer_io::Float(tensors, getGradName(), where);
  CPUMatrixFloat& inGrad = layer_io::Float(tensors, getGradName(layer_io::FirstName(inputNames)), where);
  const auto a = static_cast<std::int32_t>(outGrad.batchSize());
  NNAssert(a % cParts == 0, where);
  const std::uint64_t b = static_cast<std::uint64_t>(a / cParts) * static_cast<std::uint64_t>(iPart);
  const std::unique_ptr<IMatrix2> target = inGrad.sliceLastDim(b, b + static_cast<std::uint64_t>(a));
  target->add(outGrad);
  return 0;
}

void GetPartLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                   const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("n_parts", nParts);
  emitter.Field("i_part", iPart);
  emitter.Field("c_parts", cParts);
}

// ---- window_max -----------------------------------------------------------------------------

WindowMaxLayer::WindowMaxLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                               const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  const qz::yajl::Node window = description.MaybeChild("window");
  windowX = window.At(0).AsInt();
  windowY = window.At(1).AsInt();
  fillMode = description.MaybeChild("fill_mode").AsString("zero");
  if (windowX < 1 || windowY < 1)
    layer_io::Refuse(name, type, "window " + std::to_string(windowX) + "x" + std::to_string(windowY) + " is empty");
}

WindowMaxLayer::~WindowMaxLayer() = default;

void WindowMaxLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                     PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

int WindowMaxLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  const char* where = "infer_fprop_";
  const CPUMatrixFloat& input = layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
  CPUMatrixFloat& output = layer_io::Float(tensors, name, where);
  const TensorShape& s = input.shape();
  applyMaxWindowCPU(output, input, {windowX, windowY}, s.C, s.W, s.H, fillMode);
  return 0;
}

int WindowMaxLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  layer_io::Tensor(tensors, layer_io::FirstName(inputNames), "train_fprop_");
  layer_io::Tensor(tensors, name, "train_fprop_");
  return 0;
}

int WindowMaxLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  tensors.at(name);
  tensors.at(getGradName());
  tensors.at(getGradName(layer_io::FirstName(inputNames)));
  // The mask would be a device tensor, which this system has not.
  IMatrixFloat::create(true);
  return 0;
}

void WindowMaxLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                     const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  EmitPair(emitter, "window", windowX, windowY);
}

template class UpsampleLayer<DataType::Real32>;
template class UpsampleLayer<DataType::LinQuantU8>;
template class UpsampleLayer<DataType::LinQuantS5>;
template class UpsampleLayer<DataType::LinQuantI32>;
template class CroppingLayer<DataType::Real32>;
template class CroppingLayer<DataType::LinQuantU8>;
template class CroppingLayer<DataType::LinQuantI32>;

void RegisterShapeLayers() {
  using D = DataType;
  RegisterLayerType("upsample", D::Real32, LayerCreatorOf<UpsampleLayer<D::Real32>>());
  RegisterLayerType("upsample", D::LinQuantU8, LayerCreatorOf<UpsampleLayer<D::LinQuantU8>>());
  RegisterLayerType("upsample", D::LinQuantS5, LayerCreatorOf<UpsampleLayer<D::LinQuantS5>>());
  RegisterLayerType("upsample", D::LinQuantI32, LayerCreatorOf<UpsampleLayer<D::LinQuantI32>>());
  RegisterLayerType("crop", D::Real32, LayerCreatorOf<CroppingLayer<D::Real32>>());
  RegisterLayerType("crop", D::LinQuantU8, LayerCreatorOf<CroppingLayer<D::LinQuantU8>>());
  RegisterLayerType("crop", D::LinQuantI32, LayerCreatorOf<CroppingLayer<D::LinQuantI32>>());
  RegisterLayerType("getpart", LayerCreatorOf<GetPartLayer>());
  RegisterLayerType("window_max", LayerCreatorOf<WindowMaxLayer>());
}

}  // namespace nnalgebra
