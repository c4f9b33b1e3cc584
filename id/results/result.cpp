#include "id/id_result.h"

#include <utility>

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/id_result_impl.h"

namespace qz::id {

namespace {

template <typename Field>
bool Has(const std::map<std::string, Field>& fields, const char* name) {
  return fields.count(ApiText(name)) != 0;
}

// The presence test comes first so that the lookup itself cannot fail.
template <typename Field>
const Field& Get(const std::map<std::string, Field>& fields, const char* name,
                 const char* message_prefix) {
  std::string key = ApiText(name);
  const auto found = fields.find(key);
  if (found == fields.end()) Raise<common::InvalidKeyException>(message_prefix + key);
  return found->second;
}

template <typename Field>
void Set(std::map<std::string, Field>& fields, const char* name, const Field& field) {
  std::string key = ApiText(name);
  Field copy(field);
  fields.insert_or_assign(std::move(key), std::move(copy));
}

template <typename Iterator, typename Field>
Iterator Begin(const std::map<std::string, Field>& fields) {
  return Iterator(fields.cbegin(), fields.cend());
}

template <typename Iterator, typename Field>
Iterator End(const std::map<std::string, Field>& fields) {
  return Iterator(fields.cend(), fields.cend());
}

}  // namespace

IdResult::IdResult(bool is_terminal) : impl_(new IdResultImpl()) {
  impl_->is_terminal = is_terminal;
}

IdResult::IdResult(const IdResult& other) : impl_(new IdResultImpl(*other.impl_)) {}

IdResult& IdResult::operator=(const IdResult& other) {
  if (this != &other) {
    IdResultImpl* copy = new IdResultImpl(*other.impl_);
    std::swap(impl_, copy);
    delete copy;
  }
  return *this;
}

IdResult::~IdResult() { delete impl_; }

const char* IdResult::GetDocumentType() const { return impl_->document_type.c_str(); }
const common::StringsSet& IdResult::GetSeenTemplates() const { return impl_->seen_templates; }
const common::StringsSet& IdResult::GetTerminalTemplates() const {
  return impl_->terminal_templates;
}

std::int64_t IdResult::GetTemplateDetectionResultsCount() const {
  return static_cast<std::int64_t>(impl_->template_detection_results.size());
}

const IdTemplateDetectionResult& IdResult::GetTemplateDetectionResult(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= impl_->template_detection_results.size()) {
    throw common::InvalidKeyException(
        "IdResult::GetTemplateDetectionResult: template detection result index out of range");
  }
  return impl_->template_detection_results[static_cast<std::size_t>(index)];
}

std::int64_t IdResult::GetTemplateSegmentationResultsCount() const {
  return static_cast<std::int64_t>(impl_->template_segmentation_results.size());
}

const IdTemplateSegmentationResult& IdResult::GetTemplateSegmentationResult(int index) const {
  if (index < 0 ||
      static_cast<std::size_t>(index) >= impl_->template_segmentation_results.size()) {
    throw common::InvalidKeyException(
        "IdResult::GetTemplateSegmentationResult: template segmentation result index out of "
        "range");
  }
  return impl_->template_segmentation_results[static_cast<std::size_t>(index)];
}

bool IdResult::GetIsTerminal() const { return impl_->is_terminal; }
void IdResult::SetIsTerminal(bool is_terminal) { impl_->is_terminal = is_terminal; }

bool IdResult::HasTextField(const char* name) const { return Has(impl_->text_fields, name); }
const IdTextField& IdResult::GetTextField(const char* name) const {
  return Get(impl_->text_fields, name, "IdResult::GetTextField: no text field with name ");
}
IdTextFieldsMapIterator IdResult::TextFieldsBegin() const {
  return Begin<IdTextFieldsMapIterator>(impl_->text_fields);
}
IdTextFieldsMapIterator IdResult::TextFieldsEnd() const {
  return End<IdTextFieldsMapIterator>(impl_->text_fields);
}

bool IdResult::HasImageField(const char* name) const { return Has(impl_->image_fields, name); }
const IdImageField& IdResult::GetImageField(const char* name) const {
  return Get(impl_->image_fields, name, "IdResult::GetImageField: no image field with name ");
}
IdImageFieldsMapIterator IdResult::ImageFieldsBegin() const {
  return Begin<IdImageFieldsMapIterator>(impl_->image_fields);
}
IdImageFieldsMapIterator IdResult::ImageFieldsEnd() const {
  return End<IdImageFieldsMapIterator>(impl_->image_fields);
}

bool IdResult::HasAnimatedField(const char* name) const {
  return Has(impl_->animated_fields, name);
}

bool IdResult::HasCheckField(const char* name) const { return Has(impl_->check_fields, name); }
IdCheckFieldsMapIterator IdResult::CheckFieldsBegin() const {
  return Begin<IdCheckFieldsMapIterator>(impl_->check_fields);
}
IdCheckFieldsMapIterator IdResult::CheckFieldsEnd() const {
  return End<IdCheckFieldsMapIterator>(impl_->check_fields);
}

bool IdResult::HasForensicTextField(const char* name) const {
  return Has(impl_->forensic_text_fields, name);
}
IdTextFieldsMapIterator IdResult::ForensicTextFieldsBegin() const {
  return Begin<IdTextFieldsMapIterator>(impl_->forensic_text_fields);
}
IdTextFieldsMapIterator IdResult::ForensicTextFieldsEnd() const {
  return End<IdTextFieldsMapIterator>(impl_->forensic_text_fields);
}
void IdResult::SetForensicTextField(const char* name, const IdTextField& field) {
  Set(impl_->forensic_text_fields, name, field);
}

bool IdResult::HasForensicImageField(const char* name) const {
  return Has(impl_->forensic_image_fields, name);
}
void IdResult::SetForensicImageField(const char* name, const IdImageField& field) {
  Set(impl_->forensic_image_fields, name, field);
}

bool IdResult::HasForensicAnimatedField(const char* name) const {
  return Has(impl_->forensic_animated_fields, name);
}

bool IdResult::HasForensicCheckField(const char* name) const {
  return Has(impl_->forensic_check_fields, name);
}
const IdCheckField& IdResult::GetForensicCheckField(const char* name) const {
  return Get(impl_->forensic_check_fields, name,
             "IdResult::GetForensicCheckField: no forensic check field with name ");
}
IdCheckFieldsMapIterator IdResult::ForensicCheckFieldsBegin() const {
  return Begin<IdCheckFieldsMapIterator>(impl_->forensic_check_fields);
}
IdCheckFieldsMapIterator IdResult::ForensicCheckFieldsEnd() const {
  return End<IdCheckFieldsMapIterator>(impl_->forensic_check_fields);
}
void IdResult::SetForensicCheckField(const char* name, const IdCheckField& field) {
  Set(impl_->forensic_check_fields, name, field);
}

bool IdResult::HasRawTextField(const char* name) const {
  return Has(impl_->raw_text_fields, name);
}
const IdTextField& IdResult::GetRawTextField(const char* name) const {
  return Get(impl_->raw_text_fields, name,
             "IdResult::GetRawTextField: no raw text field with name ");
}

common::StringsSetIterator IdResult::CorrespondingRawFieldNamesBegin(
    const char* field_name) const {
  const auto found = impl_->raw_names_of_fields.find(ApiText(field_name));
  const std::set<std::string>& names =
      found == impl_->raw_names_of_fields.end() ? impl_->empty_name_set : found->second;
  return common::StringsSetIterator(names.cbegin(), names.cend());
}

common::StringsSetIterator IdResult::CorrespondingRawFieldNamesEnd(const char* field_name) const {
  const auto found = impl_->raw_names_of_fields.find(ApiText(field_name));
  const std::set<std::string>& names =
      found == impl_->raw_names_of_fields.end() ? impl_->empty_name_set : found->second;
  return common::StringsSetIterator(names.cend(), names.cend());
}

IdResultImpl& IdResult::GetImplementation() { return *impl_; }
const IdResultImpl& IdResult::GetImplementation() const { return *impl_; }

}  // namespace qz::id
