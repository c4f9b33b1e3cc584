#include <stdexcept>

#include "arch/load_guard.h"
#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

namespace {

// Feeding an attribute session is guarded like a load: an integrator file
// that names itself among its attribute integrators, directly or through
// other files, and is loaded lazily, would otherwise feed its own sessions
// without end.
constexpr char kAttributeSessionFeed[] = "attribute session feed";

}  // namespace

class MultiAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  explicit MultiAttributesIntegratorSession(MultiAttributesIntegrator::Entries& entries) : entries_(entries) {}

  void AddField(const OcrField& field, const std::vector<PixImg>& images, const std::string& name) override;
  // Keeps the attribute sessions.
  void Reset() override {
    result_field_ = OcrField();
    count_ = 0;
  }

 private:
  MultiAttributesIntegrator::Entries& entries_;
  std::map<std::string, std::unique_ptr<OcrFieldIntegratorSession>> sessions_;
};

void MultiAttributesIntegratorSession::AddField(const OcrField& field, const std::vector<PixImg>&,
                                                const std::string&) {
  for (const auto& attribute : field.attributes) {
    const std::string& name = attribute.first;
    // Without an entry of its own or a "__default__" an attribute gets no
    // session (and so never had one).
    auto found = entries_.find(name);
    if (found == entries_.end()) found = entries_.find("__default__");
    if (found == entries_.end()) continue;
    arch::LazyComponent<OcrFieldIntegrator>& entry = found->second;
    auto session = sessions_.find(name);
    if (session == sessions_.end()) session = sessions_.emplace(name, entry.Get()->CreateSession({}, {})).first;
    const arch::LoadGuard guard(kAttributeSessionFeed, entry.GetPath().GetLoader().get(), entry.GetPath().GetPath());
    session->second->AddField(field, {}, {});
  }
  // An attribute's own session wins for its name; others fill only what no
  // earlier session gave.
  for (const auto& [name, session] : sessions_) {
    const OcrFieldIntegrationResult result = session->GetResult();
    for (const auto& [key, value] : result.field.attributes) {
      if (key == name || result_field_.attributes.find(key) == result_field_.attributes.end()) {
        result_field_.attributes[key] = value;
      }
    }
  }
  ++count_;
}

MultiAttributesIntegrator::MultiAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base) {
  const yajl::Node list = settings.Child("attributes_list");
  std::vector<std::string> names;
  list.GetKeys(names);
  for (const std::string& name : names) {
    const yajl::Node member = list.Child(name);
    if (!member.IsString()) {
      throw std::runtime_error("Node 'attributes_list' must contain path to attribute integrator");
    }
    entries_[name].SetPath(base / member.AsString());
  }
}

std::unique_ptr<OcrFieldIntegratorSession> MultiAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<MultiAttributesIntegratorSession>(entries_);
}

std::unique_ptr<OcrFieldIntegrator> MultiAttributesIntegrator::Create(const yajl::Node& settings,
                                                                      const arch::FilePath& base) const {
  return std::make_unique<MultiAttributesIntegrator>(settings, base);
}

}  // namespace qz::ocr
