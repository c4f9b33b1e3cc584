#pragma once
// A field integrator for the formatter tests, registered under the test key
// "test_attributes_union": its result carries the union of the attributes of
// the fields added (a later value of a name replacing an earlier one) and
// counts the fields.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr::testing {

class AttributesUnionSession final : public OcrFieldIntegratorSession {
 public:
  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    for (const auto& [name, value] : field.attributes) result_.field.attributes[name] = value;
    ++count_;
  }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrFieldIntegrationResult GetResult() const override { return result_; }
  void Reset() override { *this = AttributesUnionSession(); }
  std::size_t GetCount() const override { return count_; }

 private:
  OcrFieldIntegrationResult result_;
  std::size_t count_ = 0;
};

class AttributesUnionIntegrator final : public OcrFieldIntegrator {
 public:
  AttributesUnionIntegrator(const yajl::Node&, const arch::FilePath&) {}
  std::string GetName() const override { return "test_attributes_union"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(const std::map<std::string, std::string>&,
                                                           const std::map<std::string, std::string>&) const override {
    return std::make_unique<AttributesUnionSession>();
  }
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override {
    return std::make_unique<AttributesUnionIntegrator>(settings, base);
  }
};

inline void RegisterAttributesUnion() {
  arch::RegisterImpl<OcrFieldIntegrator, AttributesUnionIntegrator>("test_attributes_union");
}

inline constexpr char kAttributesUnion[] =
    R"({"mclass": "OcrFieldIntegrator", "type": "test_attributes_union", "settings": {}})";

}  // namespace qz::ocr::testing
