#include "ocr/string_integration/rover_integrator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/utf_conversions.h"
#include "ocr/internal/settings.h"
#include "ocr/string_integration/integration_math.h"
#include "ocr/string_integration/internal/rover_alignment.h"

namespace qz::ocr {

namespace integration {

float CellDistance(std::span<const OcrVariant> a, std::span<const OcrVariant> b) {
  float total = 0.0f;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].value < b[j].value) {
      total += a[i++].confidence;
    } else if (b[j].value < a[i].value) {
      total += b[j++].confidence;
    } else {
      total += std::fabs(a[i++].confidence - b[j++].confidence);
    }
  }
  for (; i < a.size(); ++i) total += a[i].confidence;
  for (; j < b.size(); ++j) total += b[j].confidence;
  return 0.5f * total;
}

float AlignToNetwork(const std::vector<Variants>& network, const std::vector<Variants>& frame, const Variants& gap,
                     std::vector<std::uint8_t>& steps) {
  const std::size_t m = network.size();
  const std::size_t n = frame.size();
  const std::size_t width = n + 1;
  steps.assign((m + 1) * width, kRoverFrameOnly);
  std::vector<float> frame_gap(n);
  for (std::size_t j = 0; j < n; ++j) frame_gap[j] = CellDistance(frame[j], gap);
  // Two rows of costs suffice; the steps keep the whole table for the trace.
  std::vector<float> above(width);
  std::vector<float> row(width);
  above[0] = 0.0f;
  for (std::size_t j = 1; j <= n; ++j) above[j] = above[j - 1] + frame_gap[j - 1];
  for (std::size_t i = 1; i <= m; ++i) {
    const Variants& cell = network[i - 1];
    const float cell_gap = CellDistance(cell, gap);
    std::uint8_t* step = steps.data() + i * width;
    row[0] = above[0] + cell_gap;
    step[0] = kRoverNetworkOnly;
    for (std::size_t j = 1; j <= n; ++j) {
      const float diagonal = above[j - 1] + CellDistance(cell, frame[j - 1]);
      const float up = above[j] + cell_gap;
      const float left = row[j - 1] + frame_gap[j - 1];
      const float low = left < up ? left : up;
      if (low > diagonal) {
        row[j] = diagonal;
        step[j] = kRoverMatch;
      } else if (left > up) {
        row[j] = up;
        step[j] = kRoverNetworkOnly;
      } else {
        row[j] = left;
        step[j] = kRoverFrameOnly;
      }
    }
    std::swap(above, row);
  }
  return above[n];
}

}  // namespace integration

namespace {

using integration::Variants;

constexpr char kIncompatibleCount[] =
    "RoverIntegrator: incompatible histories while trying to integrate c_info (different number of confidence "
    "entries)";

Variants ByCode(const Variants& variants) {
  Variants sorted = variants;
  integration::SortVariantsByCode(sorted);
  return sorted;
}

// What differs between the two integrators.
struct RoverKind {
  const char* type_name;
  bool keeps_scores;     // merged variants carry the weighted scores
  bool keeps_aux;        // output cells copy the network cell's second list
  bool refuses_misfits;  // a trail that does not fit the history is an error
};

constexpr RoverKind kRover = {"rover", true, true, false};
constexpr RoverKind kRoverExperimental = {"rover_experimental", false, false, true};

// The one implementation behind both session classes.
class RoverSessionBase : public OcrStringIntegratorSession {
 public:
  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    weight = integration::UsableWeight(weight);
    ConfidenceInfo trail = field.confidence;
    integration::MakeFinite(trail);
    const bool integrates = !field.value.cells.empty() || settings_.integrate_empty_fields;
    if (integrates && kind_.refuses_misfits) CheckTrailFits(trail);
    ++calls_;
    if (!integrates) return;

    OcrCell gap;
    gap.variants.push_back(OcrVariant{settings_.empty_symbol, 1.0f, 0.0f});
    gap.confidence = 1.0f;
    std::vector<OcrCell> cells;
    if (field.value.cells.empty()) {
      cells.push_back(gap);
    } else {
      OcrString value = field.value;
      integration::MakeFinite(value);
      cells = std::move(value.cells);
      for (OcrCell& cell : cells) integration::NormaliseConfidences(cell.variants);
    }
    if (network_.empty()) {
      network_ = std::move(cells);
      weight_sum_ = weight;
    } else {
      AlignAndMerge(cells, gap, weight);
      weight_sum_ += weight;
    }
    ++integrated_;
    RebuildString();

    const float frames_before = static_cast<float>(result_.frame_count);
    const float weight_before = result_.mean_weight;
    result_.frame_count = static_cast<std::int32_t>(std::min<std::uint64_t>(calls_, INT32_MAX));
    result_.mean_weight = weight_sum_ / static_cast<float>(calls_);
    IntegrateTrail(trail, frames_before, weight_before, weight);
    if (stopper_) stopper_->Update(result_, field, weight);
  }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrStringIntegrationResult GetResult() const override { return result_; }
  void Reset() override {
    result_ = OcrStringIntegrationResult();
    history_.clear();
    network_.clear();
    calls_ = 0;
    integrated_ = 0;
    if (stopper_) stopper_->Reset();
  }
  std::uint64_t GetCount() const override { return calls_; }

 protected:
  RoverSessionBase(const RoverKind& kind, const RoverSettings& settings, std::unique_ptr<StopperSession> stopper)
      : kind_(kind), settings_(settings), stopper_(std::move(stopper)) {}
  RoverSessionBase(const RoverSessionBase& other)
      : OcrStringIntegratorSession(other),
        kind_(other.kind_),
        settings_(other.settings_),
        result_(other.result_),
        history_(other.history_),
        stopper_(other.stopper_ ? other.stopper_->Clone() : nullptr),
        network_(other.network_),
        weight_sum_(other.weight_sum_),
        calls_(other.calls_),
        integrated_(other.integrated_) {}

 private:
  // Refuses, before anything changes, a trail that could not be averaged
  // into the history.
  void CheckTrailFits(const ConfidenceInfo& trail) const {
    if (result_.frame_count == 0 || !settings_.integrate_confidence_info) return;
    if (trail.entries.size() != history_.size()) throw std::runtime_error(kIncompatibleCount);
    for (std::size_t k = 0; k < history_.size(); ++k) {
      const ConfidenceEntry& in = trail.entries[k];
      const ConfidenceEntry& kept = history_[k];
      if (in.class_name != kept.class_name || in.type_name != kept.type_name) {
        throw std::runtime_error("RoverIntegrator: incompatible histories while trying to integrate c_info: (" +
                                 in.class_name + ", " + in.type_name + ") into (" + kept.class_name + ", " +
                                 kept.type_name + ")");
      }
    }
  }

  // Both sides' variants in code order, weighed a and b (frames counted
  // alike when both weights are 0), as shares of their sum.
  OcrCell Merge(const Variants& a, float wa, const Variants& b, float wb) const {
    if (!(wa + wb > 0.0f)) {
      wa = static_cast<float>(integrated_);
      wb = 1.0f;
    }
    OcrCell cell;
    cell.confidence = 1.0f;
    Variants& out = cell.variants;
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
      if (j == b.size() || (i < a.size() && a[i].value < b[j].value)) {
        out.push_back(OcrVariant{a[i].value, wa * a[i].confidence, wa * a[i].score});
        ++i;
      } else if (i == a.size() || b[j].value < a[i].value) {
        out.push_back(OcrVariant{b[j].value, wb * b[j].confidence, wb * b[j].score});
        ++j;
      } else {
        out.push_back(
            OcrVariant{a[i].value, wa * a[i].confidence + wb * b[j].confidence, wa * a[i].score + wb * b[j].score});
        ++i;
        ++j;
      }
    }
    if (!kind_.keeps_scores) {
      for (OcrVariant& variant : out) variant.score = 0.0f;
    }
    integration::NormaliseConfidences(out);
    return cell;
  }

  void AlignAndMerge(const std::vector<OcrCell>& cells, const OcrCell& gap, float weight) {
    std::vector<Variants> network(network_.size());
    for (std::size_t i = 0; i < network_.size(); ++i) network[i] = ByCode(network_[i].variants);
    std::vector<Variants> frame(cells.size());
    for (std::size_t j = 0; j < cells.size(); ++j) frame[j] = ByCode(cells[j].variants);
    const Variants& empty = gap.variants;
    std::vector<std::uint8_t> steps;
    integration::AlignToNetwork(network, frame, empty, steps);

    const float merged = weight_sum_;
    const std::size_t width = frame.size() + 1;
    std::vector<OcrCell> reversed;
    reversed.reserve(network.size() + frame.size());
    std::size_t i = network.size();
    std::size_t j = frame.size();
    while (i > 0 || j > 0) {
      switch (steps[i * width + j]) {
        case integration::kRoverMatch:
          reversed.push_back(Merge(network[i - 1], merged, frame[j - 1], weight));
          --i;
          --j;
          break;
        case integration::kRoverNetworkOnly:
          reversed.push_back(Merge(network[i - 1], merged, empty, weight));
          --i;
          break;
        case integration::kRoverFrameOnly:
          reversed.push_back(Merge(empty, merged, frame[j - 1], weight));
          --j;
          break;
        default:
          throw std::runtime_error("Undefined path in rover dp");
      }
    }
    network_.assign(reversed.rbegin(), reversed.rend());
  }

  void RebuildString() {
    std::vector<OcrCell>& out = result_.value.cells;
    out.clear();
    for (const OcrCell& cell : network_) {
      float best = 0.0f;
      float gap = 0.0f;
      bool any = false;
      for (const OcrVariant& variant : cell.variants) {
        if (variant.value == settings_.empty_symbol) {
          gap = variant.confidence;
        } else if (!any || integration::MoreConfident(variant.confidence, best)) {
          best = variant.confidence;
          any = true;
        }
      }
      if (!(best >= gap * settings_.empty_symbol_weight)) continue;
      OcrCell kept;
      kept.confidence = 1.0f;
      for (const OcrVariant& variant : cell.variants) {
        if (variant.value != settings_.empty_symbol) kept.variants.push_back(variant);
      }
      integration::NormaliseConfidences(kept.variants);
      integration::SortVariantsByConfidence(kept.variants);
      if (kind_.keeps_aux) kept.aux_values = cell.aux_values;
      out.push_back(std::move(kept));
    }
  }

  void SetOwnEntry(float confidence) {
    result_.confidence.entries = {
        ConfidenceEntry(kOcrStringIntegratorClassName, kind_.type_name, confidence, confidence)};
  }

  void IntegrateTrail(const ConfidenceInfo& trail, float frames, float mean_weight, float weight) {
    const float confidence = trail.GetCumulativeConfidence();
    const float before = frames * mean_weight;
    if (frames == 0.0f) {
      if (!settings_.integrate_confidence_info) return SetOwnEntry(confidence);
      history_ = trail.entries;
      if (history_.empty()) return;
    } else if (settings_.integrate_confidence_info && integration::SameTrailNames(trail.entries, history_)) {
      for (std::size_t k = 0; k < history_.size(); ++k) {
        history_[k].self_confidence = integration::WeightedMean(history_[k].self_confidence, before,
                                                                trail.entries[k].self_confidence, weight, frames, 1.0f);
      }
    } else {
      // The frames before count as certain.
      return SetOwnEntry(integration::WeightedMean(confidence, weight, 1.0f, before, 1.0f, frames));
    }
    integration::RecomputeCumulative(history_);
    result_.confidence.entries = history_;
  }

  RoverKind kind_;
  RoverSettings settings_;
  OcrStringIntegrationResult result_;
  std::vector<ConfidenceEntry> history_;
  std::unique_ptr<StopperSession> stopper_;
  std::vector<OcrCell> network_;
  float weight_sum_ = 0.0f;
  std::uint64_t calls_ = 0;
  std::uint64_t integrated_ = 0;  // frames in the network since Reset
};

}  // namespace

class RoverIntegratorSession final : public RoverSessionBase {
 public:
  RoverIntegratorSession(const RoverSettings& settings, std::unique_ptr<StopperSession> stopper)
      : RoverSessionBase(kRover, settings, std::move(stopper)) {
    Reset();
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::unique_ptr<OcrStringIntegratorSession>(new RoverIntegratorSession(*this));
  }

 private:
  RoverIntegratorSession(const RoverIntegratorSession&) = default;
};

class RoverExperimentalIntegratorSession final : public RoverSessionBase {
 public:
  RoverExperimentalIntegratorSession(const RoverSettings& settings, std::unique_ptr<StopperSession> stopper)
      : RoverSessionBase(kRoverExperimental, settings, std::move(stopper)) {
    Reset();
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::unique_ptr<OcrStringIntegratorSession>(new RoverExperimentalIntegratorSession(*this));
  }

 private:
  RoverExperimentalIntegratorSession(const RoverExperimentalIntegratorSession&) = default;
};

namespace {

RoverSettings ReadRoverSettings(const yajl::Node& settings) {
  RoverSettings out;
  out.integrate_confidence_info = internal::Setting(settings, "integrate_confidence_info").AsBool(true);
  const std::vector<std::uint16_t> symbol = common::Utf8ToUtf16(settings.Child("WTN").Child("empty_symbol").AsString());
  if (symbol.empty()) throw std::invalid_argument("WTN.empty_symbol must name one character, not be empty");
  out.empty_symbol = symbol.front();
  out.empty_symbol_weight = static_cast<float>(settings.Child("WTN").Child("weightOfEmptySymb").AsDouble());
  if (settings.HasChild("integrate_empty_fields")) {
    out.integrate_empty_fields = settings.Child("integrate_empty_fields").AsBool(false);
  }
  return out;
}

}  // namespace

RoverIntegrator::RoverIntegrator(const yajl::Node& settings, const arch::FilePath& path)
    : stopper_(CreateConfiguredStopper(settings, path)), settings_(ReadRoverSettings(settings)) {}

std::unique_ptr<OcrStringIntegratorSession> RoverIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<RoverIntegratorSession>(settings_, stopper_ ? stopper_->CreateSession() : nullptr);
}

std::unique_ptr<OcrStringIntegrator> RoverIntegrator::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<RoverIntegrator>(settings, path);
}

RoverExperimentalIntegrator::RoverExperimentalIntegrator(const yajl::Node& settings, const arch::FilePath& path)
    : stopper_(CreateConfiguredStopper(settings, path)), settings_(ReadRoverSettings(settings)) {}

std::unique_ptr<OcrStringIntegratorSession> RoverExperimentalIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<RoverExperimentalIntegratorSession>(settings_,
                                                              stopper_ ? stopper_->CreateSession() : nullptr);
}

std::unique_ptr<OcrStringIntegrator> RoverExperimentalIntegrator::Create(const yajl::Node& settings,
                                                                         const arch::FilePath& path) const {
  return std::make_unique<RoverExperimentalIntegrator>(settings, path);
}

}  // namespace qz::ocr
