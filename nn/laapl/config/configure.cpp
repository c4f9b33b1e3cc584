// Configuration of the applier: the model, its backend's settings, the
// geometry of its outputs and the input-size grid.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "arch/task_group.h"
#include "common/json_document.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/internal/mrxt_session.h"
#include "nn/laapl/internal/recognizer_functions.h"
#include "nn/laapl/layer_applier.h"

namespace qz::laapl {

namespace {

// The shared component of the model path, from the storage the path names.
template <typename T>
std::shared_ptr<T> ObtainModel(const qz::arch::FilePath& model) {
  const std::shared_ptr<qz::arch::ComponentStorage> storage = model.GetStorage().lock();
  if (!storage)
    throw std::runtime_error(
        "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was passed "
        "in FilePath constructor");
  return storage->GetComponent<T>(model);
}

// Thread counts from the configuration run on 1 .. the arena's threads.
std::int32_t Threads(int value) {
  const int arena = std::max(qz::arch::parallel_internal::TbbParallelUtils::GetMaxConcurrency(), 1);
  return std::clamp(value, 1, arena);
}

}  // namespace

LayerApplier::LayerApplier() : recognizer_functions_(&CharRecognizerFunctions()) {}

LayerApplier::~LayerApplier() = default;

int LayerApplier::Configure(const qz::yajl::Node& node, const qz::arch::FilePath& dir) {
  const std::string path = node.MaybeChild("nn_path").AsString();
  const qz::arch::FilePath model = dir / path;
  if (model.GetExtension() == "pb")
    ConfigureMRXT(node, dir);
  else
    ConfigureNNT(node, dir);
  return 0;
}

int LayerApplier::ConfigureFromFile(const qz::arch::FilePath& file) {
  qz::yajl::Document document;
  qz::yajl::Node node;
  try {
    document.Parse(file.GetTextFileContent(), file.GetPath());
    node = qz::yajl::Node(document).MaybeChild("layer_applier");
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Failed to parse laapl configuration: ") + error.what());
  }
  return Configure(node, file.GetDirectory());
}

void LayerApplier::ConfigureMRXT(const qz::yajl::Node& node, const qz::arch::FilePath& dir) {
  const RecognizerFunctions& f = *recognizer_functions_;
  recognizer_ = ObtainModel<ScopedRecognizerHandle>(dir / node.MaybeChild("nn_path").AsString());
  MrxtSession session(f, recognizer_->recognizer, "Failed to create DedIrevev recognition session");
  if (f.getLayersInfo(layers_info_, session.get()) < 0)
    throw std::runtime_error("Failed to read layers info from session");
  // A range of layers is never empty: the recognizer does not check it.
  if (layers_info_->count < 1 || layers_info_->layers == nullptr)
    throw std::runtime_error("DedIrevev recognizer " + (dir / node.MaybeChild("nn_path").AsString()).GetPath() +
                             " has no layers");
  if (node.HasChild("parallel_conv_threads")) {
    const std::int32_t n = Threads(node.MaybeChild("parallel_conv_threads").AsInt());
    if (n > 1 && f.setParallelConvThreads(layers_info_, n, session.get()) < 0)
      throw std::runtime_error("Failed to set up multitheading in DedIrevev recognition session");
  }
  if (node.HasChild("parallel_layers")) {
    const qz::yajl::Node layers = node.Child("parallel_layers");
    std::vector<std::string> names;
    layers.GetKeys(names);
    std::map<std::string, std::int32_t> threads;
    for (const std::string& name : names) threads[name] = Threads(layers.Child(name).AsInt());
    if (f.setParallelLayers(layers_info_, &threads, session.get()) < 0)
      throw std::runtime_error("Failed to set up multitheading in DedIrevev recognition session");
  }
  alphabets_.assign(1, {});
  const int classes = f.getClassCount(session.get());
  for (int i = 0; i < classes; ++i)
    alphabets_[0].push_back(static_cast<std::uint16_t>(f.getClassLabel(session.get(), i)));
  mult_sc_x_ = f.getMultScX(session.get());
  mult_sc_y_ = f.getMultScY(session.get());
  mult_pad_y_ = f.getMultPadY(session.get());

  const std::int32_t count = layers_info_->count;
  layer_from_ = node.MaybeChild("layer_from").AsInt(0);
  layer_to_ = node.MaybeChild("layer_to").AsInt(count);
  if (layer_from_ < 0 || layer_from_ > layer_to_ || layer_to_ > count)
    throw std::runtime_error("Layer_from or layer_to is out of NN range ");

  // Geometry of the one output, walking back from the last layer applied.
  MinPoint2f scale{1.0f, 1.0f};
  MinPoint2f shift{0.0f, 0.0f};
  std::int32_t i = layer_to_ - 1;
  while (i >= layer_from_) {
    const MinRecogLayerInfo& r = layers_info_->layers[i];
    const auto& a = r.info;
    if (r.type == MRLT_CONVOLUTION || r.type == MRLT_POOLING || r.type == MRLT_LOCAL) {
      if (a.stride_x < 1 || a.stride_y < 1)
        throw std::runtime_error("DedIrevev recognizer layer " + std::to_string(i) + " has a stride below 1");
      scale.x = scale.x * (static_cast<float>(a.subpixel_x) / static_cast<float>(a.stride_x));
      shift.x = shift.x + (static_cast<float>(a.pad_x) - static_cast<float>(a.kernel_width - 1) * 0.5f) * scale.x;
      scale.y = scale.y * (static_cast<float>(a.subpixel_y) / static_cast<float>(a.stride_y));
      shift.y = shift.y + (static_cast<float>(a.pad_y) - static_cast<float>(a.kernel_height - 1) * 0.5f) * scale.y;
    }
    // Layers read earlier layers only; anything else ends the walk.
    i = a.first_input < i ? a.first_input : -1;
  }
  scales_.assign(1, scale);
  shifts_.assign(1, shift);
  paddings_.assign(1, MinPoint2i{0, 0});
  const auto round = [](float v) { return static_cast<std::int32_t>(v > 0.0f ? v + 0.5f : v - 0.5f); };
  const std::int32_t px = -round(shift.x / scale.x);
  const std::int32_t py = -round(shift.y / scale.y);
  paddings_[0] = MinPoint2i{px > 0 ? px : 0, py > 0 ? py : 0};

  standartize_img_ = node.MaybeChild("standartize_img").AsBool(true);
  ComputeGridMRXT();
  is_configured_ = true;
  is_nnt_ = false;
}

void LayerApplier::ConfigureNNT(const qz::yajl::Node& node, const qz::arch::FilePath& dir) {
  nn_ = ObtainModel<nnalgebra::VazidaDivudad2>(dir / node.MaybeChild("nn_path").AsString());
  if (node.MaybeChild("device").AsString("cpu") != "cpu") throw std::runtime_error("unsupported device type");
  device_id_ = -1;

  nnalgebra::PropagationInfo context;
  context.isInference = true;
  context.batchSize = 1;
  context.deviceIndex = device_id_;
  context.runtimeInfos = &runtime_infos_;
  for (const auto& [name, e] : nn_->getShapeMap())
    context.fixedShapes[name] = nnalgebra::TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                                       static_cast<std::uint64_t>(e[2]), 1);
  if (node.HasChild("parallel_conv_threads")) {
    parallel_conv_threads_ = Threads(node.MaybeChild("parallel_conv_threads").AsInt());
    parallel_conv_ = true;
  }
  nn_->calcShapes(context);
  const std::vector<nnalgebra::VazidaDivudad2::Alphabet> alphabets = nn_->getAlphabets();
  if (!alphabets.empty()) alphabets_.assign(alphabets.begin(), alphabets.end());
  const qz::yajl::Node map = node.MaybeChild("layers_map");
  std::vector<std::string> inputs, outputs;
  map.MaybeChild("inputs").ToVector(inputs);
  map.MaybeChild("outputs").ToVector(outputs);
  // Names the network does not have would surface only in the first
  // application; they are configuration errors.
  for (const std::string& output : outputs)
    if (nn_->findLayerByName(output) == nullptr)
      throw std::runtime_error("Network output \"" + output + "\" is no layer of the network");
  if (!inputs.empty() && nn_->getInputConsumerName(inputs.front()).empty())
    throw std::runtime_error("Network input \"" + inputs.front() + "\" is read by no layer of the network");
  input_layers_ = std::move(inputs);
  output_layers_ = std::move(outputs);
  nn_->markActiveLayers(context, input_layers_, output_layers_);
  ComputeOutputGeometryNNT();
  standartize_img_ = node.MaybeChild("standartize_img").AsBool(true);
  ComputeGridNNT();
  is_configured_ = true;
  is_nnt_ = true;
}

}  // namespace qz::laapl

namespace qz::arch {

template <>
std::shared_ptr<qz::laapl::LayerApplier> CreateComponent<qz::laapl::LayerApplier>(const FilePath& file) {
  auto applier = std::make_shared<qz::laapl::LayerApplier>();
  applier->ConfigureFromFile(file);
  return applier;
}

}  // namespace qz::arch
