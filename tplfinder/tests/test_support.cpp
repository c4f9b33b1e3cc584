#include "tplfinder/tests/test_support.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "arch/zip_file_loader.h"
#include "common/image_utils.h"
#include "id/engine_components.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "tplfinder/simple/orientation_tplfinder.h"
#include "tplfinder/template_configuration.h"

namespace qz::tplfinder::testing {

namespace {

const std::string kDataDir = std::string(QZ_MODULE_DIR) + "/tests/data";

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

class ScriptedIndex : public TemplateIndex {
 public:
  std::vector<std::string> names;
};

struct ScriptedSettings {
  std::string name;
  std::vector<std::vector<TplFinderResultVariant>> answers;
  bool replace = false;
  bool mark_features = false;
  int fail_on_call = 0;
};

class ScriptedSession : public TplFinderSession {
 public:
  explicit ScriptedSession(std::shared_ptr<const ScriptedSettings> settings) : settings_(std::move(settings)) {}

  void ProcessStreamFrame(Frame&, TplFinderResult& result) override {
    ++calls_;
    Log().push_back(settings_->name + ":frame:" + std::to_string(result.variants.size()));
    if (calls_ == settings_->fail_on_call) throw std::runtime_error("scripted failure");
    if (settings_->replace) result.variants.clear();
    if (settings_->mark_features) result.frame_features->keypoints.emplace_back();
    if (settings_->answers.empty()) return;
    const std::size_t at = std::min<std::size_t>(calls_ - 1, settings_->answers.size() - 1);
    for (const TplFinderResultVariant& variant : settings_->answers[at]) result.variants.push_back(variant);
  }
  void Reset() override { Log().push_back(settings_->name + ":reset"); }

 private:
  std::shared_ptr<const ScriptedSettings> settings_;
  int calls_ = 0;
};

class ScriptedFinder : public TplFinderEngineInteface {
 public:
  ScriptedFinder(const qz::yajl::Node& node, const qz::arch::FilePath&) {
    auto settings = std::make_shared<ScriptedSettings>();
    settings->name = node.MaybeChild("name").AsString("scripted");
    settings->replace = node.MaybeChild("replace").AsBool(false);
    settings->mark_features = node.MaybeChild("mark_features").AsBool(false);
    settings->fail_on_call = node.MaybeChild("fail_on_call").AsInt(0);
    const qz::yajl::Node answers = node.MaybeChild("answers");
    for (std::size_t i = 0; answers.Exists() && i < answers.Length(); ++i) {
      std::vector<TplFinderResultVariant> variants;
      for (std::size_t v = 0; v < answers.At(i).Length(); ++v) {
        const qz::yajl::Node list = answers.At(i).At(v);
        TplFinderResultVariant variant;
        for (std::size_t t = 0; t < list.Length(); ++t) {
          const qz::yajl::Node found = list.At(t);
          variant.push_back(MakeTemplate(found.Child("type").AsString(), found.MaybeChild("quad_score").AsDouble(1.0),
                                         found.MaybeChild("type_score").AsDouble(1.0)));
        }
        variants.push_back(variant);
      }
      settings->answers.push_back(variants);
    }
    settings_ = std::move(settings);
  }
  std::string GetName() const override { return "test_scripted"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override {
    const auto* scripted = dynamic_cast<const ScriptedIndex*>(index.get());
    Log().push_back(settings_->name + ":spawn:" + Join(options.templates) +
                    (scripted ? "/index:" + Join(scripted->names) : "/no index"));
    return std::make_unique<ScriptedSession>(settings_);
  }
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override {
    auto index = std::make_unique<ScriptedIndex>();
    for (const auto& description : templates) index->names.push_back(description->GetName());
    Log().push_back(settings_->name + ":index:" + Join(index->names));
    return index;
  }
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override {
    return std::make_unique<ScriptedFinder>(settings, base);
  }

 private:
  std::shared_ptr<const ScriptedSettings> settings_;
};

std::shared_ptr<FixedAngleEstimator>& LastEstimatorCell() {
  static std::shared_ptr<FixedAngleEstimator> last;
  return last;
}

// The angle n of a path ending in "angle_<n>.json".
std::int32_t AngleOfPath(const std::string& path) {
  const std::size_t at = path.rfind("angle_");
  if (at == std::string::npos) throw std::runtime_error("no estimator at " + path);
  return std::stoi(path.substr(at + 6));
}

class StandInOrientationFinder : public OrientationTplFinderEngine {
 public:
  StandInOrientationFinder(const qz::yajl::Node& settings, const qz::arch::FilePath& base)
      : OrientationTplFinderEngine(settings, base, [](const qz::arch::FilePath& path) {
          EstimatorPaths().push_back(path.GetPath());
          LastEstimatorCell() = std::make_shared<FixedAngleEstimator>(AngleOfPath(path.GetPath()));
          return LastEstimatorCell();
        }) {}
};

}  // namespace

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<TplFinderEngineInteface, ScriptedFinder>("test_scripted");
    qz::arch::RegisterImpl<TplFinderEngineInteface, StandInOrientationFinder>("test_orientation");
  });
}

std::string FinderConfig(const std::string& type, const std::string& settings) {
  return "{\"mclass\": \"TplFinderEngineInteface\", \"type\": \"" + type + "\", \"settings\": " + settings + "}";
}

std::unique_ptr<TplFinderEngineInteface> MakeFinder(const std::string& config) {
  RegisterAll();
  const Json json(config);
  return qz::arch::CreateFromConfig<TplFinderEngineInteface>(json.root, qz::arch::FilePath());
}

std::unique_ptr<TplFinderEngineInteface> MakeFinder(const std::string& type, const std::string& settings) {
  return MakeFinder(FinderConfig(type, settings));
}

std::unique_ptr<TplFinderSession> Spawn(const TplFinderEngineInteface& finder, const Options& options,
                                        const std::vector<std::string>& templates) {
  TplFinderSessionOptions session_options{templates, options};
  return finder.SpawnSession(session_options, BuildTemplateIndex(finder, Descriptions(templates)));
}

Bundle Bundle::Folder(bool lazy) {
  Bundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  bundle.loader = std::make_shared<const qz::arch::RootedFileLoader>(kDataDir);
  bundle.lazy = lazy;
  return bundle;
}

Bundle Bundle::Zip(bool lazy) {
  Bundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath archive(std::make_shared<const qz::arch::FileLoader>(), kDataDir + "/bundle.zip", {}, true,
                                   true);
  bundle.loader = std::make_shared<const qz::arch::ZipFileLoader>(archive, "");
  bundle.lazy = lazy;
  return bundle;
}

qz::arch::FilePath Bundle::Path(const std::string& path) const {
  return qz::arch::FilePath(loader, path, storage, lazy, true);
}

std::shared_ptr<const TemplateConfiguration> Description(const std::string& name) {
  const Json json("{\"name\": \"" + name + "\", \"size_mm\": [1, 1], \"size_px\": [1, 1]}");
  return std::make_shared<const TemplateConfiguration>(json.root, qz::arch::FilePath(), qz::arch::FilePath());
}

TemplateConfigurations Descriptions(const std::vector<std::string>& names) {
  TemplateConfigurations descriptions;
  for (const std::string& name : names) descriptions.push_back(Description(name));
  return descriptions;
}

Frame LoadFrame(const std::string& name) {
  PixImg image{};
  const std::string path = kDataDir + "/frames/" + name;
  if (qz::utils::LoadImage(image, path.c_str()) < 0) throw std::runtime_error("cannot read " + path);
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  const int added = image.channels == 1 ? frame->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::GRAYSCALE)
                                        : frame->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::VIS);
  piximg::FreeImage(image);
  if (added < 0) throw std::runtime_error("cannot make a frame of " + path);
  return frame;
}

Frame BlankFrame(int width, int height, int channels) {
  piximg::ImageGuard image;
  if (piximg::SetupPrototype(image.get(), width, height, channels, TYP_UINT8) < 0 ||
      piximg::ZeroFill<std::uint8_t>(image.get()) < 0) {
    throw std::runtime_error("cannot make a blank frame");
  }
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  const auto type = channels == 1 ? qz::utils::OverlayType::GRAYSCALE : qz::utils::OverlayType::VIS;
  if (frame->AddImageOverlay<std::uint8_t>(image.get(), type) < 0) throw std::runtime_error("cannot make a frame");
  return frame;
}

Template MakeTemplate(const std::string& name, double quad_score, double type_score) {
  Template found;
  found.type.str = name;
  found.quad.score = quad_score;
  found.type.score = type_score;
  return found;
}

std::string Names(const TplFinderResultVariant& variant) {
  std::vector<std::string> names;
  for (const Template& found : variant) names.push_back(found.type.str);
  return Join(names);
}

std::string Names(const TplFinderResult& result) {
  std::string joined;
  for (std::size_t i = 0; i < result.variants.size(); ++i) joined += (i ? "|" : "") + Names(result.variants[i]);
  return joined;
}

std::string Corners(const MinQuad2d& q) {
  char text[160];
  std::snprintf(text, sizeof text, "(%g, %g) (%g, %g) (%g, %g) (%g, %g)", q.a.x, q.a.y, q.b.x, q.b.y, q.c.x, q.c.y,
                q.d.x, q.d.y);
  return text;
}

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

FixedAngleEstimator::FixedAngleEstimator(std::int32_t angle)
    : qz::txtdet::TextOrientationEstimator(MinSize{32, 32}), angle_(angle) {}

FixedAngleEstimator::~FixedAngleEstimator() {
  for (PixImg& image : seen) piximg::FreeImage(image);
}

void FixedAngleEstimator::EstimateTextOrientation(std::int32_t& angle, const PixImg& image, double* confidence) const {
  PixImg copy{};
  if (piximg::ClonePrototype(copy, image) < 0 || CopyImageRowsBySampleSize(copy, image) < 0) {
    throw std::runtime_error("cannot keep the estimated image");
  }
  seen.push_back(copy);
  angle = angle_;
  if (confidence != nullptr) *confidence = 1.0;
}

std::vector<std::string>& EstimatorPaths() {
  static std::vector<std::string> paths;
  return paths;
}

std::shared_ptr<FixedAngleEstimator> LastEstimator() { return LastEstimatorCell(); }

}  // namespace qz::tplfinder::testing
