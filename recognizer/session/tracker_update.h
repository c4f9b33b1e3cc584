#pragma once
// What the recognizer session does with the templates located in a frame
// before it processes their zones: hand them to the document tracker and take
// back the documents it follows, and note on every template whether it lies
// wholly inside the frame ("fully_presented") and by how many quarter turns
// counter-clockwise it lies ("n90CCWrotations").
//
// Each operation first fetches the frame image, the overlays' lead layer
// (std::invalid_argument "Cannot GetPtr to overlay image" when it cannot be
// produced).

#include <memory>

#include "common/image_overlays_container.h"
#include "matcher/doctracker/doc_tracker.h"
#include "recognizer/session/engine_resources.h"
#include "recognizer/session/frame_preparation.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// Only with a tracker session and the option "enableForensics" exactly
// "true": pushes the frame (with a one-keypoint list and a 1 x 1 descriptor
// image when the frame features hold no keypoints), makes the tracker forget
// the other side of every located two-sided template (":front" <-> ":back"),
// hands it the located templates it may follow (the resources'
// doctracker_enabled_templates), runs it and adds what it follows into this
// frame to the first variant. A negative code of a checked call is
// std::runtime_error "Call of [<call>] from [<function>:<line>] failed with
// error <name>"; what the tracker was given so far stays given.
void UpdateTracker(const SessionOptions& options, qz::doctracker::DocTrackerSession* doctracker_session_,
                   const EngineResources& resources, qz::tplfinder::TplFinderResult& finder_result,
                   std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays);

// Adds every followed document to the first variant (made when there is
// none) as a located template named "<name>_tracked". 0.
int AddTemplateToFirstVariant(qz::tplfinder::TplFinderResult& finder_result,
                              qz::doctracker::DocTrackerResult& tracker_result);

// "fully_presented" = "true" when every corner lies within [0, width] x
// [0, height] of the frame (borders inside), else "false"; every template of
// every variant.
void AnnotateFullyPresented(qz::tplfinder::TplFinderResult& finder_result,
                            std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays);

// "n90CCWrotations" = the number (0 to 3) of the edge whose vertical middle
// lies highest in the frame, edge k running from corner k to corner k + 1;
// among equals the lower number. Every template of every variant.
void AnnotateRotations(qz::tplfinder::TplFinderResult& finder_result,
                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays);

}  // namespace tolvex_internal
