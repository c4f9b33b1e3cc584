#pragma once
// Helpers of the template-finder tests: finders from JSON text through the
// engine's registry, the test bundle (folder and ZIP) with a component cache,
// PNG frames, templates in few words, a scripted finder whose answers and
// calls the tests choose and read, and a text-orientation estimator that
// answers a fixed angle.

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
#include "text/txtdet/text_orientation_estimator.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder::testing {

using Frame = std::shared_ptr<qz::utils::ImageOverlaysContainer>;
using Options = std::map<std::string, std::string>;

// Registers the engine's components and the test finders (once).
void RegisterAll();

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A parsed JSON text that keeps its document alive with its root.
struct Json {
  explicit Json(const std::string& text) : document(text, "config"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

// A finder from a whole configuration node, with a base path that names
// nothing.
std::unique_ptr<TplFinderEngineInteface> MakeFinder(const std::string& config);
// The same for {"mclass": "TplFinderEngineInteface", "type": type,
// "settings": settings}.
std::unique_ptr<TplFinderEngineInteface> MakeFinder(const std::string& type, const std::string& settings);
// The configuration text of such a node.
std::string FinderConfig(const std::string& type, const std::string& settings);

// A session of the finder over its own index of no templates, or of the
// given names, enabled in that order.
std::unique_ptr<TplFinderSession> Spawn(const TplFinderEngineInteface& finder, const Options& options = {},
                                        const std::vector<std::string>& templates = {});

// The test bundle: tests/data as the root of a folder loader or of the
// loader of tests/data/bundle.zip, with a component cache of its own.
struct Bundle {
  static Bundle Folder(bool lazy = false);
  static Bundle Zip(bool lazy = false);
  qz::arch::FilePath Path(const std::string& path) const;

  std::shared_ptr<qz::arch::ComponentStorage> storage;
  std::shared_ptr<const qz::arch::AbstractFileLoader> loader;
  bool lazy = false;
};

// A template description record named name with no files behind it.
std::shared_ptr<const TemplateConfiguration> Description(const std::string& name);
TemplateConfigurations Descriptions(const std::vector<std::string>& names);

// A frame whose working image is the PNG tests/data/frames/<name>, or a
// blank one of the size (three channels).
Frame LoadFrame(const std::string& name);
Frame BlankFrame(int width, int height, int channels = 3);

Template MakeTemplate(const std::string& name, double quad_score = 1.0, double type_score = 1.0);
// The names of the variant's templates joined by ",".
std::string Names(const TplFinderResultVariant& variant);
// "a,b|c" for the whole result.
std::string Names(const TplFinderResult& result);
// "(x, y) (x, y) (x, y) (x, y)" with %g numbers.
std::string Corners(const MinQuad2d& quad);

// ---- the scripted finder, key "test_scripted" -------------------------------
// Settings: "name" (its label in the log), "answers": one entry per call of
// ProcessStreamFrame (the last entry repeats): a list of variants, each a
// list of templates {"type", "quad_score" (1), "type_score" (1)}, appended
// to the result; "replace": true empties the result's variants first;
// "mark_features": true adds a keypoint to the frame features;
// "fail_on_call": n throws std::runtime_error "scripted failure" on call n.
// It logs "<name>:index:<templates>", "<name>:spawn:<templates>",
// "<name>:frame:<variants seen>" and "<name>:reset".
std::vector<std::string>& Log();

// ---- the stand-in estimator -------------------------------------------------
class FixedAngleEstimator : public qz::txtdet::TextOrientationEstimator {
 public:
  explicit FixedAngleEstimator(std::int32_t angle);
  ~FixedAngleEstimator() override;
  void EstimateTextOrientation(std::int32_t& angle, const PixImg& image, double* confidence) const override;

  // Owned copies of the images it was asked about, in order.
  mutable std::vector<PixImg> seen;

 private:
  std::int32_t angle_;
};

// The orientation finder with stand-in estimators, key "test_orientation":
// "text_orientation_estimator" names a file "angle_<n>.json" (it is never
// read) and the estimator answers n. The resolved paths are recorded.
std::vector<std::string>& EstimatorPaths();
std::shared_ptr<FixedAngleEstimator> LastEstimator();

}  // namespace qz::tplfinder::testing
