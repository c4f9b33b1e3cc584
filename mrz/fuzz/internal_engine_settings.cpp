// Settings files of the segmenting MRZ engine from a bundle: any text is
// either refused with an exception while the data or the segmentator is
// built, or gives a segmentator that segments a rendered-like two-line zone
// and equalises the result without crashing, reading out of bounds or
// hanging.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "mrz/mrz_internal_engine_data.h"
#include "mrz/mrz_segmentator.h"
#include "piximg/record.h"

namespace {

class NullOcrEngine final : public qz::ocr::OcrEngine {
 public:
  NullOcrEngine(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "test_null_ocr"; }
  qz::ocr::OcrCell RecognizeCell(const PixImg&, bool) const override { return {}; }
  void RecognizeString(qz::ocr::OcrString&, const PixImg&, int, int, bool, bool) const override {}
  std::unique_ptr<qz::ocr::OcrEngine> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<NullOcrEngine>(s, p);
  }
};

// 600 x 200, light, with two rows of dark 12 x 20 blocks at a 16-pixel pitch.
const PixImg& Zone() {
  static PixImg image = [] {
    PixImg img{};
    piximg::SetupPrototype(img, 600, 200, 1, TYP_UINT8);
    for (int y = 0; y < 200; ++y) {
      std::uint8_t* row = piximg::GetLine<std::uint8_t>(img, y);
      for (int x = 0; x < 600; ++x) {
        const bool band = (y >= 60 && y < 80) || (y >= 120 && y < 140);
        row[x] = band && x >= 20 && x < 580 && (x - 20) % 16 < 12 ? 30 : 230;
      }
    }
    return img;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    qz::arch::RegisterImpl<qz::ocr::OcrEngine, NullOcrEngine>("test_null_ocr");
    return true;
  }();
  (void)registered;
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mrz_engine_settings_fuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "engine.json", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                             static_cast<std::streamsize>(size));
  try {
    const tolvex_internal::MrzInternalEngineData engine_data(
        qz::arch::FilePath(new qz::arch::RootedFileLoader(dir.string()), "engine.json", {}, false, false));
    const tolvex_internal::MrzSegmentator segmentator(engine_data);
    tolvex_internal::MrzSegmentationResult result;
    segmentator.Segmentation(Zone(), result, {"mrz.mrp", "mrz.td1", "mrz.td2", "mrz.che.drvlic"});
    segmentator.EqualizeSegmentedLines(result);
  } catch (const std::exception&) {
  }
  return 0;
}
