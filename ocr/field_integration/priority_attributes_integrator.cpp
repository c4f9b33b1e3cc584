#include <algorithm>

#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

class OcrFieldPriorAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  OcrFieldPriorAttributesIntegratorSession(std::vector<std::string> priority, std::string attribute,
                                           std::uint64_t min_samples, std::uint64_t min_percents,
                                           std::map<std::string, std::uint64_t> zero_counts)
      : priority_(std::move(priority)),
        attribute_(std::move(attribute)),
        min_samples_(min_samples),
        min_percents_(min_percents),
        value_counts_(std::move(zero_counts)) {}

  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    TakeTrailAndFlag(field);
    const auto carried = field.attributes.find(attribute_);
    if (carried == field.attributes.end()) return;
    const std::string value = carried->second;
    for (const auto& [name, other] : field.attributes) {
      if (name != attribute_) result_field_.attributes[name] = other;
    }
    // Without entries there is nothing to fall back to or to choose: the
    // attribute is never written.
    if (!priority_.empty()) {
      // The second counted field falls back to the lowest entry until one
      // qualifies.
      if (count_ == 1) result_field_.attributes[attribute_] = priority_.back();
      const auto found = std::find(priority_.begin(), priority_.end(), value);
      const bool is_entry = found != priority_.end();
      if (is_entry) ++value_counts_[value];
      if (count_ == 0) {
        if (is_entry) result_field_.attributes[attribute_] = value;
      } else {
        const std::size_t last = is_entry ? static_cast<std::size_t>(found - priority_.begin()) : priority_.size() - 1;
        const std::uint64_t counted = static_cast<std::uint64_t>(count_) + 1;
        for (std::size_t i = 0; i <= last; ++i) {
          const std::uint64_t samples = value_counts_[priority_[i]];
          if (samples >= min_samples_ && samples * 100 / counted >= min_percents_) {
            result_field_.attributes[attribute_] = priority_[i];
            break;
          }
        }
      }
    }
    ++count_;
  }
  // Keeps the counts: the choice goes on from them.
  void Reset() override { result_field_ = OcrField(); }

 private:
  std::vector<std::string> priority_;
  std::string attribute_;
  std::uint64_t min_samples_;
  std::uint64_t min_percents_;
  std::map<std::string, std::uint64_t> value_counts_;
};

OcrFieldPriorAttributesIntegrator::OcrFieldPriorAttributesIntegrator(const yajl::Node& settings,
                                                                     const arch::FilePath&) {
  if (settings.HasChild("priority")) settings.Child("priority").ToVector(priority_);
  for (const std::string& entry : priority_) zero_counts_.emplace(entry, 0);
  min_samples_ = static_cast<std::uint64_t>(std::max(1, settings.MaybeChild("min_samples").AsInt(1)));
  min_percents_ = static_cast<std::uint64_t>(std::max(1, settings.MaybeChild("min_percents").AsInt(1)));
  if (settings.HasChild("attribute")) attribute_ = settings.Child("attribute").AsString();
}

std::unique_ptr<OcrFieldIntegratorSession> OcrFieldPriorAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<OcrFieldPriorAttributesIntegratorSession>(priority_, attribute_, min_samples_,
                                                                    min_percents_, zero_counts_);
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldPriorAttributesIntegrator::Create(const yajl::Node& settings,
                                                                              const arch::FilePath& base) const {
  return std::make_unique<OcrFieldPriorAttributesIntegrator>(settings, base);
}

}  // namespace qz::ocr
