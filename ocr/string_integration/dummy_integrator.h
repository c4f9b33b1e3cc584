#pragma once
// "dummy": a string integrator that does not combine frames. Its session
// reports the last frame's value and trail (frame_count 1, mean_weight that
// frame's weight) and lets the optional stopper judge it; GetCount counts
// every frame. A clone starts reset. Settings: {"stopper": node or file}.

#include <memory>
#include <string>

#include "ocr/string_integration/ocr_string_integrator.h"

namespace qz::ocr {

class DummyIntegrator final : public OcrStringIntegrator {
 public:
  DummyIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::unique_ptr<Stopper> stopper_;
};

}  // namespace qz::ocr
