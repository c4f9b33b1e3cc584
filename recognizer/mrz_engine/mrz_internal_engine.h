#pragma once
// The segmenting MRZ engine: reads the machine-readable zone of one zone
// image. It prepares a grey image of the MRZ at the 200-pixel standard
// height (or, with an MRZ search, the rectified quadrangle a template finder
// located), cuts it into lines and character cells with its segmentator,
// accepts or rejects the cut by a fixed series of checks (a second, turned
// pass when an orientation OCR engine is configured and rotation is allowed),
// and recognises every cell of the accepted cut with its OCR engine.
//
// ProcessImage returns one physical field per MRZ line ("mrz2_line1",
// "mrz2_line2" or "mrz3_line1" .. "mrz3_line3", kind 0, quadrangles in zone
// pixels, the line image as field image), or one status field "mrz_status"
// (kind 3) whose attributes say why the MRZ was rejected: "reason" (the
// reasons of the rejected passes, each followed by "; "), "countRejection"
// and "mrz_rotate_number"; or, when the MRZ search found nothing, "reason"
// "MRZ lines were rejected: <candidates>" (no field without candidates).
//
// The engine is built once per settings file (the bundle's component cache
// shares it) and is immutable: both operations are const and reentrant.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "fpw/physical_field.h"
#include "mrz/mrz_internal_engine_data.h"
#include "mrz/mrz_segmentator.h"
#include "tplfinder/tplfinder_engine.h"

namespace tolvex_internal {

class MrzInternalEngine {
 public:
  // Loads the settings file at path (MrzInternalEngineData) and builds the
  // segmentator from it; their errors propagate.
  explicit MrzInternalEngine(const qz::arch::FilePath& path);

  // Makes `preprocessed` a child of `zone` showing the MRZ: the quadrangle
  // that search_session located (found true, quad in zone pixels), or the
  // zone resized to height 200. candidates takes a finder rejection's
  // "text_lines_candidates_count". Errors (std::runtime_error):
  // "MrzInternalEngine::PreprocessImage: bad input",
  // "MrzInternalEngine::PreprocessImage: incorrect number of channels" (other
  // than 1, 3 or 4), "perform_mrz_search is true, but ffe or session is nullptr".
  void PreprocessImage(std::shared_ptr<qz::utils::ImageOverlaysContainer>& preprocessed,
                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& zone, bool perform_mrz_search,
                       const std::shared_ptr<qz::tplfinder::TplFinderSession>& search_session, bool& found,
                       MinQuad2d& quad, int& candidates) const;

  // The fields of the zone's MRZ (see above). Throws
  // "MrzInternalEngine::ProcessSnapshot failed: snapshot image is not
  // initialized" for a zone without an image, the errors of PreprocessImage
  // and the guarded-call errors of the image core and the segmentator.
  qz::fpw::PhysicalFieldMap ProcessImage(std::shared_ptr<qz::utils::ImageOverlaysContainer>& zone,
                                         std::shared_ptr<qz::utils::ImageOverlaysContainer>& preprocessed,
                                         bool& found, MinQuad2d& quad, const std::set<std::string>& allowed_doctypes,
                                         const std::string& name, bool perform_rotation, bool perform_mrz_search,
                                         const std::shared_ptr<qz::tplfinder::TplFinderSession>& search_session,
                                         bool only_mrz_detection, bool enable_multithreading) const;

  const MrzInternalEngineData& GetData() const { return *data_; }

  // Whether the container's lead image is a valid allocated image. A zone
  // band or a projection is computed from its parent on first request, so
  // this computes the lead image when it can be computed; no lead type, a
  // lead slot that cannot be computed, or an invalid image give false.
  static bool HasValidLeadImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& container);

 private:
  std::unique_ptr<MrzInternalEngineData> data_;
  std::unique_ptr<MrzSegmentator> segmentator_;
};

}  // namespace tolvex_internal
