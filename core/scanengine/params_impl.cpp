#include "core/scanengine/params_impl.h"

#include <vector>

#include "common/exceptions.h"

namespace qz::scan {
namespace {

// Texts cross the public interface as C strings; a null one is refused
// before a std::string is made of it.
std::string Text(const char* text, const char* what) {
  if (text == nullptr) throw common::InvalidArgumentException(what);
  return text;
}

}  // namespace

bool ValidatorInterface::validate(const std::string&) const { return true; }

bool ValidatorEnum::validate(const std::string& value) const { return allowed_.count(value) != 0; }

std::unique_ptr<ValidatorInterface> CreateValidator(const yajl::Node& entry) {
  if (!entry.HasChild("type")) return std::make_unique<ValidatorInterface>();
  static const char* const kTags[] = {"default", "enum"};
  const std::string type = entry.Child("type").AsString();
  if (type == kTags[0]) return std::make_unique<ValidatorInterface>();
  if (type != kTags[1]) throw common::InvalidArgumentException(("Unexpected tag name: " + type).c_str());
  std::vector<std::string> values;
  entry.MaybeChild("pos_val").ToVector(values);
  std::set<std::string> allowed(values.begin(), values.end());
  if (allowed.empty()) throw common::InvalidArgumentException("Set of values cannot be empty");
  return std::make_unique<ValidatorEnum>(std::move(allowed));
}

ParamsMetaInfo::ParamsMetaInfo(const yajl::Node& section) {
  std::vector<std::string> keys;
  section.GetKeys(keys);
  for (const std::string& key : keys) {
    const yajl::Node member = section.Child(key);
    ParamMetaEntry entry;
    if (member.HasChild("default_val")) entry.default_value = member.Child("default_val").AsString();
    entry.validator = CreateValidator(member);
    entries_[key] = std::move(entry);
  }
}

bool ParamsMetaInfo::Validate(const std::string& key, const std::string& value) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) throw common::InvalidKeyException(("Invalid key \"" + key + "\"").c_str());
  return found->second.validator->validate(value);
}

void LoadParamsMetaInfo(ParamsMetaMap& out, const yajl::Node& node, const std::string& prefix, int depth) {
  if (depth > 0) {
    std::vector<std::string> keys;
    node.GetKeys(keys);
    for (const std::string& key : keys) {
      LoadParamsMetaInfo(out, node.MaybeChild(key), prefix.empty() ? key : prefix + "::" + key, depth - 1);
    }
    return;
  }
  out[prefix] = ParamsMetaInfo(node);
}

bool ParseBoolOption(const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  throw common::InvalidArgumentException("Invalid value for bool option");
}

ParamsImpl::ParamsImpl(const ParamsMetaInfo* meta) : meta_(meta) {
  if (meta_ == nullptr) return;
  for (const auto& [key, entry] : meta_->entries()) values_[key] = entry.default_value;
}

bool ParamsImpl::Has(const char* key) const { return values_.count(Text(key, "Params: key is null")) != 0; }

const char* ParamsImpl::Get(const char* key) const {
  const auto found = values_.find(Text(key, "Params: key is null"));
  if (found == values_.end()) throw common::InvalidKeyException("");
  return found->second.c_str();
}

bool ParamsImpl::Validate(const char* key, const char* value) const {
  if (meta_ == nullptr) throw common::InternalException("Meta information for storage is not initialized");
  return meta_->Validate(Text(key, "Params: key is null"), Text(value, "Params: value is null"));
}

void ParamsImpl::Set(const char* key, const char* value) {
  if (!Validate(key, value)) throw common::InvalidArgumentException((std::string("Ivalid value for option ") + key).c_str());
  values_[key] = value;
}

common::StringsMapIterator ParamsImpl::begin() const { return common::StringsMapIterator(values_.begin(), values_.end()); }
common::StringsMapIterator ParamsImpl::end() const { return common::StringsMapIterator(values_.end(), values_.end()); }

}  // namespace qz::scan
