#pragma once
// The document recognizer as the engine core drives it: loaded from an
// internal engine's description file, asked once per document type what it
// offers, and asked for one recognizer session per document session.
//
// The recognizer is created through the component registry, under the key
// "tolvex_engine", from an empty settings node and the description's path; the
// module that implements it registers it from its registration function.
// Without one, an internal engine cannot initialise (deferred engines can
// still be created and listed).

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "arch/component_registry.h"
#include "id/internal_session_settings.h"
#include "id/recognizer_session.h"
#include "id/result_reporter.h"

namespace tolvex_internal {

// What the document collection says about one document type.
struct DocumentInfo {
  std::string name;
  std::string description;
  std::int32_t has_rfid = -1;
  std::set<std::string> prado_links;
  std::set<std::string> template_names;
  std::map<std::string, float> field_thresholds;
};

class TolvexRecognizerEngine {
 public:
  virtual ~TolvexRecognizerEngine() = default;

  // An unknown document type raises the collection's error.
  virtual DocumentInfo GetDocumentInfo(const std::string& document_type) const = 0;
  virtual std::set<std::string> GetSupportedOutputFields(const std::string& document_type) const = 0;
  virtual std::set<std::string> GetSupportedForensicFields(const std::string& document_type) const = 0;
  // The defaults that every session's settings start from.
  virtual const InternalSessionSettings& GetDefaultSessionSettings() const = 0;
  // A new session sharing the recognizer's resources; `reporter` may be null
  // and must outlive the session.
  virtual std::unique_ptr<TolvexRecognizerSession> SpawnSession(const InternalSessionSettings& settings,
                                                                ResultReporterInterface* reporter) const = 0;
};

// The registry key of the recognizer, which is also the only internal-engine
// type a bundle may name.
inline constexpr char kTolvexEngineType[] = "tolvex_engine";

}  // namespace tolvex_internal

namespace qz::arch {

template <>
struct ComponentInterface<tolvex_internal::TolvexRecognizerEngine> : ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TolvexRecognizerEngine";
  static constexpr bool kFromFile = false;
};

}  // namespace qz::arch
