// MRZ type files from a bundle: any text as the one type file of a language
// model is either refused with an exception when the model loads, or gives a
// model that detects, parses and composes the Doc 9303 specimen lines without
// crashing, reading out of bounds or hanging.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "mrz/mrz_components.h"
#include "mrz/mrz_language_model.h"
#include "ocr/ocr_components.h"

namespace {

using namespace qz::ocr;

std::vector<std::vector<OcrString>> Specimens() {
  const std::vector<std::vector<std::string>> texts = {
      {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "L898902C36UTO7408122F1204159ZE184226B<<<<<10"},
      {"I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6", "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"},
      {"I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "D231458907UTO7408122F1204159<<<<<<<6"}};
  std::vector<std::vector<OcrString>> out;
  for (const auto& lines : texts) {
    std::vector<OcrString> strings;
    for (const std::string& line : lines) strings.emplace_back(line);
    out.push_back(strings);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterComponents();
    RegisterMrzComponents();
    return true;
  }();
  (void)registered;
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mrz_type_file_fuzz_" + std::to_string(::getpid()));
  static const std::vector<std::vector<OcrString>> specimens = Specimens();
  std::filesystem::create_directories(root);
  std::ofstream(root / "t.json", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                         static_cast<std::streamsize>(size));
  std::ofstream(root / "model.json") << R"({"mrz_types": {"t": "t.json"}})";
  std::shared_ptr<MrzLanguageModel> model;
  try {
    const auto storage = std::make_shared<qz::arch::ComponentStorage>();
    const qz::arch::FilePath path(new qz::arch::RootedFileLoader(root.string()), "model.json", storage, true, false);
    model = path.GetComponent<MrzLanguageModel>();
  } catch (const std::exception&) {
    return 0;
  }
  for (const std::vector<OcrString>& lines : specimens) {
    try {
      const std::string type = model->DetectMrzType(lines).type;
      for (const std::string& name : model->GetTypeNames()) {
        OcrFieldCollection fields;
        model->ParseLines(fields, lines, name);
        std::vector<OcrString> composed;
        model->ComposeLines(composed, fields, type.empty() ? name : type);
      }
    } catch (const std::exception&) {
    }
  }
  return 0;
}
