#include "mrz/mrz_pattern_store.h"

#include <stdexcept>

#include "common/json_document.h"
#include "common/utf_conversions.h"

namespace qz::ocr {

namespace {

std::wstring ToWide(const std::string& utf8) {
  const std::u32string text = common::Utf8ToUtf32(utf8);
  return std::wstring(text.begin(), text.end());
}

std::vector<std::wstring> ReadWideStrings(const yajl::Node& array) {
  std::vector<std::string> texts;
  array.ToVector(texts);
  std::vector<std::wstring> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(ToWide(text));
  return out;
}

[[noreturn]] void Refuse(const std::string& name, const std::string& defect) {
  throw std::runtime_error("MRZ type file " + name + ": " + defect);
}

}  // namespace

std::size_t CountMrzPatternCombinations(std::size_t lines, std::size_t starts) {
  std::size_t count = 1;
  for (std::size_t i = 0; i < lines; ++i) {
    if (starts != 0 && count > kMaxMrzPatternCombinations / starts) return 0;
    count *= starts;
  }
  return count;
}

MrzTypeFile ReadMrzTypeFile(const arch::FilePath& file, bool with_layout) {
  const yajl::Document document = yajl::LoadDocument(file);
  return ReadMrzTypeFile(yajl::Node(document), file.GetPath(), with_layout);
}

MrzTypeFile ReadMrzTypeFile(const yajl::Node& root, const std::string& file, bool with_layout) {
  MrzTypeFile type_file;
  type_file.patterns = ReadWideStrings(root.Child("pattern"));
  type_file.type = root.Child("__type__").AsString();
  // Matching measures every type by its first pattern and combines three
  // placements per line: a type without lines, or with too many, is refused
  // here rather than failing on every frame.
  if (type_file.patterns.empty()) Refuse(file, "\"pattern\" holds no lines");
  if (CountMrzPatternCombinations(type_file.patterns.size(), 3) == 0) {
    Refuse(file, "\"pattern\" holds " + std::to_string(type_file.patterns.size()) + " lines, too many to match");
  }
  if (with_layout) {
    type_file.layout = ReadWideStrings(root.Child("layout"));
    const yajl::Node legend = root.Child("layout_legend");
    std::vector<std::string> keys;
    legend.GetKeys(keys);  // refuses a legend that is not an object
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string name = legend.At(i).AsString();
      const std::wstring character = ToWide(keys[i]);
      if (character.size() != 1) Refuse(file, "\"layout_legend\" key \"" + keys[i] + "\" is not one character");
      type_file.legend[character.front()] = name;
    }
  }
  return type_file;
}

std::vector<MrzTypeFile> ReadMrzTypeFiles(const yajl::Node& types, const arch::FilePath& base, bool with_layout) {
  std::vector<MrzTypeFile> files;
  std::vector<std::string> names;
  types.GetKeys(names);  // refuses a node that is not an object
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(ReadMrzTypeFile(base / types.At(i).AsString(), with_layout));
  }
  return files;
}

MrzPatternStore::MrzPatternStore(const yajl::Node& types, const arch::FilePath& base)
    : MrzPatternStore(ReadMrzTypeFiles(types, base, false)) {}

MrzPatternStore::MrzPatternStore(const std::vector<MrzTypeFile>& files) {
  for (const MrzTypeFile& file : files) patterns[file.type] = file.patterns;
}

}  // namespace qz::ocr
