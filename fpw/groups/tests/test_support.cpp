#include "fpw/groups/tests/test_support.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "id/engine_components.h"
#include "improc/checkbox_recognizer.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "text/deshearer_engine.h"

namespace tolvex_internal::testing {

namespace {


class LogProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  LogProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings, std::string tag, bool fail)
      : FieldGroupProcessingWorkflowSession(std::move(settings)), tag_(std::move(tag)), fail_(fail) {}
  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>&,
                         const std::unique_ptr<DocumentFieldGroup>&, const PixImg&) override {
    Log().push_back(tag_ + ":" + std::to_string(fields.size()));
    if (fail_) throw std::runtime_error(tag_ + " failed");
  }

 private:
  std::string tag_;
  bool fail_;
};

class LogProcessor final : public FieldGroupProcessingWorkflow {
 public:
  LogProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath&)
      : tag_(settings.Exists() ? settings.MaybeChild("tag").AsString("") : ""),
        fail_(settings.Exists() && settings.MaybeChild("fail").AsBool(false)) {}
  std::string GetName() const override { return "groups_test_log"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override {
    return std::make_unique<LogProcessorSession>(std::move(settings), tag_, fail_);
  }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<LogProcessor>(settings, path);
  }

 private:
  std::string tag_;
  bool fail_;
};

class ShearEngine final : public qz::ocr::DeshearerEngine {
 public:
  ShearEngine(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "groups_test_shear"; }
  std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override {
    return std::make_unique<ShearEngine>(settings, path);
  }

 protected:
  qz::ocr::DeshearerResult ProcessImpl(const PixImg& image, bool enable_multithreading) const override {
    LastShearMultithreading() = enable_multithreading;
    return {static_cast<float>(piximg::GetLine(image, 0)[0]) / 100.0f, 1.0f};
  }
  int NormalizeImpl(PixImg& dst, const PixImg& src, const qz::ocr::DeshearerResult&) const override {
    if (const int code = piximg::ClonePrototype(dst, src); code < 0) return code;
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width * src.channels; ++x)
        piximg::GetLine(dst, y)[x] = static_cast<std::uint8_t>(255 - piximg::GetLine(src, y)[x]);
    return 0;
  }
};

class CheckboxDouble final : public qz::omr::CheckBoxRecognizerInterface {
 public:
  CheckboxDouble(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "groups_test_checkbox"; }
  qz::omr::CheckBoxRecognition Recognize(const PixImg& image, const std::string&) const override {
    switch (piximg::GetLine(image, 0)[0]) {
      case 0: return {0, qz::omr::TICKED, 1};
      case 255: return {0, qz::omr::EMPTY, 0};
      case 128: return {0, qz::omr::DOUBT, 0};
      default: return {-1, qz::omr::EMPTY, 0};
    }
  }
  std::unique_ptr<CheckBoxRecognizerInterface> Create(const qz::yajl::Node& settings,
                                                      const qz::arch::FilePath& dir) const override {
    return std::make_unique<CheckboxDouble>(settings, dir);
  }
};

}  // namespace

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<FieldGroupProcessingWorkflow, LogProcessor>("groups_test_log");
    qz::arch::RegisterImpl<qz::ocr::DeshearerEngine, ShearEngine>("groups_test_shear");
    qz::arch::RegisterImpl<qz::omr::CheckBoxRecognizerInterface, CheckboxDouble>("groups_test_checkbox");
  });
}

bool& LastShearMultithreading() {
  static bool flag = false;
  return flag;
}

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

qz::arch::FilePath Bundle() {
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  return qz::arch::FilePath(std::make_shared<const qz::arch::RootedFileLoader>(QZ_SOURCE_DIR),
                            "fpw/groups/tests/data", storage, false, true);
}

std::unique_ptr<FieldGroupProcessingWorkflow> MakeProcessor(const std::string& type, const std::string& settings) {
  RegisterAll();
  const Json json(R"({"mclass": "FieldGroupProcessingWorkflow", "type": ")" + type + R"(", "settings": )" +
                  settings + "}");
  return qz::arch::CreateFromConfig<FieldGroupProcessingWorkflow>(json.root, Bundle());
}

std::unique_ptr<DocumentTemplate> MakeTemplate(const std::string& members) {
  RegisterAll();
  const Json json(R"({"config": "page_config.json", "zones": {}, )" + members + "}");
  auto tpl = std::make_unique<DocumentTemplate>();
  tpl->Init(json.root, Bundle(), "doc", "page");
  return tpl;
}

std::string TemplateField(const std::string& extra) {
  return R"({"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"})" +
         (extra.empty() ? std::string() : ", " + extra) + "}";
}

std::string Group(const std::string& type, const std::string& settings, const std::string& spectrum) {
  return R"({"workflow": {"mclass": "FieldGroupProcessingWorkflow", "type": ")" + type + R"(", "settings": )" +
         settings + R"(}, "lead_spectrum_type": ")" + spectrum + R"("})";
}

void FillImage(PixImg& image, int width, int height, int channels, std::uint8_t value) {
  if (piximg::SetupPrototype(image, width, height, channels, TYP_UINT8) < 0)
    throw std::runtime_error("FillImage: no image");
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x) piximg::GetLine(image, y)[x] = value;
}

qz::fpw::PhysicalField MakeField(const PixImg& image, const qz::fpw::FieldQuad& quad) {
  qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, "page",
                               qz::ocr::OcrField(qz::ocr::OcrString("A"), {}), quad);
  if (field.GetImage()->AddWorkingOverlay<std::uint8_t>(image, true) < 0)
    throw std::runtime_error("MakeField: no overlay");
  return field;
}

qz::fpw::PhysicalField MakeField(int width, int height, int channels, std::uint8_t value) {
  piximg::ImageGuard image;
  FillImage(*image, width, height, channels, value);
  return MakeField(*image);
}

int LeadSample(qz::fpw::PhysicalField& field, int x, int y) {
  const PixImg& image = field.GetImage()->GetLeadOverlayRef();
  return piximg::GetLine(image, y)[x * image.channels];
}

std::shared_ptr<qz::utils::ImageOverlaysContainer> MakeFrame(const PixImg& image) {
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  const auto type = image.channels == 1 ? qz::utils::OverlayType::GRAYSCALE : qz::utils::OverlayType::VIS;
  if (frame->AddImageOverlay<std::uint8_t>(image, type) < 0) throw std::runtime_error("MakeFrame: no frame");
  return frame;
}

Run::Run(const std::map<std::string, std::string>& options)
    : settings(std::make_shared<qz::css::CommonSessionSettings>()) {
  settings->SetOptions(options);
}

void Run::operator()(const std::unique_ptr<DocumentTemplate>& tpl, qz::fpw::PhysicalFieldMap& fields,
                     const PixImg& frame_image) {
  auto frame = MakeFrame(frame_image);
  std::map<std::string, qz::fpw::PhysicalFieldMap> by_template;
  by_template["page"] = std::move(fields);
  try {
    ProcessTemplateFieldGroups(tpl, by_template, *frame, settings, sessions);
  } catch (...) {
    fields = std::move(by_template["page"]);
    throw;
  }
  fields = std::move(by_template["page"]);
}

}  // namespace tolvex_internal::testing
