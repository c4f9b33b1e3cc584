#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "common/json_emitter.h"
#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

namespace {

// The C locale's formatted extraction of one float: leading blanks skipped,
// the longest number prefix read, the rest ignored. False when no float comes
// out (no number, an unfinished exponent, a magnitude beyond float).
bool ReadFloat(const std::string& text, float& value) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> value;
  return !in.fail();
}

// The mean as the JSON writer writes numbers ("%.20g", ".0" after an integer
// text); a mean that is not finite writes the empty text.
std::string MeanText(float mean) {
  std::string text;
  if (!std::isfinite(mean)) return text;
  {
    yajl::Emitter emitter(&text, yajl::Form::kCompact);
    emitter.Double(static_cast<double>(mean));
  }
  return text;
}

}  // namespace

class OcrFieldAveAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  explicit OcrFieldAveAttributesIntegratorSession(std::vector<std::string> fields) : fields_(std::move(fields)) {}

  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    TakeTrailAndFlag(field);
    std::map<std::string, std::string> selected;
    if (fields_.empty()) {
      selected = field.attributes;
    } else {
      for (const std::string& name : fields_) {
        const auto found = field.attributes.find(name);
        if (found != field.attributes.end()) selected.insert(*found);
      }
    }
    for (const auto& [name, value] : selected) {
      float sample = 0.0f;
      if (!ReadFloat(value, sample)) {
        throw std::runtime_error("OcrFieldAveAttributesIntegratorSession found unsupported value \"" + value +
                                 "\" for attribute \"" + name + "\"");
      }
      samples_[name].push_back(sample);
    }
    std::map<std::string, std::string> means;
    for (const auto& [name, list] : samples_) {
      if (list.empty()) throw std::runtime_error("Error integrating attribute: " + name);
      float sum = list.front();
      for (std::size_t i = 1; i < list.size(); ++i) sum += list[i];
      means[name] = MeanText(sum / static_cast<float>(list.size()));
    }
    result_field_.attributes = std::move(means);
    ++count_;
  }
  // Keeps the count.
  void Reset() override {
    result_field_ = OcrField();
    samples_.clear();
  }

 private:
  std::vector<std::string> fields_;
  std::map<std::string, std::vector<float>> samples_;
};

OcrFieldAveAttributesIntegrator::OcrFieldAveAttributesIntegrator(const yajl::Node& settings, const arch::FilePath&) {
  if (settings.HasChild("fields")) settings.Child("fields").ToVector(fields_);
}

std::unique_ptr<OcrFieldIntegratorSession> OcrFieldAveAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<OcrFieldAveAttributesIntegratorSession>(fields_);
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldAveAttributesIntegrator::Create(const yajl::Node& settings,
                                                                            const arch::FilePath& base) const {
  return std::make_unique<OcrFieldAveAttributesIntegrator>(settings, base);
}

}  // namespace qz::ocr
