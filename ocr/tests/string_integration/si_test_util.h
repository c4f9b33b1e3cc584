#pragma once
// Helpers of the string-integration tests, beside those of the postprocessor
// tests: components from configuration text through the engine's
// registrations, strings and fields in few words, and readable views of
// results.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "arch/zip_file_loader.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"
#include "ocr/string_integration/stopper.h"
#include "ocr/tests/test_util.h"

namespace qz::ocr::testing {

using Texts = std::vector<std::string>;

// A component of the interface from a whole configuration node (the document
// is named "config"), after the engine's registrations.
template <typename Interface>
std::unique_ptr<Interface> MakeFrom(const std::string& config, const arch::FilePath& path = {}) {
  qz::id::RegisterEngineComponents();
  const yajl::Document document(config, "config");
  return Interface::CreateFromConfig(yajl::Node(document), path);
}

template <typename Interface>
std::unique_ptr<Interface> Make(const std::string& type, const std::string& settings, const arch::FilePath& path = {}) {
  return MakeFrom<Interface>(std::string("{\"mclass\": \"") + arch::ComponentInterface<Interface>::kMclass +
                                 "\", \"type\": \"" + type + "\", \"settings\": " + settings + "}",
                             path);
}

inline std::unique_ptr<OcrStringIntegratorSession> Session(const std::string& type, const std::string& settings) {
  return Make<OcrStringIntegrator>(type, settings)->CreateSession({});
}

inline std::uint16_t Code(char c) { return static_cast<std::uint16_t>(static_cast<unsigned char>(c)); }

// A cell of (character, confidence, score) variants in the given order.
struct V {
  char code;
  float confidence;
  float score = 0.0f;
};
inline OcrCell Cell(std::initializer_list<V> variants) {
  OcrCell cell;
  for (const V& v : variants) cell.variants.push_back(OcrVariant{Code(v.code), v.confidence, v.score});
  cell.confidence = 1.0f;
  return cell;
}
inline OcrString Str(std::initializer_list<OcrCell> cells) {
  OcrString string;
  string.cells.assign(cells.begin(), cells.end());
  return string;
}
// One certain variant per character.
inline OcrString Str(const std::string& text) { return OcrString(text); }

inline OcrField FieldOf(const OcrString& value, std::vector<ConfidenceEntry> trail = {ConfidenceEntry()}) {
  return OcrField(value, ConfidenceInfo(std::move(trail)), true, false);
}

inline std::string Best(const OcrString& string) { return OcrString::GetBestString(string); }

// "class/type/self/cumulative" of every entry, numbers as %g.
inline Texts Trail(const ConfidenceInfo& trail) { return Trail(OcrField(OcrString(), trail)); }

// "code:confidence" of every variant of a cell, numbers as %g.
inline std::string Variants(const OcrCell& cell) {
  std::string out;
  for (const OcrVariant& v : cell.variants) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%c:%g", out.empty() ? "" : " ", static_cast<char>(v.value), v.confidence);
    out += text;
  }
  return out;
}
inline Texts Cells(const OcrString& string) {
  Texts out;
  for (const OcrCell& cell : string.cells) out.push_back(Variants(cell));
  return out;
}

// Whether any number of the result is not finite.
inline bool HasNonFinite(const OcrStringIntegrationResult& result) {
  bool bad = !std::isfinite(result.terminal_confidence) || !std::isfinite(result.mean_weight);
  for (const OcrCell& cell : result.value.cells) {
    bad = bad || !std::isfinite(cell.confidence);
    for (const OcrVariant& v : cell.variants) bad = bad || !std::isfinite(v.confidence) || !std::isfinite(v.score);
  }
  for (const ConfidenceEntry& e : result.confidence.entries) {
    bad = bad || !std::isfinite(e.self_confidence) || !std::isfinite(e.cumulative_confidence);
  }
  return bad;
}

const std::string kSiData = std::string(QZ_MODULE_DIR) + "/tests/data/string_integration/";

// A path of the test bundle, read from its folder or from its zipped copy.
inline arch::FilePath BundleFile(const std::string& file, bool zipped) {
  qz::id::RegisterEngineComponents();
  if (!zipped) return arch::FilePath(new arch::RootedFileLoader(kSiData + "bundle"), file, {}, false, false);
  const arch::FilePath archive(new arch::FileLoader(), kSiData + "bundle.zip", {}, false, false);
  return arch::FilePath(std::make_shared<arch::ZipFileLoader>(archive, ""), file, {}, false, false);
}

}  // namespace qz::ocr::testing
