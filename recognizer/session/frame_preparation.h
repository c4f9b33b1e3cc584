#pragma once
// The first steps of a frame in the recognizer session: the frame's colour
// layer, the detector layers computed from it on demand, and the document
// group that the templates located in the frame belong to.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/guarded_piximg_list.h"
#include "common/image_overlays_container.h"
#include "piximg/pix_img.h"
#include "recognizer/session/engine_resources.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// The session's options: option name -> value.
using SessionOptions = std::map<std::string, std::string>;

// Adds the region roi of the snapshot to the overlays as the colour layer in
// red, green, blue order (a one-channel snapshot as the grey layer). The
// channel order is the option "rgbPixelFormat" ("BGRA" by default for four
// channels, "RGB" otherwise): "RGB" stores the region as it is (a fourth
// channel is dropped), any other format names each channel by a letter and
// must be as long as the snapshot has channels. `images` is not used.
// std::runtime_error, nothing added, for: a region outside the snapshot (the
// guarded GetRegion text); "PrepareSnapshotRgbImage: invalid number of
// channels (<n>) in the recieved buffer" (not 1, 3 or 4); "PrepareSnapshotRgbImage:
// invalid common.rgbPixelFormat channels count for recieved buffer";
// "PrepareSnapshotRgbImage: unable to find <R|G|B> channel in
// common.rgbPixelFormat".
void PrepareSnapshotRgbImage(const SessionOptions& options, std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays,
                             const PixImg& snapshot, const MinRect& roi, qz::utils::GuardedPixImgList& images);

// Registers the highlight layer (from the colour layer, over the whole image)
// when the resources name a highlight detector, and the fingers layer (within
// the located templates' quadrangles) when they name a fingers detector. The
// detectors load on the first request of their layer; a negative code of a
// detector is the guarded-call error.
void AddDetectorLayers(qz::utils::ImageOverlaysContainer& overlays, const std::shared_ptr<EngineResources>& resources,
                       const std::vector<MinQuad2d>& template_quads);

// The document group of the templates of result's first variant (result has
// at least one variant): the first group, in name order, among those the
// session's document types resolve to, that holds every located template
// with at least one of them a key template; failing that the last such group
// that holds them all (with no located template: the last group). With
// keep_first_doc_type the session's document types become that one group.
// std::runtime_error "TolvexRecognizerConcreteSession::ProcessSnapshot:
// unable to determine document group based on tplfinder result for set of
// templates: [ <name> ... ]" when no group holds them, and the collection's
// std::invalid_argument for an unknown document type; document_types is then
// unchanged.
std::string DetermineDocumentGroup(const qz::tplfinder::TplFinderResult& result, const EngineResources& resources,
                                   std::vector<std::string>& document_types);

}  // namespace tolvex_internal
