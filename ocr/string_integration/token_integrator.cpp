#include "ocr/string_integration/token_integrator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "ocr/internal/settings.h"
#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

using integration::WeightedMean;
using Variants = std::vector<OcrVariant>;

// One frame as integration uses it.
struct Token {
  OcrString value;  // every cell's variants by ascending code, as shares of their sum
  ConfidenceInfo trail;
  float weight = 0.0f;
  float confidence = 0.0f;  // the ranking
};

bool ByCode(const OcrVariant& a, const OcrVariant& b) { return a.value < b.value; }

// The first variant of a code-ordered list with the code, or null.
OcrVariant* FirstOfCode(Variants& variants, std::uint16_t code) {
  const auto found = std::lower_bound(variants.begin(), variants.end(), OcrVariant{code, 0.0f, 0.0f}, ByCode);
  return found != variants.end() && found->value == code ? &*found : nullptr;
}

// The same codes, position by position (both lists are in code order), so
// that pairing by position pairs equal codes.
bool SameCodes(const Variants& a, const Variants& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value) return false;
  }
  return true;
}

// The result cell's variants: its own (the last of a repeated code) and a
// zero variant for every code only the token has, in code order.
Variants CodeUnion(const Variants& result, const Variants& token) {
  Variants merged;
  merged.reserve(result.size() + token.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < result.size() || j < token.size()) {
    const bool from_result = j == token.size() || (i < result.size() && result[i].value <= token[j].value);
    const std::uint16_t code = from_result ? result[i].value : token[j].value;
    if (from_result) {
      while (i + 1 < result.size() && result[i + 1].value == code) ++i;
      merged.push_back(result[i++]);
    } else {
      merged.push_back(OcrVariant{code, 0.0f, 0.0f});
    }
    while (j < token.size() && token[j].value == code) ++j;
  }
  return merged;
}

// Appends the token's variant (the last of a repeated code) for every code the
// result cell lacks, keeping code order.
void ExtendByToken(Variants& result, const Variants& token) {
  const std::size_t own = result.size();
  for (std::size_t j = 0; j < token.size(); ++j) {
    if (j + 1 < token.size() && token[j + 1].value == token[j].value) continue;
    if (!std::binary_search(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(own), token[j], ByCode)) {
      result.push_back(token[j]);
    }
  }
  std::stable_sort(result.begin(), result.end(), ByCode);
}

class TokenIntegratorSession final : public OcrStringIntegratorSession {
 public:
  TokenIntegratorSession(const TokenIntegrator::Settings& settings, std::unique_ptr<StopperSession> stopper)
      : settings_(settings), stopper_(std::move(stopper)) {
    Reset();
  }
  TokenIntegratorSession(const TokenIntegratorSession& other)
      : settings_(other.settings_),
        tokens_(other.tokens_),
        result_(other.result_),
        stopper_(other.stopper_ ? other.stopper_->Clone() : nullptr) {}

  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    tokens_.push_back(MakeToken(field, integration::UsableWeight(weight)));
    Integrate();
    if (stopper_) stopper_->Update(result_, field, weight);
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::make_unique<TokenIntegratorSession>(*this);
  }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrStringIntegrationResult GetResult() const override { return result_; }
  void Reset() override {
    tokens_.clear();
    result_ = OcrStringIntegrationResult();
    if (stopper_) stopper_->Reset();
  }
  std::uint64_t GetCount() const override { return tokens_.size(); }

 private:
  Token MakeToken(const OcrField& field, float weight) const {
    Token token;
    token.trail = field.confidence;
    integration::MakeFinite(token.trail);
    token.weight = weight;
    token.value = field.value;
    integration::MakeFinite(token.value);
    for (OcrCell& cell : token.value.cells) {
      integration::SortVariantsByCode(cell.variants);
      integration::NormaliseConfidences(cell.variants);
    }
    const float base = settings_.use_input_cumulative_confidence ? token.trail.GetCumulativeConfidence()
                                                                 : integration::MeanTopMargin(token.value);
    token.confidence = std::pow(weight, settings_.weight_relevance) * base;
    return token;
  }

  // The positions of the tokens to merge, most confident first.
  std::vector<std::size_t> ChooseGroup() const {
    std::vector<std::size_t> order(tokens_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return integration::MoreConfident(tokens_[a].confidence, tokens_[b].confidence);
    });
    std::map<std::size_t, std::vector<std::size_t>> groups;  // by cell count
    for (const std::size_t position : order) {
      const std::size_t cells = tokens_[position].value.cells.size();
      const auto group = groups.find(cells);
      if (group != groups.end()) {
        group->second.push_back(position);
        if (static_cast<std::int64_t>(group->second.size()) == settings_.tokens_cutoff) return group->second;
      } else if (cells != 0 || settings_.integrate_empty_fields) {
        groups.emplace(cells, std::vector<std::size_t>{position});
      }
    }
    const std::vector<std::size_t>* largest = nullptr;
    for (const auto& [cells, members] : groups) {
      if (largest == nullptr || members.size() > largest->size()) largest = &members;
    }
    return largest == nullptr ? std::vector<std::size_t>{} : *largest;
  }

  void MergeCell(OcrCell& into, const OcrCell& cell, float merged_weight, float weight, float frames) const {
    into.quad = cell.quad;
    Variants& result = into.variants;
    const Variants& token = cell.variants;
    const bool paired = SameCodes(result, token);
    switch (settings_.cell_rule) {
      case TokenIntegrator::CellRule::kConfidenceSum:
        if (paired) {
          for (std::size_t i = 0; i < result.size(); ++i) {
            result[i].confidence =
                WeightedMean(token[i].confidence, weight, result[i].confidence, merged_weight, 1.0f, frames);
          }
        } else {
          result = CodeUnion(result, token);
          for (const OcrVariant& variant : token) {
            OcrVariant* target = FirstOfCode(result, variant.value);
            target->confidence =
                WeightedMean(target->confidence, merged_weight, variant.confidence, weight, frames, 1.0f);
          }
        }
        return;
      case TokenIntegrator::CellRule::kPresoftmaxSum:
        if (paired) {
          for (std::size_t i = 0; i < result.size(); ++i) {
            result[i].score = WeightedMean(token[i].score, weight, result[i].score, merged_weight, 1.0f, frames);
          }
        } else {
          ExtendByToken(result, token);
          for (const OcrVariant& variant : token) {
            OcrVariant* target = FirstOfCode(result, variant.value);
            target->score = WeightedMean(target->score, merged_weight, variant.score, weight, frames, 1.0f);
          }
        }
        break;
      case TokenIntegrator::CellRule::kPresoftmaxMax:
        if (paired) {
          for (std::size_t i = 0; i < result.size(); ++i) {
            if (weight * token[i].score > merged_weight * result[i].score) result[i].score = token[i].score;
          }
        } else {
          ExtendByToken(result, token);
          for (const OcrVariant& variant : token) {
            OcrVariant* target = FirstOfCode(result, variant.value);
            if (weight * variant.score > merged_weight * target->score) target->score = variant.score;
          }
        }
        break;
    }
    SoftmaxCellConfidences(into, 1.0f);
  }

  // Rebuilds the result from every stored token.
  void Integrate() {
    const std::vector<std::size_t> group = ChooseGroup();
    result_ = OcrStringIntegrationResult();
    std::vector<ConfidenceEntry> trail;
    float confidence = 1.0f;
    bool mismatch = false;
    for (const std::size_t position : group) {
      const Token& token = tokens_[position];
      const float weight = token.weight;
      const float token_confidence = token.trail.GetCumulativeConfidence();
      if (result_.frame_count == 0) {
        result_.value = token.value;
        result_.mean_weight = weight;
        result_.frame_count = 1;
        if (settings_.integrate_confidence_info) trail = token.trail.entries;
        confidence = token_confidence;
        continue;
      }
      const float frames = static_cast<float>(result_.frame_count);
      const float merged_weight = frames * result_.mean_weight;
      std::vector<OcrCell>& cells = result_.value.cells;
      for (std::size_t n = 0; n < cells.size(); ++n) {
        MergeCell(cells[n], token.value.cells[n], merged_weight, weight, frames);
      }
      if (settings_.integrate_confidence_info && !mismatch) {
        if (integration::SameTrailNames(trail, token.trail.entries)) {
          for (std::size_t k = 0; k < trail.size(); ++k) {
            trail[k].self_confidence = WeightedMean(trail[k].self_confidence, merged_weight,
                                                    token.trail.entries[k].self_confidence, weight, frames, 1.0f);
          }
        } else {
          mismatch = true;
        }
      }
      if (settings_.integrate_score) {
        for (std::size_t n = 0; n < cells.size(); ++n) {
          for (const OcrVariant& variant : token.value.cells[n].variants) {
            for (OcrVariant& target : cells[n].variants) {
              if (target.value != variant.value) continue;
              target.score = (frames * target.score + variant.score) / (frames + 1.0f);
              break;
            }
          }
        }
      }
      confidence = WeightedMean(token_confidence, weight, confidence, merged_weight, 1.0f, frames);
      result_.mean_weight = (merged_weight + weight) / (frames + 1.0f);
      ++result_.frame_count;
    }
    if (settings_.integrate_confidence_info && !mismatch) {
      if (result_.frame_count > 0) {
        integration::RecomputeCumulative(trail);
        result_.confidence.entries = std::move(trail);
      }
    } else {
      result_.confidence.entries = {ConfidenceEntry(kOcrStringIntegratorClassName, "token", confidence, confidence)};
    }
  }

  TokenIntegrator::Settings settings_;
  std::vector<Token> tokens_;
  OcrStringIntegrationResult result_;
  std::unique_ptr<StopperSession> stopper_;
};

}  // namespace

TokenIntegrator::TokenIntegrator(const yajl::Node& settings, const arch::FilePath& path) {
  if (settings.HasChild("cell_integration_method")) {
    const std::string method = settings.Child("cell_integration_method").AsString();
    if (method == "confidence_sumrule") {
      settings_.cell_rule = CellRule::kConfidenceSum;
    } else if (method == "presoftmax_sumrule") {
      settings_.cell_rule = CellRule::kPresoftmaxSum;
    } else if (method == "presoftmax_maxrule") {
      settings_.cell_rule = CellRule::kPresoftmaxMax;
    } else {
      throw std::runtime_error("TokenIntegrator: unknown cell integration method " + method);
    }
  }
  settings_.weight_relevance = internal::Setting(settings, "weight_relevance").AsFloat(0.0f);
  settings_.tokens_cutoff = internal::Setting(settings, "tokens_cutoff").AsInt(10);
  settings_.use_input_cumulative_confidence =
      internal::Setting(settings, "use_input_cumulative_confidence").AsBool(true);
  settings_.integrate_confidence_info = internal::Setting(settings, "integrate_confidence_info").AsBool(true);
  stopper_ = CreateConfiguredStopper(settings, path);
  settings_.integrate_score = internal::Setting(settings, "integrate_score").AsBool(false);
  if (settings.HasChild("integrate_empty_fields")) {
    settings_.integrate_empty_fields = settings.Child("integrate_empty_fields").AsBool();
  }
}

std::unique_ptr<OcrStringIntegratorSession> TokenIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<TokenIntegratorSession>(settings_, stopper_ ? stopper_->CreateSession() : nullptr);
}

std::unique_ptr<OcrStringIntegrator> TokenIntegrator::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<TokenIntegrator>(settings, path);
}

}  // namespace qz::ocr
