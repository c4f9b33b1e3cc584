#include <cstdint>

#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

class OcrFieldAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    TakeTrailAndFlag(field);
    for (const auto& [name, value] : field.attributes) {
      ++value_counts_[name][value];
      result_field_.attributes[name] = value;
    }
    // The most frequent value; among equals the current one, else the
    // byte-wise first (the walk is in ascending order and replaces only on a
    // strictly greater count).
    std::map<std::string, std::string> chosen = result_field_.attributes;
    for (const auto& [name, current_value] : result_field_.attributes) {
      const std::map<std::string, std::uint64_t>& counts = value_counts_.at(name);
      std::string current = current_value;
      std::uint64_t best = counts.at(current);
      for (const auto& [value, count] : counts) {
        if (count > best) {
          current = value;
          best = count;
        }
      }
      chosen[name] = current;
    }
    result_field_.attributes = std::move(chosen);
    ++count_;
  }
  void Reset() override {
    result_field_ = OcrField();
    value_counts_.clear();
    count_ = 0;
  }

 private:
  std::map<std::string, std::map<std::string, std::uint64_t>> value_counts_;
};

OcrFieldFrequencyAttributesIntegrator::OcrFieldFrequencyAttributesIntegrator(const yajl::Node&,
                                                                             const arch::FilePath&) {}

std::unique_ptr<OcrFieldIntegratorSession> OcrFieldFrequencyAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<OcrFieldAttributesIntegratorSession>();
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldFrequencyAttributesIntegrator::Create(const yajl::Node&,
                                                                                  const arch::FilePath&) const {
  return std::make_unique<OcrFieldFrequencyAttributesIntegrator>();
}

}  // namespace qz::ocr
