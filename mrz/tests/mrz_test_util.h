#pragma once
// Helpers of the MRZ tests: the ICAO Doc 9303 specimen lines, OCR strings
// with plausible alternative readings, the sample bundle's MRZ type files,
// and postprocessors built by key through the engine's registrations.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"

namespace qz::ocr::testing {

using Options = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// The specimens of ICAO Doc 9303 (parts 4 to 7).
inline const Lines kTd3 = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                           "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};
inline const Lines kTd1 = {"I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6",
                           "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"};
inline const Lines kTd2 = {"I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "D231458907UTO7408122F1204159<<<<<<<6"};
inline const Lines kMrva = {"V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                            "L8988901C4XXX4009078F96121096ZE184226B<<<<<<"};
inline const Lines kMrvb = {"V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "L8988901C4XXX4009078F9612109<<<<<<<<"};

// The reading an OCR engine plausibly confuses with a character, or 0.
inline std::uint16_t Confusion(char c) {
  static const std::map<char, char> pairs = {{'0', 'O'}, {'O', '0'}, {'1', 'I'}, {'I', '1'}, {'8', 'B'},
                                             {'B', '8'}, {'5', 'S'}, {'S', '5'}, {'2', 'Z'}, {'Z', '2'},
                                             {'K', '<'}, {'<', 'K'}};
  const auto found = pairs.find(c);
  return found == pairs.end() ? 0 : static_cast<std::uint16_t>(found->second);
}

// ASCII text as cells of 10 x 20 pixels from (x0, y0), each reading its
// character with confidence `top` and, where there is one, the confusable
// character with 1 - top after it.
inline OcrString Noisy(const std::string& text, float top = 0.9f, int x0 = 0, int y0 = 0) {
  OcrString string;
  for (std::size_t i = 0; i < text.size(); ++i) {
    OcrCell cell;
    cell.variants.push_back(OcrVariant{static_cast<std::uint16_t>(static_cast<unsigned char>(text[i])), top, 0.0f});
    if (const std::uint16_t other = Confusion(text[i])) cell.variants.push_back(OcrVariant{other, 1.0f - top, 0.0f});
    const int x = x0 + static_cast<int>(i) * 10;
    cell.quad = {{x, y0}, {x + 9, y0}, {x + 9, y0 + 19}, {x, y0 + 19}};
    cell.confidence = top;
    string.cells.push_back(cell);
  }
  return string;
}

inline std::vector<OcrString> NoisyLines(const Lines& lines, float top = 0.9f) {
  std::vector<OcrString> out;
  for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(Noisy(lines[i], top, 0, static_cast<int>(i) * 30));
  return out;
}

inline std::string Text(const OcrString& string) { return OcrString::GetBestString(string); }
inline std::string Text(const OcrField& field) { return Text(field.value); }

// "name=text" of every field, in the collection's order.
inline Lines Contents(const OcrFieldCollection& fields) {
  Lines out;
  for (const auto& [name, field] : fields) out.push_back(name + "=" + Text(field));
  return out;
}

// The message of the std::exception that the call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A path of the sample bundle (data/bundle), read from its folder.
inline arch::FilePath BundlePath(const std::string& path) {
  return arch::FilePath(new arch::RootedFileLoader(std::string(QZ_SOURCE_DIR) + "/data/bundle"), path, {}, false,
                        false);
}

// A folder bundle in a fresh temporary directory, removed with the object.
class TempBundle {
 public:
  explicit TempBundle(const std::string& tag)
      : root_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TempBundle() { std::filesystem::remove_all(root_); }
  TempBundle(const TempBundle&) = delete;
  TempBundle& operator=(const TempBundle&) = delete;

  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << text;
  }
  const std::filesystem::path& Root() const { return root_; }
  arch::FilePath Path(const std::string& path = "", const std::weak_ptr<arch::ComponentStorage>& storage = {},
                      bool lazy = false) const {
    return arch::FilePath(new arch::RootedFileLoader(root_.string()), path, storage, lazy, false);
  }

 private:
  std::filesystem::path root_;
};

// The folder of the sample bundle's MRZ engine, which holds mrz_types.json.
inline arch::FilePath MrzEnginePath() { return BundlePath("engines/mrz"); }

// A postprocessor from a whole configuration node, after the engine's
// registrations.
inline std::unique_ptr<Postprocessor> Make(const std::string& config, const arch::FilePath& path = {}) {
  qz::id::RegisterEngineComponents();
  const yajl::Document document(config, "config");
  return arch::CreateFromConfig<Postprocessor>(yajl::Node(document), path);
}

inline std::unique_ptr<Postprocessor> Make(const std::string& type, const std::string& settings,
                                           const arch::FilePath& path) {
  return Make(R"({"mclass": "Postprocessor", "type": ")" + type + R"(", "settings": )" + settings + "}", path);
}

}  // namespace qz::ocr::testing
