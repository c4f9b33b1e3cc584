#include "recognizer/postprocessing/tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "arch/zip_file_loader.h"
#include "piximg/record.h"
#include "common/json_document.h"
#include "fpw/field_group_processing_workflow.h"
#include "id/engine_components.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/image_postprocessor.h"
#include "ocr/postprocessor.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal::testing {
namespace {

const std::string kDataDir = std::string(QZ_MODULE_DIR) + "/tests/data";

int CountOf(const qz::ocr::OcrFieldCollection& fields, const std::string& name) {
  const auto found = fields.find(name);
  return found == fields.end() ? 0 : std::atoi(Text(found->second).c_str());
}

class CounterCore {
 public:
  explicit CounterCore(const qz::yajl::Node& settings) : output_(settings.Child("output").AsString()) {}
  void Count(qz::ocr::OcrFieldCollection& fields) const {
    const int count = CountOf(fields, output_ + "_cached") + 1;
    fields[output_] = MakeField(std::to_string(count));
    fields[output_ + "_cached"] = MakeField(std::to_string(count));
  }
  const std::string& Output() const { return output_; }

 private:
  std::string output_;
};

class Counter final : public qz::ocr::Postprocessor {
 public:
  Counter(const qz::yajl::Node& settings, const qz::arch::FilePath&) : core_(settings) {}
  std::string GetName() const override { return "pp_test_counter"; }
  void Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const override {
    core_.Count(fields);
  }
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings, const qz::arch::FilePath& path) const override {
    return std::make_unique<Counter>(settings, path);
  }

 private:
  CounterCore core_;
};

class ImageCounter final : public qz::ocr::ImagePostprocessor {
 public:
  ImageCounter(const qz::yajl::Node& settings, const qz::arch::FilePath&) : core_(settings) {}
  std::string GetName() const override { return "pp_test_image_counter"; }
  void Postprocess(qz::ocr::OcrFieldCollection& fields, qz::ocr::ImageFieldMap& images,
                   const std::map<std::string, std::string>&) const override {
    core_.Count(fields);
    fields[core_.Output()].attributes["images"] = std::to_string(images.size());
  }
  std::unique_ptr<ImagePostprocessor> Create(const qz::yajl::Node& settings,
                                             const qz::arch::FilePath& path) const override {
    return std::make_unique<ImageCounter>(settings, path);
  }

 private:
  CounterCore core_;
};

class Thrower final : public qz::ocr::Postprocessor {
 public:
  Thrower(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "pp_test_throw"; }
  void Postprocess(qz::ocr::OcrFieldCollection&, const std::map<std::string, std::string>&) const override {
    throw std::runtime_error("pp_test_throw failed");
  }
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings, const qz::arch::FilePath& path) const override {
    return std::make_unique<Thrower>(settings, path);
  }
};

class LastSession final : public qz::ocr::OcrFieldIntegratorSession {
 public:
  explicit LastSession(int terminal_after) : terminal_after_(terminal_after) {}
  void AddField(const qz::ocr::OcrField& field, const std::vector<PixImg>& images, const std::string&) override {
    last_ = field;
    last_.attributes["weighting_images"] = std::to_string(images.size());
    ++count_;
    terminal_ = static_cast<int>(count_) >= terminal_after_;
  }
  void SetTerminal(bool terminal) override { terminal_ = terminal; }
  qz::ocr::OcrFieldIntegrationResult GetResult() const override {
    qz::ocr::OcrFieldIntegrationResult result;
    result.field = last_;
    result.is_terminal = terminal_;
    return result;
  }
  void Reset() override {}
  std::size_t GetCount() const override { return count_; }

 private:
  int terminal_after_;
  qz::ocr::OcrField last_{qz::ocr::OcrString(), qz::ocr::ConfidenceInfo()};
  std::size_t count_ = 0;
  bool terminal_ = false;
};

class Last final : public qz::ocr::OcrFieldIntegrator {
 public:
  Last(const qz::yajl::Node& settings, const qz::arch::FilePath&)
      : terminal_after_(settings.MaybeChild("terminal_after").AsInt(1)) {}
  std::string GetName() const override { return "pp_test_last"; }
  std::unique_ptr<qz::ocr::OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>&, const std::map<std::string, std::string>& context) const override {
    if (context.count("document_type") == 0) throw std::runtime_error("pp_test_last: no document type");
    return std::make_unique<LastSession>(terminal_after_);
  }
  std::unique_ptr<OcrFieldIntegrator> Create(const qz::yajl::Node& settings,
                                             const qz::arch::FilePath& path) const override {
    return std::make_unique<Last>(settings, path);
  }

 private:
  int terminal_after_;
};

class ImageSession final : public qz::image_integrator::ImageIntegratorSession {
 public:
  void PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                 const qz::ocr::OcrField& field) override {
    result_.image = qz::utils::SimpleImage(image->GetLeadOverlayRef());
    result_.score = field.confidence.GetCumulativeConfidence();
    result_.is_accepted = true;
    result_.count += 1;
    result_.weight += 1.0;
  }
};

class Image final : public qz::image_integrator::ImageIntegrator {
 public:
  Image(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "pp_test_image"; }
  std::unique_ptr<qz::image_integrator::ImageIntegratorSession> SpawnSession(
      const std::map<std::string, std::string>&) const override {
    return std::make_unique<ImageSession>();
  }
  std::unique_ptr<ImageIntegrator> Create(const qz::yajl::Node& settings,
                                          const qz::arch::FilePath& path) const override {
    return std::make_unique<Image>(settings, path);
  }
};

class TemplateSession final : public TemplateImageIntegratorSession {
 public:
  void PushImage(qz::tplfinder::Template&, const PixImg& image, float, const std::map<std::string, bool>& terminal,
                 const qz::fpw::PhysicalFieldMap&, const std::map<std::string, StringField>& strings,
                 const std::string& name, const std::map<std::string, std::string>&) override {
    result_.image = qz::utils::SimpleImage(image);
    result_.score = 0.5;
    result_.is_accepted = true;
    result_.count += 1;
    result_.attributes["template"] = name;
    result_.attributes["terminal_fields"] = std::to_string(terminal.size());
    result_.attributes["string_fields"] = std::to_string(strings.size());
  }
  void Reset() override { result_ = {}; }
  const qz::image_integrator::ImageIntegrationResult& GetResult() const override { return result_; }

 private:
  qz::image_integrator::ImageIntegrationResult result_;
};

class Requirements final : public TemplateFieldRequirements {};

class TemplateIntegrator final : public TemplateImageIntegrator {
 public:
  TemplateIntegrator(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "pp_test_template"; }
  std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(std::shared_ptr<const TemplateFieldRequirements> req,
                                                               qz::common::Size) const override {
    if (!req) throw std::runtime_error("pp_test_template: no requirements");
    return std::make_unique<TemplateSession>();
  }
  std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override {
    return std::make_unique<TemplateIntegrator>(settings, path);
  }
  std::unique_ptr<TemplateFieldRequirements> LoadFieldRequirements(const qz::arch::FilePath& file) const override {
    qz::yajl::LoadDocument(file);
    return std::make_unique<Requirements>();
  }
};

class GroupSession final : public FieldGroupProcessingWorkflowSession {
 public:
  using FieldGroupProcessingWorkflowSession::FieldGroupProcessingWorkflowSession;
  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap&, const std::unique_ptr<DocumentTemplate>&,
                         const std::unique_ptr<DocumentFieldGroup>&, const PixImg&) override {}
};

class Group final : public FieldGroupProcessingWorkflow {
 public:
  Group(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
    if (!settings.HasChild("produced")) return;
    const qz::yajl::Node produced = settings.Child("produced");
    std::vector<std::string> keys;
    produced.GetKeys(keys);
    for (const std::string& key : keys) produced.Child(key).ToVector(produced_[key]);
  }
  std::string GetName() const override { return "pp_test_group"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override {
    return std::make_unique<GroupSession>(std::move(settings));
  }
  std::map<std::string, std::vector<std::string>> GetProducedFieldNames() const override { return produced_; }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<Group>(settings, path);
  }

 private:
  std::map<std::string, std::vector<std::string>> produced_;
};

}  // namespace

void RegisterStageTestComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<qz::ocr::Postprocessor, Counter>("pp_test_counter");
    qz::arch::RegisterImpl<qz::ocr::ImagePostprocessor, ImageCounter>("pp_test_image_counter");
    qz::arch::RegisterImpl<qz::ocr::Postprocessor, Thrower>("pp_test_throw");
    qz::arch::RegisterImpl<qz::ocr::OcrFieldIntegrator, Last>("pp_test_last");
    qz::arch::RegisterImpl<qz::image_integrator::ImageIntegrator, Image>("pp_test_image");
    qz::arch::RegisterImpl<TemplateImageIntegrator, TemplateIntegrator>("pp_test_template");
    qz::arch::RegisterImpl<FieldGroupProcessingWorkflow, Group>("pp_test_group");
  });
}

std::string RecordingLoader::GetTextFileContent(const std::string& path) const {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    read_.insert(path);
  }
  return RootedFileLoader::GetTextFileContent(path);
}

std::string RecordingLoader::GetBinaryFileContentAsString(const std::string& path) const {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    read_.insert(path);
  }
  return RootedFileLoader::GetBinaryFileContentAsString(path);
}

bool RecordingLoader::WasRead(const std::string& suffix) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : read_) {
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}

Bundle Bundle::Folder() {
  RegisterStageTestComponents();
  Bundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  bundle.recorder = std::make_shared<const RecordingLoader>(kDataDir);
  bundle.loader = bundle.recorder;
  bundle.prefix = "bundle/";
  return bundle;
}

Bundle Bundle::Zip() {
  RegisterStageTestComponents();
  Bundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath archive(std::make_shared<const qz::arch::FileLoader>(), kDataDir + "/bundle.zip", {}, false,
                                   true);
  bundle.loader = std::make_shared<const qz::arch::ZipFileLoader>(archive, "");
  bundle.prefix = "bundle/";
  return bundle;
}

Bundle Bundle::Temp() {
  RegisterStageTestComponents();
  Bundle bundle;
  std::string pattern = (std::filesystem::temp_directory_path() / "pp_test_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  bundle.temp_dir = pattern;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  bundle.recorder = std::make_shared<const RecordingLoader>(bundle.temp_dir);
  bundle.loader = bundle.recorder;
  return bundle;
}

Bundle::~Bundle() {
  if (temp_dir.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(temp_dir, error);
}

qz::arch::FilePath Bundle::Path(const std::string& path, bool lazy) const {
  return qz::arch::FilePath(loader, prefix + path, storage, lazy, true);
}

void Bundle::Write(const std::string& path, const std::string& text) const {
  const std::filesystem::path file = std::filesystem::path(temp_dir) / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

qz::ocr::OcrField MakeField(const std::string& text, float confidence, bool terminal) {
  qz::ocr::OcrString value(text);
  for (qz::ocr::OcrCell& cell : value.cells) cell.variants[0].confidence = confidence;
  qz::ocr::OcrField field(value, qz::ocr::ConfidenceInfo({qz::ocr::ConfidenceEntry("", "", confidence, confidence)}));
  field.is_terminal = terminal;
  return field;
}

StringField MakeRecord(const std::string& name, const std::string& text, float confidence, bool terminal) {
  return StringField(name, MakeField(text, confidence, terminal));
}

std::string Text(const qz::ocr::OcrField& field) { return qz::ocr::OcrString::GetBestString(field.value); }

std::shared_ptr<qz::utils::ImageOverlaysContainer> MakeImage(int width, int height, int value) {
  piximg::ImageGuard image;
  if (piximg::SetupPrototype(image.get(), width, height, 1, TYP_UINT8) != 0) throw std::runtime_error("no image");
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = piximg::GetLine(image.get(), y);
    for (int x = 0; x < width; ++x) line[x] = static_cast<std::uint8_t>(value);
  }
  auto container = qz::utils::ImageOverlaysContainer::Create();
  if (container->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::VIS) != 0) {
    throw std::runtime_error("no overlay");
  }
  return container;
}

}  // namespace tolvex_internal::testing
