#pragma once
// "dummy": a finder that does not look at the image. It produces or edits
// templates from its configuration: a fixed name, a fixed quadrangle given as
// fractions of the frame, the first quadrangle candidate of the frame
// features ("doc_quad": "from_features"), or a quadrangle simulated from the
// frame's markup quadrangle (session options "simulateROI" "true" and
// "scaleROI" "<sx>x<sy>"). When the result already holds templates it only
// edits them: renames them, gives them a size or a quadrangle, or sets their
// confirmed flag.
//
// Settings: "set_type" bool (required), "set_type_size" bool (true),
// "determine_orientation" bool (false), "set_quad" bool (required),
// "doc_type" string (when set_type), "doc_quad" [[x, y] x 4] or
// "from_features" (when set_quad), "populate_only" bool (false),
// "set_confirmed" bool (false), "confirmed" bool (true), "normalize_doc_quad"
// bool (false), "height" and "width" int (0).

#include <cstdint>
#include <memory>
#include <string>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

// The configuration the engine and its sessions share.
struct DummyTplFinderSettings {
  bool set_type = false;
  bool set_type_size = true;
  bool set_quad = false;
  bool quad_from_features = false;
  bool set_confirmed = false;
  bool populate_only = false;
  bool confirmed = true;
  bool normalize_doc_quad = false;
  bool determine_orientation = false;
  std::string doc_type;
  MinQuad2d doc_quad{};
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class DummyTplFinderEngine : public TplFinderEngineInteface {
 public:
  DummyTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "dummy"; }
  // The session reads "simulateROI" and "scaleROI". With simulation on, a
  // "scaleROI" whose factors are not finite, positive and at most 100 is
  // std::invalid_argument naming "scaleROI".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  DummyTplFinderSettings settings_;
};

class DummyTplFinderEngineSession : public TplFinderSession {
 public:
  DummyTplFinderEngineSession(const DummyTplFinderSettings& settings, bool simulate_roi, float scale_x, float scale_y);

  // Simulation without a markup quadrangle: std::invalid_argument "There is
  // not markup document quad when simulate_roi is on.", the result unchanged.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  // The orientation switch, once off, stays off.
  void Reset() override {}

 private:
  DummyTplFinderSettings settings_;
  bool simulate_roi_ = false;
  float scale_roi_x_ = 1.0f;
  float scale_roi_y_ = 1.0f;
};

}  // namespace qz::tplfinder
