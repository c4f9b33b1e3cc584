// String integration from a bundle over odd frames: the input is a JSON
// configuration of a string integrator, a NUL byte, then frames. Any
// configuration is either refused with an exception or gives an integrator
// whose sessions take the frames (cells of up to four variants with any
// confidences, scores, repeated codes, empty cells and empty trails, any
// weight) without crashing, reading out of bounds or hanging, and report only
// finite numbers. A rejector checks each frame's field on the way.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "ocr/ocr_components.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"

namespace {

using namespace qz::ocr;

// Reads the frames part byte by byte; past the end every read gives 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  float Number() {
    const std::uint8_t b = Next();
    if (b == 0xFF) return NAN;
    if (b == 0xFE) return INFINITY;
    if (b == 0xFD) return -1.0f;
    return static_cast<float>(b) / 200.0f;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

OcrField Frame(Bytes& bytes) {
  OcrField field;
  const int cells = bytes.Next() % 12;
  for (int c = 0; c < cells; ++c) {
    OcrCell cell;
    const int variants = bytes.Next() % 5;
    for (int v = 0; v < variants; ++v) {
      const std::uint16_t code = static_cast<std::uint16_t>('A' + bytes.Next() % 6);
      const float confidence = bytes.Number();
      cell.variants.push_back(OcrVariant{code, confidence, bytes.Number() * 10.0f - 5.0f});
    }
    field.value.cells.push_back(cell);
  }
  const int entries = bytes.Next() % 3;
  field.confidence.entries.clear();
  for (int e = 0; e < entries; ++e) {
    const float confidence = bytes.Number();
    field.confidence.entries.emplace_back("c" + std::to_string(e), bytes.Next() % 2 ? "a" : "b", confidence,
                                          confidence);
  }
  return field;
}

bool Finite(const OcrStringIntegrationResult& result) {
  bool finite = std::isfinite(result.mean_weight) && std::isfinite(result.terminal_confidence);
  for (const OcrCell& cell : result.value.cells) {
    for (const OcrVariant& v : cell.variants) finite = finite && std::isfinite(v.confidence) && std::isfinite(v.score);
  }
  for (const ConfidenceEntry& e : result.confidence.entries) {
    finite = finite && std::isfinite(e.self_confidence) && std::isfinite(e.cumulative_confidence);
  }
  return finite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterComponents();
    return true;
  }();
  (void)registered;
  static const std::unique_ptr<Rejector> rejector = [] {
    const qz::yajl::Document document(
        R"({"mclass": "Rejector", "type": "multisequence", "settings": {"rejectors": [
            {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}},
            {"mclass": "Rejector", "type": "worst_character", "settings": {"recompute_softmax": true,
             "recompute_softmax_relevance_level": -3, "set_accept_flag": true}}]}})",
        "rejector");
    return Rejector::CreateFromConfig(qz::yajl::Node(document), {});
  }();
  const void* end = std::memchr(data, 0, size);
  const std::size_t config_size = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data) : size;
  std::unique_ptr<OcrStringIntegrator> integrator;
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), config_size), "fuzz");
    integrator = OcrStringIntegrator::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
  } catch (const std::exception&) {
    return 0;
  }
  const std::size_t frames_at = end ? config_size + 1 : size;
  Bytes bytes(data + frames_at, size - frames_at);
  const auto session = integrator->CreateSession({});
  std::unique_ptr<OcrStringIntegratorSession> clone;
  for (int frame = 0; frame < 16 && !bytes.Done(); ++frame) {
    OcrField field = Frame(bytes);
    const float weight = bytes.Number() * 4.0f;
    try {
      rejector->Reject(field);
    } catch (const std::exception&) {
    }
    try {
      session->AddField(field, {}, weight);
    } catch (const std::exception&) {
    }
    if (!Finite(session->GetResult())) std::abort();
    if (frame == 3) clone = session->Clone();
    if (frame == 7) session->Reset();
  }
  if (clone && !Finite(clone->GetResult())) std::abort();
  return 0;
}
