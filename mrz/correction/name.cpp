// "mrz_wrdgen_name": the name field shaped as an MRZ name.

#include <algorithm>
#include <array>
#include <stdexcept>

#include "mrz/internal/wrdgen_frame.h"
#include "mrz/mrz_cyrillic.h"
#include "mrz/mrz_lines.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_name";
constexpr char kRussianVisaType[] = "mrz.rus.visa";
constexpr std::int32_t kFiller = kMrzFiller;
// Names of these issuing states may begin with up to three fillers.
constexpr std::array<const char*, 5> kLeadingFillerIssuers = {"BTN", "IDN", "IND", "PAK", "IRQ"};
constexpr int kMaxLeadingFillers = 3;

bool AllowsLeadingFillers(const std::string& issuer) {
  return std::find(kLeadingFillerIssuers.begin(), kLeadingFillerIssuers.end(), issuer) !=
         kLeadingFillerIssuers.end();
}

bool IsNameCharacter(std::int32_t code, bool mourzillic) {
  if (mourzillic) return code >= 0 && code <= 0xFFFF && IsMrzTransliterable(static_cast<std::uint16_t>(code));
  return code < '0' || code > '9';
}

// A cell read as a filler: the '<' variant moves to the front, the codes
// before it one place down; confidences and scores stay where they are.
void ReadAsFiller(OcrCell& cell) {
  std::vector<OcrVariant>& variants = cell.variants;
  for (std::size_t k = 0; k < variants.size(); ++k) {
    if (variants[k].value != static_cast<std::uint16_t>(kMrzFiller)) continue;
    for (std::size_t i = k; i > 0; --i) variants[i].value = variants[i - 1].value;
    variants[0].value = static_cast<std::uint16_t>(kMrzFiller);
    return;
  }
}

struct Run {
  std::size_t start;
  std::size_t end;
};

}  // namespace

void SuppressStrayWords(OcrString& string) {
  const std::size_t n = string.cells.size();
  if (n == 0) return;
  const std::vector<std::uint16_t> best = OcrString::GetBestUtf16(string);
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n;) {
    if (best[i] != static_cast<std::uint16_t>(kMrzFiller)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && best[i] == static_cast<std::uint16_t>(kMrzFiller)) ++i;
    runs.push_back(Run{start, i});
  }
  // A word that ends the string is measured against a run as long as the
  // last one, standing after the end.
  if (!runs.empty() && runs.back().end != n) runs.push_back(Run{n, n + (runs.back().end - runs.back().start)});
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
    const std::size_t shorter = std::min(runs[r].end - runs[r].start, runs[r + 1].end - runs[r + 1].start);
    const std::size_t word = runs[r + 1].start - runs[r].end;
    if (shorter <= 2 || word >= shorter) continue;
    for (std::size_t i = runs[r].end; i < runs[r + 1].start; ++i) ReadAsFiller(string.cells[i]);
  }
}

bool NameCandidateTest(const std::int32_t* codes, int len, void* context) {
  const auto& search = *static_cast<const NameSearchContext*>(context);
  const bool leading_allowed = AllowsLeadingFillers(search.issuer);
  int first = 0;
  while (first < len && codes[first] == kFiller) ++first;
  if (first == len) return len <= kMaxLeadingFillers && leading_allowed;
  if (first > kMaxLeadingFillers || (first > 0 && !leading_allowed)) return false;
  int end = len;
  while (end > 0 && codes[end - 1] == kFiller) --end;
  bool twin_allowed = search.allow_twin_filler;
  for (int i = first; i < end;) {
    if (codes[i] == kFiller) {
      int j = i;
      while (j < end && codes[j] == kFiller) ++j;
      if (j - i >= 2) {
        if (!twin_allowed) return false;
        twin_allowed = false;
      }
      i = j;
      continue;
    }
    if (!IsNameCharacter(codes[i], search.is_mourzillic)) return false;
    ++i;
  }
  return true;
}

WrdgenNamePostprocessor::WrdgenNamePostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : data_field_name_(settings.Child("data_field_name").AsString()),
      issuer_field_name_(settings.Child("issuer_field_name").AsString()),
      type_field_name_(settings.Child("type_field_name").AsString()),
      depth_(internal::ReadWrdgenDepth(settings)),
      substitution_weight_(settings.Child("substitution_weight").AsDouble()),
      allow_twin_filler_(settings.Child("allow_twin_filler").AsBool()),
      is_mourzillic_(settings.Child("is_mourzillic").AsBool()) {}

void WrdgenNamePostprocessor::Postprocess(OcrFieldCollection& fields,
                                          const std::map<std::string, std::string>&) const {
  OcrField& field = internal::RequireField(fields, data_field_name_);
  const OcrField& type_field = internal::RequireField(fields, type_field_name_);
  OcrString::SortVariantsByConfidence(field.value);
  SuppressStrayWords(field.value);
  const std::string type = OcrString::GetBestString(type_field.value);
  NameSearchContext context{allow_twin_filler_, is_mourzillic_, "RUS"};
  if (type != kRussianVisaType) {
    context.issuer = OcrString::GetBestString(internal::RequireField(fields, issuer_field_name_).value);
  }
  internal::CorrectField(field, &NameCandidateTest, &context, depth_, kKey);
}

std::unique_ptr<Postprocessor> WrdgenNamePostprocessor::Create(const yajl::Node& settings,
                                                               const arch::FilePath& path) const {
  return std::make_unique<WrdgenNamePostprocessor>(settings, path);
}

}  // namespace qz::ocr
