// "mrz_wrdgen_doccode": the two-character document code against word lists.

#include <stdexcept>

#include "mrz/internal/wrdgen_frame.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_doccode";

std::map<std::string, std::vector<WordList>> ReadDictionarySets(const yajl::Node& sets, const arch::FilePath& path) {
  std::map<std::string, std::vector<WordList>> out;
  std::vector<std::string> issuers;
  sets.GetKeys(issuers);  // refuses a node that is not an object
  for (std::size_t i = 0; i < issuers.size(); ++i) {
    if (out.count(issuers[i]) != 0) throw std::runtime_error("Issuer: " + issuers[i] + " is already exist");
    out[issuers[i]] = internal::ReadWordLists(sets.At(i), path);
  }
  return out;
}

}  // namespace

bool DocCodeCandidateTest(const std::int32_t* codes, int len, void* context) {
  if (len != 2) return false;
  const auto& search = *static_cast<const DocCodeSearchContext*>(context);
  if (internal::ListHasPrefix(search.lists->main, codes, 2)) return true;
  for (const WordList& list : search.lists->additional) {
    if (internal::ListHasPrefix(list, codes, 2)) return true;
  }
  const auto issuer = search.dictionary_sets->find(search.issuer);
  if (issuer == search.dictionary_sets->end()) return false;
  for (const WordList& list : issuer->second) {
    if (internal::ListHasPrefix(list, codes, 2)) return true;
  }
  return false;
}

WrdgenDocCodePostprocessor::WrdgenDocCodePostprocessor(const yajl::Node& settings, const arch::FilePath& path)
    : data_field_name_(settings.Child("data_field_name").AsString()) {
  depth_ = internal::ReadWrdgenDepth(settings);
  substitution_weight_ = settings.Child("substitution_weight").AsDouble();
  rare_substitution_weight_ = settings.Child("rare_substitution_weight").AsDouble();
  lists_ = internal::ReadWrdgenWordLists(settings, path);
  if (settings.Child("use_dictionary_sets").AsInt() != 0) {
    issuer_field_name_ = settings.Child("issuer_field_name").AsString();
    dictionary_sets_ = ReadDictionarySets(settings.Child("dictionary_sets"), path);
  }
}

void WrdgenDocCodePostprocessor::Postprocess(OcrFieldCollection& fields,
                                             const std::map<std::string, std::string>&) const {
  OcrField& field = internal::RequireField(fields, data_field_name_);
  OcrString::SortVariantsByConfidence(field.value);
  if (field.value.cells.size() != 2) {
    internal::AppendFailureEntry(field, kKey);
    return;
  }
  DocCodeSearchContext context{&lists_, &dictionary_sets_, ""};
  if (!issuer_field_name_.empty()) {
    context.issuer = OcrString::GetBestString(internal::RequireField(fields, issuer_field_name_).value);
  }
  internal::CorrectField(field, &DocCodeCandidateTest, &context, depth_, kKey);
}

std::unique_ptr<Postprocessor> WrdgenDocCodePostprocessor::Create(const yajl::Node& settings,
                                                                  const arch::FilePath& path) const {
  return std::make_unique<WrdgenDocCodePostprocessor>(settings, path);
}

}  // namespace qz::ocr
