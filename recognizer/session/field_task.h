#pragma once
// What the recognizer session uses while it processes the zones and fields
// of the located templates: the task that recognises one physical field, the
// fitting of a field's enlarged quadrangle into the image, and the
// process-wide generator of the markup mode's corner offsets.

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "common/image_overlays_container.h"
#include "common/plane_transform.h"
#include "fpw/document_field.h"
#include "fpw/field_processing_workflow.h"
#include "fpw/physical_field.h"
#include "recognizer/session/frame_preparation.h"

namespace tolvex_internal {

// Runs the field's workflow on the layer its configuration names
// ("lead_spectrum_type"; "vis" means the overlays' lead layer). A layer the
// overlays cannot provide leaves the field as it was. Afterwards a field of
// any kind but a value field (kind 3) must hold an image: std::runtime_error
// "PhysicalField <name> does not contain valid image after processing". The
// workflow's and the overlays' errors pass through. Tasks of different fields
// may run at once; each writes only its own field.
class FieldProcessingTask {
 public:
  FieldProcessingTask(const std::unique_ptr<qz::fpw::DocumentField>& field_config, qz::fpw::PhysicalField& field,
                      std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays,
                      qz::fpw::FieldProcessingWorkflowSession& session, const std::string& name)
      : field_config_(field_config), field_(field), overlays_(overlays), session_(session), name_(name) {}

  void operator()() const;

 private:
  const std::unique_ptr<qz::fpw::DocumentField>& field_config_;
  qz::fpw::PhysicalField& field_;
  std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays_;
  qz::fpw::FieldProcessingWorkflowSession& session_;
  const std::string& name_;
};

// The largest factor (within half a pixel of the edge) by which the top edge
// of base may be moved outwards along its side edges before the edge, mapped
// through transform, leaves the width x height image: a bisection over
// [0, factor]. The enlarged quadrangle's top corners are left at the last
// factor tried, which is also stored in factor and returned; its bottom
// corners stay. A factor not above half a pixel (or not a finite number) is
// returned unchanged.
double FitTopExtension(const MinQuad& base, MinQuad& enlarged, double& factor, int width, int height,
                       const qz::geo::PlaneTransformF& transform);
// The same for the bottom edge, moved along the side edges downwards.
double FitBottomExtension(const MinQuad& base, MinQuad& enlarged, double& factor, int width, int height,
                          const qz::geo::PlaneTransformF& transform);

// The markup mode's random corner offsets: integer-length steps drawn
// uniformly between the minimum and the maximum distance.
class StaggeringGenerator {
 public:
  // The largest distance whose square the draw handles.
  static constexpr std::int32_t kMaxDistance = 46340;

  // std::invalid_argument "StaggeringGenerator: distances must satisfy 0 <=
  // minimum <= maximum <= 46340" for any other pair; nothing changes then.
  void SetDistances(std::int32_t min_distance, std::int32_t max_distance);
  // Reseeds the engine with value modulo 2147483647, 0 taken as 1.
  void Seed(std::uint64_t value);
  // (dx, dy): dx an integer in [-f, f], dy = +-sqrt(f^2 - dx^2), f the
  // rounded root of a square drawn between min^2 and max^2.
  std::pair<double, double> NextStaggeringOffset();

 private:
  std::int64_t Draw() { return distribution_(engine_); }

  std::mutex mutex_;
  std::int32_t min_distance_ = 0;
  std::int32_t max_distance_ = 0;
  std::minstd_rand0 engine_{1};
  std::uniform_int_distribution<std::int32_t> distribution_{0, 2147483647};
};

// The one generator of the process.
StaggeringGenerator& GetStaggeringGenerator();

// The distances named by the options "staggeringDistMin" and
// "staggeringDistMax" (decimal integers, absent = 0), refused as
// SetDistances refuses them; a value that is not a decimal integer is
// std::invalid_argument "StaggeringGenerator: <option> must be a decimal
// integer".
std::pair<std::int32_t, std::int32_t> ReadStaggeringDistances(const SessionOptions& options);

}  // namespace tolvex_internal
