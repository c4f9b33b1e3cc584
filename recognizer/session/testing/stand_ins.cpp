#include "recognizer/session/testing/stand_ins.h"

#include <mutex>

#include "arch/component_registry.h"
#include "id/engine_components.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "tplfinder/tplfinder_engine.h"

namespace tolvex_internal::testing {

namespace {

std::mutex answer_mutex;
FinderAnswer& Answer() {
  static FinderAnswer answer;
  return answer;
}

class FinderSession : public qz::tplfinder::TplFinderSession {
 public:
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>&,
                          qz::tplfinder::TplFinderResult& result) override {
    std::lock_guard<std::mutex> lock(answer_mutex);
    if (Answer()) Answer()(result);
  }
  void Reset() override {}
};

class Finder : public qz::tplfinder::TplFinderEngineInteface {
 public:
  Finder(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "recognizer_test_finder"; }
  std::unique_ptr<qz::tplfinder::TplFinderSession> SpawnSession(
      const qz::tplfinder::TplFinderSessionOptions&,
      const std::shared_ptr<const qz::tplfinder::TemplateIndex>&) const override {
    return std::make_unique<FinderSession>();
  }
  std::unique_ptr<qz::tplfinder::TemplateIndex> CreateTemplateIndex(
      const qz::tplfinder::TemplateConfigurations&) const override {
    return nullptr;
  }
  std::unique_ptr<qz::tplfinder::TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath& base) const override {
    return std::make_unique<Finder>(settings, base);
  }
};

class TemplateSession : public TmplPostprocessorSession {
 public:
  explicit TemplateSession(PostprocessingObserver observer) : observer_(std::move(observer)) {}
  void Process(const qz::fpw::PhysicalFieldMap& physical_fields, std::map<std::string, StringField>& fields,
               qz::tplfinder::Template& located) override {
    if (observer_.on_template) observer_.on_template(physical_fields, located);
    for (const auto& [name, field] : physical_fields) fields[name] = StringField(name, field.GetOcrField());
  }
  const FieldIntegratorSessions& GetFieldIntegratorSessions() const override { return integrators_; }
  const std::map<std::string, qz::ocr::ImageField>& GetImageFields() const override { return images_; }
  const std::map<std::string, std::set<std::string>>& GetFieldDependents() const override { return dependents_; }
  qz::common::Size GetTemplateSize() const override { return qz::common::Size(0, 0); }
  bool IsTerminal() const override { return false; }
  void Reset() override {}

 private:
  PostprocessingObserver observer_;
  FieldIntegratorSessions integrators_;
  std::map<std::string, qz::ocr::ImageField> images_;
  std::map<std::string, std::set<std::string>> dependents_;
};

class DocumentSession : public DataPostprocessorSession {
 public:
  DocumentSession(const std::string& name, PostprocessingObserver observer) : observer_(std::move(observer)) {
    result_.document_type = name;
  }
  void Process(const PhysicalFieldsByTemplate&, const StringFieldsByTemplate& fields, const TmplPostprocessorSessions&,
               bool) override {
    result_.processed_frames += 1;
    for (const auto& [template_name, collection] : fields) {
      result_.AddSeenTemplate(template_name);
      for (const auto& [name, field] : collection) result_.text_fields[name] = field;
    }
  }
  void CollectTerminalFieldGroups(std::set<std::string>& out, const TmplPostprocessorSessions&) override {
    out = observer_.settled ? observer_.settled() : std::set<std::string>();
  }
  RecognitionResult& GetResult() override { return result_; }
  void Reset() override { result_ = RecognitionResult(); }

 private:
  PostprocessingObserver observer_;
  RecognitionResult result_;
};

}  // namespace

void SetFinderAnswer(FinderAnswer answer) {
  std::lock_guard<std::mutex> lock(answer_mutex);
  Answer() = std::move(answer);
}

void RegisterStandIns() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<qz::tplfinder::TplFinderEngineInteface, Finder>("recognizer_test_finder");
  });
}

std::unique_ptr<TmplPostprocessorSession> StandInSpawner::SpawnTemplateSession(
    const TmplPostprocessor&, const std::map<std::string, std::string>&, const std::set<std::string>&) const {
  return std::make_unique<TemplateSession>(observer_);
}

std::unique_ptr<DataPostprocessorSession> StandInSpawner::SpawnDocumentSession(
    const DataPostprocessor& postprocessor, const InternalSessionSettings&, const std::set<std::string>&,
    const DocumentTemplateSource*) const {
  return std::make_unique<DocumentSession>(postprocessor.GetDocumentName(), observer_);
}

}  // namespace tolvex_internal::testing
