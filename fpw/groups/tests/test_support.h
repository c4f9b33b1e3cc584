#pragma once
// Helpers of the field-group tests: the test bundle (tests/data with a
// component cache), templates built from JSON texts, fields and frames of
// plain images, the per-frame run of a template's groups, and stand-ins
// registered under test keys:
//   group processor "groups_test_log": settings "tag" (string), "fail"
//     (bool): its session appends "<tag>:<field count>" to Log() and then
//     throws std::runtime_error "<tag> failed" when "fail" is true;
//   deshearer engine "groups_test_shear": the shear of an image is its
//     sample (0, 0) / 100; it straightens to 255 - every sample; the
//     multithreading flag of its latest estimate is LastShearMultithreading();
//   checkbox recognizer "groups_test_checkbox": sample (0, 0) 0 is TICKED,
//     255 EMPTY, 128 DOUBT, anything else the error code -1.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/testing/thrown.h"
#include "fpw/groups/process_field_groups.h"
#include "fpw/physical_field.h"
#include "piximg/pix_img.h"
#include "recognizer/documents/objects/document_template.h"

namespace tolvex_internal::testing {

// Registers the engine's components and the stand-ins (once).
void RegisterAll();
std::vector<std::string>& Log();
bool& LastShearMultithreading();

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

struct Json {
  explicit Json(const std::string& text) : document(text, "config"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

// The folder tests/data of this module in a bundle rooted at the source
// tree (":/nn/testdata/..." names the networks), with a component cache.
qz::arch::FilePath Bundle();

// A group processor from an inline configuration {"mclass":
// "FieldGroupProcessingWorkflow", "type": type, "settings": settings}.
std::unique_ptr<FieldGroupProcessingWorkflow> MakeProcessor(const std::string& type, const std::string& settings);

// Template "page" of document "doc" from the members of its node (without
// the braces), "config" and "zones" given: e.g. R"("fields": {...},
// "field_group_preprocessors": {...})".
std::unique_ptr<DocumentTemplate> MakeTemplate(const std::string& members);

// A template field node with the dummy workflow and these extra members.
std::string TemplateField(const std::string& extra = "");
// A group node running this inline processor on the lead spectrum.
std::string Group(const std::string& type, const std::string& settings, const std::string& spectrum = "vis");

// A width x height image of `channels` channels, every sample `value`.
void FillImage(PixImg& image, int width, int height, int channels, std::uint8_t value);
// A text field of template "page" whose working overlay is a copy of image.
qz::fpw::PhysicalField MakeField(const PixImg& image, const qz::fpw::FieldQuad& quad = {});
qz::fpw::PhysicalField MakeField(int width, int height, int channels, std::uint8_t value);
// Sample (x, y, channel 0) of a field's lead overlay.
int LeadSample(qz::fpw::PhysicalField& field, int x, int y);

// A frame whose lead (VIS or GRAYSCALE) overlay is a copy of image.
std::shared_ptr<qz::utils::ImageOverlaysContainer> MakeFrame(const PixImg& image);

// One frame: the groups of tpl over fields (the template's map), with
// settings holding these options.
struct Run {
  explicit Run(const std::map<std::string, std::string>& options = {});
  void operator()(const std::unique_ptr<DocumentTemplate>& tpl, qz::fpw::PhysicalFieldMap& fields,
                  const PixImg& frame_image);
  std::shared_ptr<qz::css::CommonSessionSettings> settings;
  FieldGroupSessions sessions;
};

}  // namespace tolvex_internal::testing
