// MRZ type files from the bundle are outside input: parse one, and when it
// loads, decompose, compose and match a TD3 reading against it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_pattern_store.h"
#include "mrz/mrz_type_matching.h"

namespace {

qz::ocr::OcrString Reading(const std::string& text) {
  qz::ocr::OcrString string(text);
  for (qz::ocr::OcrCell& cell : string.cells) cell.variants.push_back({'<', 0.25f, 0.5f});
  return string;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qz::ocr::MrzTypeFile file;
  try {
    const qz::yajl::Document document(text, "fuzz");
    file = qz::ocr::ReadMrzTypeFile(qz::yajl::Node(document), "fuzz", true);
  } catch (const std::exception&) {
    return 0;
  }
  std::vector<qz::ocr::OcrString> lines = {Reading("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"),
                                           Reading("L898902C36UTO7408122F1204159ZE184226B<<<<<10")};
  lines.resize(std::min<std::size_t>(lines.size(), file.patterns.size()));
  try {
    qz::ocr::OcrFieldCollection fields;
    std::vector<qz::ocr::OcrString> cut(file.layout.size(), Reading(""));
    for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = Reading(std::string(file.layout[i].size(), 'A'));
    qz::ocr::DecomposeMrzLines(fields, cut, file.layout, file.legend);
    std::vector<qz::ocr::OcrString> composed;
    qz::ocr::ComposeMrzLines(composed, fields, file.layout, file.legend);
  } catch (const std::exception&) {
  }
  try {
    const qz::ocr::MrzPatternStore store({file});
    qz::ocr::MatchMrzPatterns(lines, store, {file.type});
  } catch (const std::exception&) {
  }
  return 0;
}
