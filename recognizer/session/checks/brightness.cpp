#include <cstdint>

#include "piximg/record.h"
#include "recognizer/session/recognizer_session.h"

namespace tolvex_internal {

void AddBrightnessOffScaleTplAttribute(qz::tplfinder::TplFinderResult& result,
                                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                                       const std::map<std::string, MinSize>& nominal) {
  using qz::utils::OverlayType;
  if (result.variants.empty()) return;
  for (qz::tplfinder::Template& found : result.variants[0]) {
    MinSize size = found.type.size;
    if (size.width <= 0 || size.height <= 0) {
      const auto known = nominal.find(found.type.str);
      if (known != nominal.end()) size = known->second;
    }
    if (size.width <= 0 || size.height <= 0) {
      throw std::invalid_argument("AddBrightnessOffScaleTplAttribute: template " + found.type.str + " has no size");
    }
    const MinQuad2d& q = found.quad.quad;
    const MinQuad2f quad{{static_cast<float>(q.a.x), static_cast<float>(q.a.y)},
                         {static_cast<float>(q.b.x), static_cast<float>(q.b.y)},
                         {static_cast<float>(q.c.x), static_cast<float>(q.c.y)},
                         {static_cast<float>(q.d.x), static_cast<float>(q.d.y)}};
    std::shared_ptr<qz::utils::ImageOverlaysContainer> image = qz::utils::ImageOverlaysContainer::Create();
    image->SetSize(size.width, size.height);
    image->AddProjToQuadParent(container, size.width, size.height, quad);
    const PixImg& highlight = image->GetRef(OverlayType::HIGHLIGHT_DETECTOR);
    const PixImg& valid = image->GetRef(OverlayType::MASK);
    if (highlight.width != valid.width || highlight.height != valid.height || highlight.channels != 1 ||
        valid.channels != 1) {
      throw std::runtime_error("AddBrightnessOffScaleTplAttribute: highlight and validity masks differ in shape");
    }
    // Pixels, not sums of 255s in 32 bits: a template over 16.8 million
    // pixels would overflow those.
    std::uint64_t count = 0;
    for (std::int32_t y = 0; y < highlight.height; ++y) {
      const std::uint8_t* h = piximg::GetLine(highlight, y);
      const std::uint8_t* v = piximg::GetLine(valid, y);
      for (std::int32_t x = 0; x < highlight.width; ++x) count += (h[x] & v[x]) > 127 ? 1 : 0;
    }
    const double limit = static_cast<double>(highlight.height) * 0.75 * static_cast<double>(highlight.width);
    if (static_cast<double>(count) > limit) found.attributes["brt_off_scale"] = "true";
  }
}

}  // namespace tolvex_internal
