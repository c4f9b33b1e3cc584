#include "id/testing/fake_recognizer.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "arch/component_registry.h"
#include "common/json_document.h"

namespace qz::id::testing {

std::atomic<int> FakeRecognizer::loads{0};
std::shared_ptr<RecognizerLog> FakeRecognizer::log = std::make_shared<RecognizerLog>();
tolvex_internal::InternalSessionSettings FakeRecognizer::last_settings;

namespace {

class FixedCollection : public tolvex_internal::DocumentFieldQueries {
 public:
  FixedCollection(std::set<std::string> fields, std::set<std::string> forensic)
      : fields_(std::move(fields)), forensic_(std::move(forensic)) {}
  const std::set<std::string>& GetSupportedOutputFields(const std::string&) const override { return fields_; }
  const std::set<std::string>& GetSupportedForensicFields(const std::string&) const override { return forensic_; }

 private:
  std::set<std::string> fields_;
  std::set<std::string> forensic_;
};

std::set<std::string> ReadSet(const yajl::Node& root, const char* key, std::set<std::string> fallback) {
  if (!root.HasChild(key)) return fallback;
  std::vector<std::string> items;
  root.Child(key).ToVector(items);
  return std::set<std::string>(items.begin(), items.end());
}

}  // namespace

FakeRecognizer::FakeRecognizer(const yajl::Node& settings, const arch::FilePath& description) {
  static_cast<void>(settings);
  ++loads;
  const yajl::Document document = yajl::LoadDocument(description);
  const yajl::Node root(document);
  if (root.HasChild("fail")) throw std::runtime_error(root.Child("fail").AsString());
  fields_ = ReadSet(root, "fields", {"name", "number"});
  forensic_fields_ = ReadSet(root, "forensic_fields", {"check_1000000006001", "check_2000000000001"});
  defaults_.options = {{"recognizerDefault", "on"}};
  defaults_.document_collection = std::make_shared<FixedCollection>(fields_, forensic_fields_);
}

tolvex_internal::DocumentInfo FakeRecognizer::GetDocumentInfo(const std::string& document_type) const {
  tolvex_internal::DocumentInfo info;
  info.name = document_type;
  info.description = "about " + document_type;
  info.has_rfid = 1;
  return info;
}

std::set<std::string> FakeRecognizer::GetSupportedOutputFields(const std::string&) const { return fields_; }

std::set<std::string> FakeRecognizer::GetSupportedForensicFields(const std::string&) const {
  return forensic_fields_;
}

std::unique_ptr<tolvex_internal::TolvexRecognizerSession> FakeRecognizer::SpawnSession(
    const tolvex_internal::InternalSessionSettings& settings, tolvex_internal::ResultReporterInterface* reporter) const {
  {
    // Sessions are spawned from several threads at once in the tests.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    last_settings = settings;
  }
  return std::make_unique<ScriptedRecognizerSession>(log, reporter);
}

void RegisterFakeRecognizer() {
  arch::RegisterImpl<tolvex_internal::TolvexRecognizerEngine, FakeRecognizer>(tolvex_internal::kTolvexEngineType);
}

}  // namespace qz::id::testing
