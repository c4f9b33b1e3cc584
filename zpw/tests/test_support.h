#pragma once
// Helpers of the zone tests: JSON texts, the test bundle (tests/data with a
// component cache), PNG frames, zones and their geometry, and a stand-in zone
// workflow whose answers the tests choose and whose band images they read.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/testing/thrown.h"
#include "zpw/document_zone_configuration.h"
#include "zpw/roi_extractor_info.h"
#include "zpw/zone_processing_workflow.h"

namespace qz::zpw::testing {

using Options = std::map<std::string, std::string>;

// Registers the engine's components and the stand-in workflows (once).
void RegisterAll();

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

struct Json {
  explicit Json(const std::string& text) : document(text, "config"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

extern const std::string kDataDir;

// tests/data as the root of a folder loader with a component cache.
struct Bundle {
  Bundle();
  qz::arch::FilePath Path(const std::string& path) const;
  std::shared_ptr<qz::arch::ComponentStorage> storage;
  std::shared_ptr<const qz::arch::AbstractFileLoader> loader;
};

// An owned copy of a PNG of tests/data.
PixImg LoadPng(const std::string& name);
// A frame container over a PNG of tests/data, or over an image.
FrameContainer LoadFrame(const std::string& name);
FrameContainer MakeFrame(const PixImg& image);

// The stand-in zone workflow "test_fields" as an inline configuration.
// Settings: "fields": [{"name", "type" (0), "quad": [[x, y] x 4]}], returned
// on every band (a name already in the map is left alone); "supported"
// (the returned names when absent); "reject": true appends an entry of
// cumulative confidence 0; "confirm": false clears the template's confirmed
// flag; "throw": a message to throw with.
std::string FieldsWorkflow(const std::string& settings);

// A zone of template "tpl" named "tpl:zone", built with the bundle's path.
std::unique_ptr<DocumentZoneConfiguration> MakeZone(const std::string& json, const Bundle& bundle = Bundle());

// Geometry over a template of the given size with the transform (identity
// when null) and the zone's band sizes computed.
RoiExtractorInfo MakeRoi(const std::unique_ptr<DocumentZoneConfiguration>& zone, MinSize template_size,
                         const qz::geo::ProjectiveTransformF* transform = nullptr);

// What the stand-in sessions saw: a copy of each band's lead image, and the
// names in the field map on entry, in call order.
struct Seen {
  std::vector<PixImg> images;
  std::vector<std::string> entry_names;
  void Clear();
  ~Seen() { Clear(); }
};
Seen& SeenByStandIns();

// Runs the zone's workflow on the frame and returns the merged fields.
qz::fpw::PhysicalFieldMap RunZone(const std::unique_ptr<DocumentZoneConfiguration>& zone, FrameContainer& frame,
                                  const RoiExtractorInfo& roi, const Options& options = {},
                                  qz::tplfinder::Template* tpl = nullptr);

// "(x, y) (x, y) (x, y) (x, y)".
std::string Corners(const qz::fpw::FieldQuad& quad);

// Whether two byte images have one format and equal pixels.
bool SamePixels(const PixImg& a, const PixImg& b);

}  // namespace qz::zpw::testing
