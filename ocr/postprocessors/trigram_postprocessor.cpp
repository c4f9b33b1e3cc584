#include "ocr/postprocessors/trigram_postprocessor.h"

#include <algorithm>

#include "ocr/internal/settings.h"
#include "ocr/ocr_string_utils.h"
#include "ocr/trigram/trigram_dictionary.h"

namespace qz::ocr {

namespace {

constexpr std::uint16_t kCyrillicE = 1045;   // Е
constexpr std::uint16_t kCyrillicYo = 1025;  // Ё

struct Folding {
  bool folded = false;
  float ratio_yo = 0.0f;
  float ratio_e = 0.0f;
};

OcrVariant* FirstOf(OcrCell& cell, std::uint16_t code) {
  for (OcrVariant& variant : cell.variants) {
    if (variant.value == code) return &variant;
  }
  return nullptr;
}

Folding FoldYo(OcrCell& cell) {
  Folding folding;
  OcrVariant* e = FirstOf(cell, kCyrillicE);
  OcrVariant* yo = FirstOf(cell, kCyrillicYo);
  if (e == nullptr || yo == nullptr) return folding;
  const float d = std::max(e->confidence, yo->confidence) + 1e-10f;
  folding.folded = true;
  folding.ratio_yo = (yo->confidence + 1e-10f) / d;
  folding.ratio_e = (e->confidence + 1e-10f) / d;
  e->confidence = std::max(e->confidence, yo->confidence);
  return folding;
}

void SortByCode(std::vector<OcrVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const OcrVariant& x, const OcrVariant& y) { return x.value < y.value; });
}

void Normalise(OcrCell& cell) {
  float sum = 0.0f;
  for (const OcrVariant& variant : cell.variants) sum += variant.confidence;
  if (sum > 0.0f) {
    for (OcrVariant& variant : cell.variants) variant.confidence /= sum;
  }
}

// Turns the cell into one variant per alphabet character, in alphabet order.
// A code listed twice is merged first (confidences added), so that position
// x always stands for alphabet character x.
void AlignCellToAlphabet(OcrCell& cell, const std::vector<std::uint16_t>& alphabet) {
  SortByCode(cell.variants);
  std::vector<OcrVariant> merged;
  for (const OcrVariant& variant : cell.variants) {
    if (!merged.empty() && merged.back().value == variant.value) {
      merged.back().confidence += variant.confidence;
    } else {
      merged.push_back(variant);
    }
  }
  cell.variants = std::move(merged);
  const bool same = cell.variants.size() == alphabet.size() &&
                    std::equal(alphabet.begin(), alphabet.end(), cell.variants.begin(),
                               [](std::uint16_t code, const OcrVariant& variant) { return variant.value == code; });
  if (same) return;
  std::vector<OcrVariant> aligned;
  aligned.reserve(alphabet.size());
  for (const OcrVariant& variant : cell.variants) {
    if (std::binary_search(alphabet.begin(), alphabet.end(), variant.value)) aligned.push_back(variant);
  }
  const std::size_t present = aligned.size();
  for (const std::uint16_t code : alphabet) {
    const auto end = aligned.begin() + static_cast<std::ptrdiff_t>(present);
    const bool has = std::find_if(aligned.begin(), end, [&](const OcrVariant& v) { return v.value == code; }) != end;
    if (!has) aligned.push_back({code, 0.0f, 0.0f});
  }
  cell.variants = std::move(aligned);
  Normalise(cell);
  SortByCode(cell.variants);
}

}  // namespace

TrigramPostprocessor::TrigramPostprocessor(const yajl::Node& settings, const arch::FilePath& path) {
  const std::string dictionary_path = internal::Setting(settings, "dictionary_path").AsString();
  const TrigramDictionaryModel model = LoadTrigramDictionary(path / dictionary_path);
  alphabet_ = model.alphabet;
  const std::size_t n = alphabet_.size();
  trigram_table_.assign(n * n * n, 0.0f);
  for (std::size_t i = 0; i < model.keys.size(); ++i) {
    const std::size_t m = static_cast<std::size_t>(model.keys[i]);
    const std::size_t a = m % n;
    const std::size_t b = (m / n) % n;
    const std::size_t c = (m / n / n) % n;
    trigram_table_[(a * n + b) * n + c] = static_cast<float>(model.values[i]);
  }
  postprocessing_weight_ = static_cast<float>(internal::Setting(settings, "postptocessing_weight").AsDouble());
  if (settings.HasChild("max_input_confidence")) {
    max_input_confidence_ = static_cast<float>(settings.Child("max_input_confidence").AsDouble());
  }
}

OcrString TrigramPostprocessor::ApplyModel(const OcrString& value) const {
  OcrString work = value;
  const std::size_t length = work.cells.size();
  if (length < 3) return work;
  const std::size_t n = alphabet_.size();
  std::vector<Folding> foldings(length);
  for (std::size_t t = 0; t < length; ++t) foldings[t] = FoldYo(work.cells[t]);
  for (OcrCell& cell : work.cells) AlignCellToAlphabet(cell, alphabet_);
  // The aligned distributions, one row of N per cell.
  std::vector<float> distributions(length * n);
  for (std::size_t t = 0; t < length; ++t) {
    for (std::size_t x = 0; x < n; ++x) distributions[t * n + x] = work.cells[t].variants[x].confidence;
  }

  const std::size_t cliques = length - 2;
  const std::size_t block = n * n * n;
  const std::size_t pairs = n * n;
  // The window: the current clique's forward-updated potentials and the
  // next clique's, the separators of both, and the backward separator.
  std::vector<float> current(block);
  std::vector<float> next(block);
  std::vector<float> forward(pairs);       // F(t)
  std::vector<float> next_forward(pairs);  // F(t + 1)
  std::vector<float> backward(pairs);      // G(t)
  std::vector<float> scores(length * n, 0.0f);

  const auto potentials = [&](std::size_t t, std::vector<float>& out) {
    const float* first = &distributions[t * n];
    const float* second = first + n;
    const float* third = second + n;
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < n; ++b) {
        // (second x first) x third x table, the order of every product.
        const float pair = second[b] * first[a];
        const float* row = &trigram_table_[(a * n + b) * n];
        float* target = &out[(a * n + b) * n];
        for (std::size_t c = 0; c < n; ++c) target[c] = pair * third[c] * row[c];
      }
    }
  };
  // Sums over the first position, each entry accumulated in ascending a.
  const auto separator = [&](const std::vector<float>& phi, std::vector<float>& out) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (std::size_t a = 0; a < n; ++a) {
      const float* block = &phi[a * n * n];
      for (std::size_t bc = 0; bc < n * n; ++bc) out[bc] += block[bc];
    }
  };

  potentials(0, current);  // psi(0) = phi(0)
  if (cliques > 1) separator(current, forward);
  for (std::size_t t = 0; t < cliques; ++t) {
    if (t + 1 < cliques) {
      potentials(t + 1, next);
      if (t + 2 < cliques) separator(next, next_forward);
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
          const float f = forward[a * n + b];
          for (std::size_t c = 0; c < n; ++c) next[(a * n + b) * n + c] *= f;
        }
      }
      for (std::size_t b = 0; b < n; ++b) {
        for (std::size_t c = 0; c < n; ++c) {
          float sum = 0.0f;
          for (std::size_t d = 0; d < n; ++d) sum += next[(b * n + c) * n + d];
          backward[b * n + c] = sum;
        }
      }
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
          for (std::size_t c = 0; c < n; ++c) {
            float f = forward[b * n + c];
            if (static_cast<double>(f) < 1e-60) f = 1.0f;
            float& belief = current[(a * n + b) * n + c];
            belief = belief / f * backward[b * n + c];
          }
        }
      }
    }
    for (std::size_t a = 0; a < n; ++a) {
      float sum = 0.0f;
      for (std::size_t b = 0; b < n; ++b) {
        for (std::size_t c = 0; c < n; ++c) sum += current[(a * n + b) * n + c];
      }
      scores[t * n + a] = sum;
    }
    if (t + 1 == cliques) {
      for (std::size_t b = 0; b < n; ++b) {
        float sum = 0.0f;
        for (std::size_t a = 0; a < n; ++a) {
          for (std::size_t c = 0; c < n; ++c) sum += current[(a * n + b) * n + c];
        }
        scores[(t + 1) * n + b] = sum;
      }
      for (std::size_t c = 0; c < n; ++c) {
        float sum = 0.0f;
        for (std::size_t a = 0; a < n; ++a) {
          for (std::size_t b = 0; b < n; ++b) sum += current[(a * n + b) * n + c];
        }
        scores[(t + 2) * n + c] = sum;
      }
    }
    std::swap(current, next);
    std::swap(forward, next_forward);
  }

  for (std::size_t t = 0; t < length; ++t) {
    OcrCell& cell = work.cells[t];
    for (std::size_t x = 0; x < n; ++x) cell.variants[x].confidence = scores[t * n + x];
    Normalise(cell);
    if (foldings[t].folded) {
      OcrVariant* e = FirstOf(cell, kCyrillicE);
      if (e != nullptr) {
        const float confidence = e->confidence;
        e->confidence = confidence * foldings[t].ratio_e;
        cell.variants.push_back({kCyrillicYo, confidence * foldings[t].ratio_yo, 0.0f});
      }
    }
    Normalise(cell);
  }
  return work;
}

void TrigramPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  for (auto& [name, field] : fields) {
    std::vector<OcrCell>& cells = field.value.cells;
    if (cells.size() < 3) continue;
    float lowest = 1.0f;
    for (const OcrCell& cell : cells) {
      if (cell.variants.size() >= 2) lowest = std::min(lowest, cell.variants[0].confidence);
    }
    if (lowest > max_input_confidence_) continue;
    OcrString model = ApplyModel(field.value);
    field.value = MergeStrings(model, field.value, postprocessing_weight_, 1.0f - postprocessing_weight_);
  }
}

std::unique_ptr<Postprocessor> TrigramPostprocessor::Create(const yajl::Node& settings,
                                                            const arch::FilePath& path) const {
  return std::make_unique<TrigramPostprocessor>(settings, path);
}

}  // namespace qz::ocr
