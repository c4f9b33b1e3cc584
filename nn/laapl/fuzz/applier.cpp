// An applier configuration and a network description from outside, split at
// the input's first zero byte: the configuration is read as the file
// "cfg.json", the description as "m/nn_info.json" beside it; when both make
// an applier of a small network, it is applied to an image of the network's
// input size. Anything may fail, with an exception; nothing may crash, read
// outside a buffer or run without end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "nn/graph/loop_roles.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/graph/testing/test_layers.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/record.h"

namespace {

constexpr std::uint64_t kMaxElements = 1u << 16;

// The network's own shapes are small and its loops short.
bool Small(const nnalgebra::VazidaDivudad2& network) {
  for (const auto& [name, e] : network.getShapeMap())
    if (e[0] > 4 || e[1] > 64 || e[2] > 64) return false;
  for (const auto& layer : network.getLayers())
    if (const auto* jump = dynamic_cast<const nnalgebra::GoToLoopRole*>(layer.get()))
      if (jump->getRepeats(true) > 64) return false;
  std::vector<std::string> names;
  for (const auto& layer : network.getLayers()) names.push_back(layer->getName());
  const auto shapes = network.getShapeMap();
  if (shapes.empty()) return false;
  const auto configured = nnalgebra::testing::Configure(network, {shapes.begin()->first}, names);
  for (std::size_t i = 0; i < configured.infos.size(); ++i) {
    const auto& entry = configured.infos.at(i);
    // Extents grow with the input by the grid's stride at most: room for it.
    if (entry.outputShape && entry.outputShape->size() > kMaxElements) return false;
    if (entry.outputShape && entry.outputShape->C * 256 > kMaxElements) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  if (zero == nullptr) return 0;
  const std::size_t split = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
  const auto loader = std::make_shared<const nnalgebra::testing::MemoryFileLoader>(std::map<std::string, std::string>{
      {"cfg.json", std::string(bytes, split)}, {"m/nn_info.json", std::string(bytes + split + 1, size - split - 1)}});
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  try {
    const auto network = storage->GetComponent<nnalgebra::VazidaDivudad2>(
        qz::arch::FilePath(loader, "m/nn_info.json", storage, false, true));
    if (!Small(*network)) return 0;
    qz::laapl::LayerApplier applier;
    applier.ConfigureFromFile(qz::arch::FilePath(loader, "cfg.json", storage, false, true));
    // The grid grows inputs by less than its stride.
    if (!applier.IsNNT() || applier.GetStrideX() > 64 || applier.GetStrideY() > 64) return 0;
    const auto& shapes = network->getShapeMap();
    const auto& e = shapes.begin()->second;
    PixImg image{};
    if (e[0] < 1 || e[1] < 1 || e[2] < 1 ||
        piximg::SetupPrototype(image, static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[0]),
                               TYP_REAL32) < 0)
      return 0;
    piximg::ImageGuard owned(image);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width * image.channels; ++x)
        piximg::GetLine<real32_t>(image, y)[x] = static_cast<float>((x + 3 * y) % 7) - 3.0f;
    std::map<std::string, std::vector<PixImg>> outputs;
    struct Release {
      std::map<std::string, std::vector<PixImg>>& images;
      ~Release() {
        for (auto& [name, list] : images)
          for (PixImg& img : list) piximg::FreeImage(img);
      }
    } release{outputs};
    MinSize out_size{};
    applier.ApplyParallelNNT(outputs, owned.get(), nullptr, size % 2 == 0, &out_size, true);
  } catch (const std::exception&) {
  }
  return 0;
}
