#pragma once
// Helpers of the postprocessing-stage tests: the fixture bundle
// (tests/data/bundle as a folder or bundle.zip, or files a test writes into
// a temporary folder) with a component cache of its own and a loader that
// records what it reads, and small components registered under test keys:
//   "pp_test_counter" (Postprocessor), "pp_test_image_counter"
//   (ImagePostprocessor): {"output": name}: the output becomes the count of
//   runs that saw the same cache entry "<output>_cached" (1 on a fresh one),
//   written back to that entry; the image variant also records the number
//   of image fields in the attribute "images";
//   "pp_test_throw" (Postprocessor): throws std::runtime_error
//   "pp_test_throw failed";
//   "pp_test_last" (OcrFieldIntegrator): {"terminal_after": n}: the result
//   is the last field added, terminal from the n-th addition on (until
//   SetTerminal(false));
//   "pp_test_image" (ImageIntegrator): keeps the last pushed image, score the
//   field's confidence, accepted once an image came;
//   "pp_test_template" (TemplateImageIntegrator): reads its requirements
//   file; keeps the last image, accepted, attribute "pushes";
//   "pp_test_group" (FieldGroupProcessingWorkflow): {"produced": {source:
//   [derived, ...]}} as its produced-field map.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/ocr_records.h"
#include "common/testing/thrown.h"
#include "id/recognition_result.h"

namespace tolvex_internal::testing {

void RegisterStageTestComponents();

// A folder loader that records the paths it reads.
class RecordingLoader : public qz::arch::RootedFileLoader {
 public:
  using RootedFileLoader::RootedFileLoader;
  std::string GetTextFileContent(const std::string& path) const override;
  std::string GetBinaryFileContentAsString(const std::string& path) const override;
  bool WasRead(const std::string& suffix) const;

 private:
  mutable std::mutex mutex_;
  mutable std::set<std::string> read_;
};

struct Bundle {
  // tests/data/bundle.
  static Bundle Folder();
  // tests/data/bundle.zip, made from the same folder.
  static Bundle Zip();
  // A fresh temporary folder; Write puts files into it.
  static Bundle Temp();
  ~Bundle();

  // A path below the bundle's root; `lazy` defers component loading.
  qz::arch::FilePath Path(const std::string& path, bool lazy = false) const;
  void Write(const std::string& path, const std::string& text) const;

  std::shared_ptr<qz::arch::ComponentStorage> storage;
  std::shared_ptr<const qz::arch::AbstractFileLoader> loader;
  std::shared_ptr<const RecordingLoader> recorder;
  std::string prefix;
  std::string temp_dir;
};

// A field of the text with every cell at the confidence and a trail of one
// entry at that confidence.
qz::ocr::OcrField MakeField(const std::string& text, float confidence = 1.0f, bool terminal = false);
StringField MakeRecord(const std::string& name, const std::string& text, float confidence = 1.0f,
                       bool terminal = false);
std::string Text(const qz::ocr::OcrField& field);
// A container whose lead (VIS) overlay is a width x height grey image of
// that value.
std::shared_ptr<qz::utils::ImageOverlaysContainer> MakeImage(int width, int height, int value);

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

}  // namespace tolvex_internal::testing
