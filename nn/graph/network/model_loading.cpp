// Loading a network from its model path: the container, the description, the
// layers with their weights, the links of the graph and the loops.

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "arch/bin_file_loader.h"
#include "arch/fs_path.h"
#include "arch/zip_file_loader.h"
#include "common/json_document.h"
#include "nn/graph/loop_roles.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

// A layer name becomes part of a file path: it may not lead out of the
// model's "weights" folder.
void CheckFileName(const std::string& name) {
  bool bad = name.find('\0') != std::string::npos;
  std::size_t start = 0;
  while (!bad && start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    bad = name.compare(start, end - start, "..") == 0 && end - start == 2;
    start = end + 1;
  }
  if (bad) throw std::runtime_error("Layer name \"" + name + "\" cannot name a weights file");
}

qz::yajl::Document ParseDescription(const qz::arch::FilePath& description) {
  const std::string text = description.GetTextFileContent();
  if (text.size() > ModelLimits::kMaxDescriptionBytes)
    throw std::invalid_argument("Network description " + description.GetPath() + " is too large (" +
                                std::to_string(text.size()) + " bytes)");
  qz::yajl::Document document;
  try {
    document.Parse(text, description.GetPath());
  } catch (const std::invalid_argument&) {
    // A document without a name: the error is ": " and the parser's message.
    const qz::yajl::ParsedDocument* parsed = document.Parsed();
    throw std::invalid_argument(std::string(": ") +
                                (parsed != nullptr && parsed->ErrorCode() != 0 ? parsed->ErrorMessage()
                                                                               : "Document is not valid"));
  }
  return document;
}

}  // namespace

void VazidaDivudad2::loadNetworkInfo(const qz::arch::FilePath& description, bool inferenceOnly, bool fromArchive,
                                     const qz::arch::FilePath* root) {
  const qz::arch::FilePath directory = fromArchive && root != nullptr ? *root : description.GetDirectory();
  const qz::yajl::Document document = ParseDescription(description);
  const qz::yajl::Node info(document);

  const qz::yajl::Node shapes = info.MaybeChild("shape_map");
  std::vector<std::string> keys;
  shapes.GetKeys(keys);
  for (const std::string& key : keys) {
    const qz::yajl::Node extents = shapes.Child(key);
    std::array<std::int64_t, 3> shape{};
    for (std::size_t i = 0; i < 3; ++i) {
      shape[i] = extents.At(i).AsInt();
      if (shape[i] < 0 || shape[i] > ModelLimits::kMaxExtent)
        extents.At(i).ThrowError("shape extent out of range");
    }
    shapeMap[key] = shape;
  }

  if (info.HasChild("alphabet")) {
    const qz::yajl::Node alphabet = info.Child("alphabet");
    std::vector<int> codes;
    const auto take = [&](const qz::yajl::Node& list, Alphabet& into) {
      list.ToVector(codes);
      for (const int code : codes) into.push_back(static_cast<std::uint16_t>(code));
    };
    if (alphabet.At(0).IsArray()) {
      alphabets.assign(alphabet.Length(), Alphabet());
      for (std::size_t i = 0; i < alphabets.size(); ++i) take(alphabet.At(i), alphabets[i]);
    } else {
      alphabets.resize(1);
      take(alphabet, alphabets[0]);
    }
  }

  multPadY = info.MaybeChild("mult_pad_y").AsFloat(1.0f);
  multScX = info.MaybeChild("mult_sc_x").AsFloat(1.0f);
  multScY = info.MaybeChild("mult_sc_y").AsFloat(1.0f);
  nnName = info.MaybeChild("nn_name").AsString(std::string());

  const qz::yajl::Node list = info.MaybeChild("layers");
  const std::size_t count = list.Length();
  const bool arrayForm = list.IsArray();
  for (std::size_t i = 0; i < count; ++i) {
    const qz::yajl::Node layer = list.At(i);
    const std::string name = arrayForm ? layer.MaybeChild("name").AsString() : layer.GetName();
    CheckFileName(name);
    initLayerPrivate_(layer, name);
    qz::arch::FilePath weights = directory / ("weights/" + name + ".pb");
    if (fromArchive) {
      qz::arch::fs::Path inner(weights.GetPath());
      qz::arch::fs::Normalize(inner);
      weights = weights.WithPath(inner.Str());
    }
    layers.back()->loadWeights(layer, weights, inferenceOnly);
  }

  linkGraph();
  for (auto& layer : layers) layer->afterLoad();
  markLoops();
}

void VazidaDivudad2::linkGraph() {
  for (auto& layer : layers) {
    for (const std::size_t i : layer->getInputIndices()) {
      NNAssert(i < layers.size(), "getLayer");
      layer->getInputLayers().push_back(layers[i].get());
    }
  }
  for (auto& layer : layers)
    for (AbstractLayer* input : layer->getInputLayers()) input->getConsumers().push_back(layer.get());
}

void VazidaDivudad2::markLoops() {
  for (auto& layer : layers) {
    if (const auto* sequence = dynamic_cast<const SequenceLoopRole*>(layer.get()))
      sequenceLayers_.emplace_back(layer.get(), sequence);
    const auto* jump = dynamic_cast<const GoToLoopRole*>(layer.get());
    if (jump == nullptr) continue;
    layer->setLoopGoto(true);
    gotoLayers_.emplace_back(layer.get(), jump);
    const AbstractLayer* target = findLayerByName(jump->getGotoName());
    if (target == nullptr)
      throw std::runtime_error("Goto layer \"" + layer->getName() + "\" jumps to \"" + jump->getGotoName() +
                               "\", which is no layer of the network");
    for (std::size_t j = target->getIndex(); j <= layer->getIndex(); ++j)
      layers[j]->getLoopIds().push_back(jump->getLoopId());
  }
}

}  // namespace nnalgebra

namespace qz::arch {

template <>
std::shared_ptr<nnalgebra::VazidaDivudad2> CreateComponent<nnalgebra::VazidaDivudad2>(const FilePath& model) {
  auto network = std::make_shared<nnalgebra::VazidaDivudad2>();
  const std::string extension = model.GetExtension();
  std::shared_ptr<const AbstractFileLoader> loader;
  if (extension == "zip")
    loader = std::make_shared<const ZipFileLoader>(model, "");
  else if (extension == "bin")
    loader = std::make_shared<const BinFileLoader>(model);
  if (loader) {
    const FilePath root(loader, "", model.GetStorage(), model.IsLazy(), true);
    network->loadNetworkInfo(root / "nn_info.json", true, true, &root);
  } else {
    nnalgebra::NNAssert(model.GetPath().compare(0, 2, ":/") != 0, "CreateComponent<VazidaDivudad2>");
    network->loadNetworkInfo(model, true, false, nullptr);
  }
  for (const auto& layer : network->getLayers()) layer->inference();
  return network;
}

}  // namespace qz::arch
