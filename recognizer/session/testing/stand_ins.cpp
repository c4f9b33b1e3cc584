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

class TemplateSession : public TmplPostprocessorConcreteSession {
 public:
  explicit TemplateSession(const PostprocessingObserver& observer) : observer_(observer) {}
  void Process(qz::fpw::PhysicalFieldMap& physical_fields, qz::ocr::OcrFieldCollection& fields,
               qz::tplfinder::Template& located) override {
    if (observer_.on_template) observer_.on_template(physical_fields, located);
    for (const auto& [name, field] : physical_fields) fields[name] = field.GetOcrField();
  }
  const std::map<std::string, std::unique_ptr<qz::ocr::OcrFieldIntegratorSession>>& GetFieldIntegratorSessions()
      const override {
    return integrators_;
  }
  std::map<std::string, ImageFieldState> GetImageFieldStates() const override { return {}; }

 private:
  PostprocessingObserver observer_;
  std::map<std::string, std::unique_ptr<qz::ocr::OcrFieldIntegratorSession>> integrators_;
};

class DocumentSession : public DataPostprocessorConcreteSession {
 public:
  DocumentSession(const std::string& name, const PostprocessingObserver& observer) : observer_(observer) {
    result_.document_type = name;
  }
  void Process(std::map<std::string, qz::fpw::PhysicalFieldMap>&,
               std::map<std::string, qz::ocr::OcrFieldCollection>& fields, const TemplatePostprocessingSessions&,
               bool) override {
    result_.processed_frames += 1;
    for (const auto& [template_name, collection] : fields) {
      result_.AddSeenTemplate(template_name);
      for (const auto& [name, field] : collection) result_.text_fields[name] = StringField(name, field);
    }
  }
  void RefreshFieldSet(std::set<std::string>& fields, const TemplatePostprocessingSessions&) override {
    fields = observer_.settled ? observer_.settled() : std::set<std::string>();
  }
  const RecognitionResult& GetResult() const override { return result_; }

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

std::unique_ptr<TmplPostprocessorConcreteSession> StandInSpawner::SpawnTemplateSession(
    const TmplPostprocessor&, const SessionOptions&, const std::set<std::string>&) const {
  return std::make_unique<TemplateSession>(observer_);
}

std::unique_ptr<DataPostprocessorConcreteSession> StandInSpawner::SpawnDocumentSession(
    const DataPostprocessor& postprocessor, const SessionOptions&, const std::set<std::string>&) const {
  return std::make_unique<DocumentSession>(postprocessor.GetDocumentName(), observer_);
}

}  // namespace tolvex_internal::testing
