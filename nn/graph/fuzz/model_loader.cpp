// Models from outside: a description and a weights file packed into a ZIP
// archive in memory, loaded as a network and, when its shapes are small,
// configured and applied to an input. The input's first zero byte separates
// the description from the weights file, which every layer of the model gets
// as weights/<name>.pb. Anything may fail, with an exception; nothing may
// crash, read outside a buffer or run without end.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/abstract_file_loader.h"
#include "arch/file_path.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/graph/testing/test_layers.h"
#include "nn/graph/vazida_divudad2.h"

namespace {

// A stored (uncompressed) archive of the given members.
std::string Zip(const std::map<std::string, std::string>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  std::string bytes;
  if (buffer == nullptr) return bytes;
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive != nullptr) {
    for (const auto& [name, content] : members) {
      zip_source_t* member = zip_source_buffer(archive, content.data(), content.size(), 0);
      if (member == nullptr) continue;
      const zip_int64_t index = zip_file_add(archive, name.c_str(), member, ZIP_FL_OVERWRITE);
      if (index < 0)
        zip_source_free(member);
      else
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) zip_discard(archive);
    if (zip_source_open(buffer) == 0) {
      char chunk[4096];
      for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
      zip_source_close(buffer);
    }
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// The layer names a description may give its weights files to: every string
// value of a "name" key would do, but one fixed set keeps the archive small.
const char* const kLayerNames[] = {"a", "b", "c", "w", "scale", "conv1"};

constexpr std::uint64_t kMaxElements = 1u << 16;

void Apply(const nnalgebra::VazidaDivudad2& network) {
  using namespace nnalgebra;
  const auto& shapes = network.getShapeMap();
  if (shapes.empty()) return;
  std::vector<std::string> outputs;
  for (const auto& layer : network.getLayers()) outputs.push_back(layer->getName());
  const std::string input = shapes.begin()->first;
  PropagationInfo configuration;
  RuntimeInfos configured;
  configuration.runtimeInfos = &configured;
  configuration.isInference = true;  // nothing printed
  configuration.batchSize = 1;
  for (const auto& [name, e] : shapes) {
    const TensorShape shape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                            static_cast<std::uint64_t>(e[2]), 1);
    if (shape.size() > kMaxElements) return;
    configuration.fixedShapes[name] = shape;
  }
  network.calcShapes(configuration);
  network.markActiveLayers(configuration, {input}, outputs);

  PropagationInfo context;
  RuntimeInfos infos;
  RuntimeInfosGuard guard(&infos);
  infos = configured;
  context.runtimeInfos = &infos;
  context.isInference = true;
  context.batchSize = 1;
  context.fixedShapes = configuration.fixedShapes;
  for (const std::string& name : outputs) context.savedOutputs[name];
  network.calcShapes(context, false);
  // Layers may ask for tensors of any size; the archive's are kept small.
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const RuntimeInfo& entry = infos.at(i);
    if (entry.active && entry.outputShape && entry.outputShape->size() > kMaxElements) return;
  }
  TensorMap tensors = network.createTensors(context);
  TensorMapGuard cleanup(tensors);
  auto* x = new CPUMatrixFloat(context.fixedShapes.at(input));
  for (std::uint64_t i = 0; i < x->size(); ++i) x->floats()[i] = static_cast<float>(i % 7) - 3.0f;
  delete tensors[input];
  tensors[input] = x;
  network.resizeTensors(context, tensors);
  network.prepareLoops(context);
  for (const std::int32_t repeats : context.loopRepeats)
    if (repeats > 64) return;
  network.runInference(tensors, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nnalgebra::testing::RegisterTestLayers();
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  const std::size_t split = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size;
  std::map<std::string, std::string> members{{"nn_info.json", std::string(bytes, split)}};
  if (split < size) {
    const std::string weights(bytes + split + 1, size - split - 1);
    for (const char* name : kLayerNames) members[std::string("weights/") + name + ".pb"] = weights;
  }
  const std::string archive = Zip(members);
  const qz::arch::FilePath path(
      std::make_shared<const nnalgebra::testing::MemoryFileLoader>(std::map<std::string, std::string>{{"m.zip", archive}}),
      "m.zip", {}, false, true);
  try {
    const auto network = qz::arch::CreateComponent<nnalgebra::VazidaDivudad2>(path);
    Apply(*network);
  } catch (const std::exception&) {
  }
  return 0;
}
