#pragma once
// Scanner options, information and chip-reading parameters: string-keyed
// value sets whose keys, defaults and accepted values come from the scanner
// configuration document of a scanner kind in the scan engine's bundle.
//
// A configuration document maps model keys ("default" and the maker's models)
// to sections ("info", "options", "params"); a section maps value keys to
// entries {"type": "default" | "enum", "info", "default_val", "pos_val"}. All
// values are strings. The engine keeps one ParamsMetaMap, filled once when a
// scanner kind is configured; every value set points into it.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/iterators.h"
#include "common/json_node.h"

namespace qz::scan {

// Accepts every value: the validator of "default" entries and of entries
// without "type".
class ValidatorInterface {
 public:
  virtual bool validate(const std::string& value) const;
  virtual ~ValidatorInterface() = default;
};

// Accepts exactly the listed values, byte for byte.
class ValidatorEnum : public ValidatorInterface {
 public:
  explicit ValidatorEnum(std::set<std::string> allowed) : allowed_(std::move(allowed)) {}
  bool validate(const std::string& value) const override;
  const std::set<std::string>& allowed() const { return allowed_; }

 private:
  std::set<std::string> allowed_;
};

// The validator of an entry. Failures: InvalidArgumentException
// "Unexpected tag name: <type>" and "Set of values cannot be empty"; the
// JSON node's errors for "type" or "pos_val" of the wrong kind.
std::unique_ptr<ValidatorInterface> CreateValidator(const yajl::Node& entry);

struct ParamMetaEntry {
  std::string default_value;
  // Shared by the copies of a meta information.
  std::shared_ptr<const ValidatorInterface> validator = std::make_shared<ValidatorInterface>();
};

// The entries of one section, by value key.
class ParamsMetaInfo {
 public:
  using Entries = std::map<std::string, ParamMetaEntry>;

  ParamsMetaInfo() = default;
  // One entry per member of the section object; a member that is not an
  // object counts as an empty entry.
  explicit ParamsMetaInfo(const yajl::Node& section);

  bool HasKey(const std::string& key) const { return entries_.count(key) != 0; }
  // A key without entry throws InvalidKeyException "Invalid key \"<key>\"".
  bool Validate(const std::string& key, const std::string& value) const;
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

// Sections by name: kind "::" model "::" section, e.g. ostrek::M-GAMMA::info.
using ParamsMetaMap = std::map<std::string, ParamsMetaInfo>;

// Fills `out` from a configuration node: at depth 0 the node is one section
// stored under `prefix`; above, every member recurses one level down with
// prefix "::" key (the key alone for an empty prefix).
void LoadParamsMetaInfo(ParamsMetaMap& out, const yajl::Node& node, const std::string& prefix, int depth);

// "true" or "false", exactly; anything else throws InvalidArgumentException
// "Invalid value for bool option".
bool ParseBoolOption(const std::string& text);

// The values behind one public Params: every key of its meta information with
// a value, starting from the defaults. A value set without meta information
// holds nothing and accepts nothing.
class ParamsImpl {
 public:
  ParamsImpl() = default;
  explicit ParamsImpl(const ParamsMetaInfo* meta);

  bool Has(const char* key) const;
  // InvalidKeyException with an empty message for a key the set lacks.
  const char* Get(const char* key) const;
  // Whether Set would take the value; a key without meta entry throws.
  bool Validate(const char* key, const char* value) const;
  // Validates and stores; a rejected value throws InvalidArgumentException
  // "Ivalid value for option <key>" and leaves the set unchanged.
  void Set(const char* key, const char* value);
  common::StringsMapIterator begin() const;
  common::StringsMapIterator end() const;

  const ParamsMetaInfo* meta() const { return meta_; }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  const ParamsMetaInfo* meta_ = nullptr;
  std::map<std::string, std::string> values_;
};

}  // namespace qz::scan
