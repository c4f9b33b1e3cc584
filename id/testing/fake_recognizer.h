#pragma once
// A document recognizer for the engine tests, registered under the key the
// engine core creates recognizers by. It reads what it offers from its engine
// description: "fields" and "forensic_fields" (arrays, with defaults), and
// "fail" (a text: loading fails with it). Its sessions are scripted ones
// that share one log.

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "id/recognizer_engine.h"
#include "id/testing/test_doubles.h"

namespace qz::id::testing {

class FakeRecognizer : public tolvex_internal::TolvexRecognizerEngine {
 public:
  // Loads so far, in every engine.
  static std::atomic<int> loads;
  static std::shared_ptr<RecognizerLog> log;

  FakeRecognizer(const yajl::Node& settings, const arch::FilePath& description);

  tolvex_internal::DocumentInfo GetDocumentInfo(const std::string& document_type) const override;
  std::set<std::string> GetSupportedOutputFields(const std::string& document_type) const override;
  std::set<std::string> GetSupportedForensicFields(const std::string& document_type) const override;
  const tolvex_internal::InternalSessionSettings& GetDefaultSessionSettings() const override { return defaults_; }
  std::unique_ptr<tolvex_internal::TolvexRecognizerSession> SpawnSession(
      const tolvex_internal::InternalSessionSettings& settings,
      tolvex_internal::ResultReporterInterface* reporter) const override;

  // What the last spawned session was given.
  static tolvex_internal::InternalSessionSettings last_settings;

 private:
  std::set<std::string> fields_;
  std::set<std::string> forensic_fields_;
  tolvex_internal::InternalSessionSettings defaults_;
};

void RegisterFakeRecognizer();

}  // namespace qz::id::testing
