#include "mrz/selectors/anypassport_mrz_lines_selector.h"

#include "mrz/internal/candidate_lines.h"

namespace qz::ocr {

namespace {

constexpr std::size_t kPassportLineLength = 44;

}  // namespace

AnypassportMrzLinesSelector::AnypassportMrzLinesSelector(const yajl::Node& settings, const arch::FilePath&) {
  settings.Child("output_fields").ToVector(output_fields_);
}

void AnypassportMrzLinesSelector::Postprocess(OcrFieldCollection& fields,
                                              const std::map<std::string, std::string>&) const {
  const std::size_t required = output_fields_.size();
  std::vector<internal::CandidateLine> candidates;
  if (!internal::TakeSortedCandidates(fields, required, candidates)) return;
  const std::size_t count = candidates.size();
  std::size_t start = 0;
  if (count > required) {
    bool found = false;
    // A pair is measured only where its second line exists, whatever the
    // number of required lines.
    for (std::size_t j = count - required + 1; j-- > 0;) {
      if (j + 1 < count && candidates[j].value.cells.size() == kPassportLineLength &&
          candidates[j + 1].value.cells.size() == kPassportLineLength) {
        start = j;
        found = true;
        break;
      }
    }
    if (!found) {
      float best = 0.0f;
      for (std::size_t s = count - required + 1; s-- > 0;) {
        float sum = 0.0f;
        std::size_t cells = 0;
        for (std::size_t k = 0; k < required; ++k) {
          for (const OcrCell& cell : candidates[s + k].value.cells) {
            sum += cell.GetBestByConfidence().confidence;
            ++cells;
          }
        }
        const float score = sum / static_cast<float>(cells == 0 ? 1 : cells);
        if (score > best) {
          best = score;
          start = s;
        }
      }
    }
  }
  std::vector<internal::CandidateLine> selection(std::make_move_iterator(candidates.begin() + start),
                                                 std::make_move_iterator(candidates.begin() + start + required));
  internal::StoreSelection(fields, std::move(selection), output_fields_);
}

std::unique_ptr<Postprocessor> AnypassportMrzLinesSelector::Create(const yajl::Node& settings,
                                                                   const arch::FilePath& path) const {
  return std::make_unique<AnypassportMrzLinesSelector>(settings, path);
}

}  // namespace qz::ocr
