// Finder configurations: the bytes are a finder's configuration file (whose
// children by path name the same bytes again, so nesting is guarded by the
// engine core). A finder that can be built is spawned with the options the
// finders read and run on one small frame with a markup quadrangle and a
// quadrangle candidate; every failure is an exception, never a crash or a
// hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "arch/testing/memory_bundle.h"
#include "common/image_overlays_container.h"
#include "piximg/record.h"
#include "tplfinder/tplfinder_components.h"
#include "tplfinder/tplfinder_engine.h"

namespace {

std::shared_ptr<qz::utils::ImageOverlaysContainer> SmallFrame() {
  piximg::ImageGuard image;
  piximg::SetupPrototype(image.get(), 16, 12, 3, TYP_UINT8);
  piximg::ZeroFill<std::uint8_t>(image.get());
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  frame->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::VIS);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qz::tplfinder::RegisterComponents(), true);
  (void)registered;
  using namespace qz::tplfinder;
  qz::arch::testing::MemoryBundle bundle(data, size, true);
  try {
    const auto finder = bundle.root.GetComponent<TplFinderEngineInteface>();
    const TplFinderSessionOptions options{
        {"passport", "*"},
        {{"simulateROI", size % 2 ? "true" : "false"}, {"scaleROI", "1.2x1.5"}, {"enableForensics", "true"}}};
    const auto session = finder->SpawnSession(options, BuildTemplateIndex(*finder, {}));
    auto frame = SmallFrame();
    for (int run = 0; run < 2; ++run) {
      TplFinderResult result;
      result.frame_features->markup_quad = {{1, 1}, {14, 2}, {13, 10}, {2, 9}};
      result.frame_features->quad_candidates.emplace_back();
      try {
        session->ProcessStreamFrame(frame, result);
      } catch (const std::exception&) {
      }
      session->Reset();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
