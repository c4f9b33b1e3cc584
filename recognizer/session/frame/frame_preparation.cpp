#include "recognizer/session/frame_preparation.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace tolvex_internal {

namespace {

constexpr char kPixelFormatOption[] = "rgbPixelFormat";

}  // namespace

void PrepareSnapshotRgbImage(const SessionOptions& options, std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays,
                             const PixImg& snapshot, const MinRect& roi, qz::utils::GuardedPixImgList& /*images*/) {
  // A view releases nothing, so the region needs no guard. The image core
  // lets a view reach into the row padding beyond the image's width; a region
  // of a caller's frame must lie within the frame itself.
  PixImg cropped_image{};
  const std::int64_t right = static_cast<std::int64_t>(roi.x) + roi.width;
  const std::int64_t bottom = static_cast<std::int64_t>(roi.y) + roi.height;
  const int code = (roi.x >= 0 && roi.y >= 0 && right <= snapshot.width && bottom <= snapshot.height)
                       ? piximg::GetRegion(cropped_image, snapshot, roi.x, roi.y, roi.width, roi.height)
                       : static_cast<int>(piximg::CONTRACT_VIOLATION);
  if (code < 0) {
    QzFailedCall(piximg::CallFamily::kPiximg,
                 "piximg::GetRegion( cropped_image, snapshot, roi.x, roi.y, roi.width, roi.height)",
                 __PRETTY_FUNCTION__, __LINE__, code);
  }

  const int channels = cropped_image.channels;
  std::string format = channels == 4 ? "BGRA" : "RGB";
  const auto option = options.find(kPixelFormatOption);
  if (option != options.end()) format = option->second;
  if (channels != 1 && channels != 3 && channels != 4) {
    throw std::runtime_error("PrepareSnapshotRgbImage: invalid number of channels (" + std::to_string(channels) +
                             ") in the recieved buffer");
  }

  if (format == "RGB") {
    if (channels == 1) {
      overlays->AddImageOverlay<std::uint8_t>(cropped_image, qz::utils::OverlayType::GRAYSCALE);
    } else if (channels == 3) {
      overlays->AddImageOverlay<std::uint8_t>(cropped_image, qz::utils::OverlayType::VIS);
    } else {
      // The colour layer holds three channels: whatever a fourth one carries
      // is dropped rather than read as colour downstream.
      const std::size_t same[3] = {0, 1, 2};
      overlays->AddImageOverlay<std::uint8_t>(cropped_image, qz::utils::OverlayType::VIS, same, same, 3);
    }
    return;
  }

  if (format.size() != static_cast<std::size_t>(channels)) {
    throw std::runtime_error("PrepareSnapshotRgbImage: invalid common.rgbPixelFormat channels count for recieved buffer");
  }
  std::size_t source[3];
  const char letters[3] = {'R', 'G', 'B'};
  for (int k = 0; k < 3; ++k) {
    const std::size_t position = format.find(letters[k]);
    if (position == std::string::npos) {
      throw std::runtime_error(std::string("PrepareSnapshotRgbImage: unable to find ") + letters[k] +
                               " channel in common.rgbPixelFormat");
    }
    source[k] = position;
  }
  const std::size_t destination[3] = {0, 1, 2};
  overlays->AddImageOverlay<std::uint8_t>(cropped_image, qz::utils::OverlayType::VIS, destination, source, 3);
}

void AddDetectorLayers(qz::utils::ImageOverlaysContainer& overlays, const std::shared_ptr<EngineResources>& resources,
                       const std::vector<MinQuad2d>& template_quads) {
  using qz::utils::OverlayType;
  if (!resources->highlight_detector.GetPath().GetPath().empty()) {
    overlays.AddHorizontal(
        [resources](const PixImg& src, PixImg& dst) {
          const auto detector = resources->highlight_detector.Get();
          PIXIMG_CALL(detector->PrepareImagePrototype(dst, src, AO_PREALLOCATED));
          PIXIMG_CALL(detector->ProcessImage(dst, src));
        },
        OverlayType::VIS, OverlayType::HIGHLIGHT_DETECTOR, false);
  }
  if (!resources->fingers_detector.GetPath().GetPath().empty()) {
    overlays.AddHorizontal(
        [resources, template_quads](const PixImg& src, PixImg& dst) {
          const auto detector = resources->fingers_detector.Get();
          PIXIMG_CALL(detector->PrepareImagePrototype(dst, src, AO_PREALLOCATED));
          PIXIMG_CALL(detector->ProcessImageZones(dst, src, template_quads));
        },
        OverlayType::VIS, OverlayType::FINGERS_DETECTOR, false);
  }
}

std::string DetermineDocumentGroup(const qz::tplfinder::TplFinderResult& result, const EngineResources& resources,
                                   std::vector<std::string>& document_types) {
  const DocumentCollection& collection = *resources.documents;
  std::set<std::string> groups;
  for (const std::string& type : document_types) groups.insert(collection.ResolveDocumentName(type));

  const qz::tplfinder::TplFinderResultVariant& located = result.variants.at(0);
  std::string chosen;
  for (const std::string& group : groups) {
    const Document& document = *collection.GetDocumentGroup(group);
    bool holds_all = true;
    bool has_key = false;
    for (const qz::tplfinder::Template& found : located) {
      if (!document.HasTemplate(found.type.str)) {
        holds_all = false;
        break;
      }
      has_key = has_key || document.IsKeyTemplate(found.type.str);
    }
    if (!holds_all) continue;
    chosen = group;
    if (has_key) break;
  }

  if (chosen.empty()) {
    std::string message =
        "TolvexRecognizerConcreteSession::ProcessSnapshot: unable to determine document group based on tplfinder "
        "result for set of templates: [ ";
    for (const qz::tplfinder::Template& found : located) message += found.type.str + " ";
    throw std::runtime_error(message + "]");
  }
  if (resources.keep_first_doc_type) document_types = {chosen};
  return chosen;
}

}  // namespace tolvex_internal
