#pragma once
// "rover" and "rover_experimental": integrate strings whose lengths differ
// from frame to frame. A session keeps a network of character distributions
// (cells whose variants sum to 1); one configured code, the empty symbol,
// stands for "no character here". Every frame is aligned to the network by
// dynamic programming over the distance 0.5 x L1 between distributions (a
// match only when strictly cheaper than a skip; a tie between the two skips
// goes to the frame's side), aligned cells are merged in proportion to the
// weight merged so far and the frame's weight, cells present on one side only
// are merged with the empty symbol, and the integrated string keeps every
// position whose best character is at least its empty-symbol share times
// "weightOfEmptySymb".
//
// Settings: "stopper"; "integrate_confidence_info" (true: trails of the same
// shape are averaged entry by entry, otherwise the trail is one entry of the
// integrator's own); "WTN": {"empty_symbol": one character, required, ""
// refused with std::invalid_argument naming "WTN.empty_symbol";
// "weightOfEmptySymb": number, required}; "integrate_empty_fields" (false:
// strings without cells are ignored; true: they count as one empty
// position).
//
// "rover_experimental" differs in four points: merged variants score 0,
// output cells carry no second list, its trail entry is named
// "rover_experimental", and a frame whose trail does not fit the integrated
// one is refused, leaving the session as it was, with
// std::runtime_error "RoverIntegrator: incompatible histories while trying to
// integrate c_info (different number of confidence entries)" or "...
// c_info: (<class>, <type>) into (<class>, <type>)".
//
// GetCount counts every call, ignored ones included; a clone carries the
// whole state.

#include <cstdint>
#include <memory>
#include <string>

#include "ocr/string_integration/ocr_string_integrator.h"

namespace qz::ocr {

struct RoverSettings {
  bool integrate_confidence_info = true;
  std::uint16_t empty_symbol = 0;
  float empty_symbol_weight = 0.0f;
  bool integrate_empty_fields = false;
};

class RoverIntegrator final : public OcrStringIntegrator {
 public:
  RoverIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "rover"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::unique_ptr<Stopper> stopper_;
  RoverSettings settings_;
};

class RoverExperimentalIntegrator final : public OcrStringIntegrator {
 public:
  RoverExperimentalIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "rover_experimental"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::unique_ptr<Stopper> stopper_;
  RoverSettings settings_;
};

}  // namespace qz::ocr
