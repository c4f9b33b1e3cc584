#include <set>

#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

namespace {

// The items of text + separator: the pieces before each separator, empty ones
// included. An empty separator cannot split, so the whole text is one item.
void AddItems(std::set<std::string>& items, const std::string& text, const std::string& separator) {
  if (separator.empty()) {
    items.insert(text);
    return;
  }
  const std::string rest = text + separator;
  std::size_t start = 0;
  for (std::size_t at = rest.find(separator); at != std::string::npos; at = rest.find(separator, start)) {
    items.insert(rest.substr(start, at - start));
    start = at + separator.size();
  }
}

}  // namespace

class OcrFieldMergeAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  OcrFieldMergeAttributesIntegratorSession(std::string separator, std::string attribute, std::string mode)
      : separator_(std::move(separator)), attribute_(std::move(attribute)), mode_(std::move(mode)) {}

  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    TakeTrailAndFlag(field);
    const auto carried = field.attributes.find(attribute_);
    if (carried == field.attributes.end()) return;
    const std::string& value = carried->second;
    for (const auto& [name, other] : field.attributes) {
      if (name != attribute_) result_field_.attributes[name] = other;
    }
    if (running_.empty()) {
      running_ = value;
    } else if (mode_ == "accumulate") {
      running_ += separator_ + value;
    } else if (mode_ == "unique") {
      std::set<std::string> items;
      const auto stored = result_field_.attributes.find(attribute_);
      if (stored != result_field_.attributes.end()) AddItems(items, stored->second, separator_);
      AddItems(items, value, separator_);
      std::string joined;
      for (const std::string& item : items) {
        if (&item != &*items.begin()) joined += ',';
        joined += item;
      }
      running_ = std::move(joined);
    }
    result_field_.attributes[attribute_] = running_;
    ++count_;
  }
  // Keeps the running value and the count.
  void Reset() override { result_field_ = OcrField(); }

 private:
  std::string separator_;
  std::string attribute_;
  std::string mode_;
  std::string running_;
};

OcrFieldMergeAttributesIntegrator::OcrFieldMergeAttributesIntegrator(const yajl::Node& settings,
                                                                     const arch::FilePath&) {
  if (settings.HasChild("separator")) separator_ = settings.Child("separator").AsString();
  if (settings.HasChild("attribute")) attribute_ = settings.Child("attribute").AsString();
  if (settings.HasChild("mode")) mode_ = settings.Child("mode").AsString();
}

std::unique_ptr<OcrFieldIntegratorSession> OcrFieldMergeAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<OcrFieldMergeAttributesIntegratorSession>(separator_, attribute_, mode_);
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldMergeAttributesIntegrator::Create(const yajl::Node& settings,
                                                                              const arch::FilePath& base) const {
  return std::make_unique<OcrFieldMergeAttributesIntegrator>(settings, base);
}

}  // namespace qz::ocr
