#pragma once
// Helpers of the word-generator and language-model tests: misread OCR cells,
// confidence trails as text, and a scratch folder bundle with a component
// storage.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "mrz_test_util.h"

namespace qz::ocr::testing {

// What an OCR engine read (`seen`) for the printed text: a cell where the two
// differ reads the seen character with confidence `doubt` and the printed one
// after it with 1 - doubt; a cell where they agree reads its character with
// 0.95 and, when it has one, its usual confusion with 0.05.
inline OcrString Misread(const std::string& seen, const std::string& printed, float doubt = 0.6f) {
  OcrString string;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    OcrCell cell;
    const auto code = [](char c) { return static_cast<std::uint16_t>(static_cast<unsigned char>(c)); };
    if (seen[i] != printed[i]) {
      cell.variants = {{code(seen[i]), doubt, 0.0f}, {code(printed[i]), 1.0f - doubt, 0.0f}};
    } else {
      cell.variants = {{code(seen[i]), 0.95f, 0.0f}};
      if (const std::uint16_t other = Confusion(seen[i])) cell.variants.push_back({other, 0.05f, 0.0f});
    }
    const int x = static_cast<int>(i) * 10;
    cell.quad = {{x, 0}, {x + 9, 0}, {x + 9, 19}, {x, 19}};
    cell.confidence = cell.variants.front().confidence;
    string.cells.push_back(cell);
  }
  return string;
}

// A field of the string with a default trail.
inline OcrField FieldOf(const OcrString& value) { return OcrField(value, ConfidenceInfo()); }
inline OcrField FieldOf(const std::string& text) { return FieldOf(Noisy(text)); }

// "class/type/self/cumulative" of the field's last entry, numbers as %.4g.
inline std::string LastEntry(const OcrField& field) {
  if (field.confidence.entries.empty()) return "<none>";
  const ConfidenceEntry& entry = field.confidence.entries.back();
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "/%.4g/%.4g", entry.self_confidence, entry.cumulative_confidence);
  return entry.class_name + "/" + entry.type_name + numbers;
}

// A temporary folder bundle with a component storage of its own.
class ScratchBundle : public TempBundle {
 public:
  using TempBundle::TempBundle;
  arch::FilePath Path(const std::string& path = "", bool lazy = false) const {
    return TempBundle::Path(path, storage_, lazy);
  }
  // Drops the storage, so that paths made before see it expired.
  void DropStorage() { storage_.reset(); }

 private:
  std::shared_ptr<arch::ComponentStorage> storage_ = std::make_shared<arch::ComponentStorage>();
};

// A path of the sample bundle with a component storage that lives as long as
// the returned holder.
struct SampleBundle {
  std::shared_ptr<arch::ComponentStorage> storage = std::make_shared<arch::ComponentStorage>();
  arch::FilePath Path(const std::string& path, bool lazy = false) const {
    return arch::FilePath(new arch::RootedFileLoader(std::string(QZ_SOURCE_DIR) + "/data/bundle"), path, storage,
                          lazy, false);
  }
};

}  // namespace qz::ocr::testing
