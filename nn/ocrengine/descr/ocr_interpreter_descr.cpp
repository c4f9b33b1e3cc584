// The descriptor interpreter: pins in a descriptor index, a radius search per
// cell, a softmax over the negated distances.

#include "nn/ocrengine/ocr_interpreter_descr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "arch/task_group.h"
#include "common/json_document.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::ocr {
namespace {

constexpr std::uint16_t kNoCharacterMark = 0x20DD;
constexpr std::uint16_t kSpace = 32;

std::size_t ReadCount(const yajl::Node& settings, const char* key, int default_value) {
  const int value = settings.MaybeChild(key).AsInt(default_value);
  if (value < 0) {
    throw std::runtime_error(std::string("OcrInterpreterDescr: \"") + key + "\" must not be negative");
  }
  return static_cast<std::size_t>(value);
}

// A float as a byte: 255 from 255 on (and for NaN), 0 below 0, else the
// value truncated.
std::uint8_t SaturateToByte(float value) {
  if (!(value < 255.0f)) return 255;
  if (value < 0.0f) return 0;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

OcrInterpreterDescr::OcrInterpreterDescr(const yajl::Node& settings, const arch::FilePath& path) {
  idx_prms_.num_of_branches_ = ReadCount(settings, "num_of_branches", 32);
  idx_prms_.num_of_trees_ = ReadCount(settings, "num_of_trees", 4);
  idx_prms_.max_leaf_size_ = ReadCount(settings, "max_leaf_size", 128);
  idx_prms_.rebuild_size_threshold_ = settings.MaybeChild("rebuild_size_threshold").AsFloat(2.0f);
  idx_prms_.radius_ = settings.MaybeChild("radius").AsFloat(100.0f);
  idx_prms_.max_dist_count_ = static_cast<std::uint32_t>(settings.MaybeChild("max_dist_count").AsInt(1000));
  switch (settings.MaybeChild("metric").AsInt(2)) {
    case 1:
      idx_prms_.metric_type_ = 1;
      break;
    case 2:
      idx_prms_.metric_type_ = 2;
      break;
    case -1:
      idx_prms_.metric_type_ = 4;
      break;
    default:
      throw std::runtime_error("Not implemented metric\n");
  }
  const int variants = settings.Child("variants").AsInt();
  const std::string type = settings.MaybeChild("desc_type").AsString("real32");
  if (type == "real32") {
    descriptor_type_ = kRealDescriptors;
  } else if (type == "uint8") {
    descriptor_type_ = kByteDescriptors;
  } else {
    throw std::runtime_error("Unexpected descriptor type\n");
  }
  if (settings.HasChild("pins_descriptors_path")) {
    const std::string name = settings.Child("pins_descriptors_path").AsString();
    arch::FilePath file(path);
    file /= name;
    // The extension is the text from the name's last '.' on; a name without
    // one has none (std::out_of_range).
    const std::string extension = name.substr(name.rfind('.'));
    if (extension == ".pb") {
      pins_info_ = ReadPinsMessage(file.GetBinaryFileContentAsString(), descriptor_type_, file.GetPath());
    } else {
      const yajl::Document document = yajl::LoadDocument(file);
      pins_info_ = ReadPinsJson(yajl::Node(document), descriptor_type_);
    }
  }
  max_variants_ = variants > 0 ? static_cast<std::size_t>(variants) : pins_info_.size();

  descriptor_provider_ = std::make_unique<IndexingDescriptorProvider>(pins_info_);
  descriptor_index_ = std::make_unique<indexing::DescriptorIndex>(descriptor_provider_.get());
  // Without pins there is nothing to index: interpretation refuses to run.
  if (pins_info_.empty()) return;
  if (descriptor_type_ == kRealDescriptors) {
    CORE_CALL(descriptor_index_->configure(idx_prms_.num_of_branches_, idx_prms_.num_of_trees_,
                                           idx_prms_.max_leaf_size_, pins_info_[0].descriptors_.size(),
                                           idx_prms_.rebuild_size_threshold_, TYP_REAL32, idx_prms_.metric_type_));
  } else {
    CORE_CALL(descriptor_index_->configure(idx_prms_.num_of_branches_, idx_prms_.num_of_trees_,
                                           idx_prms_.max_leaf_size_, pins_info_[0].uint_descriptors_.size(),
                                           idx_prms_.rebuild_size_threshold_, TYP_UINT8, idx_prms_.metric_type_));
  }
  // Pins of another length than the first are refused by the index and so
  // never found; they still count for the variants and the fallback code.
  for (std::size_t i = 0; i < pins_info_.size(); ++i) descriptor_index_->addDescriptors(static_cast<int>(i));
  descriptor_index_->buildIndex(false);
}

OcrInterpreterDescr::~OcrInterpreterDescr() = default;

std::unique_ptr<OcrInterpreter> OcrInterpreterDescr::Create(const yajl::Node& settings,
                                                            const arch::FilePath& path) const {
  return std::make_unique<OcrInterpreterDescr>(settings, path);
}

void OcrInterpreterDescr::InterpretCell(OcrCell& cell, bool multithreading_enabled,
                                        const std::set<std::uint16_t>& allowed) const {
  if (pins_info_.empty()) throw std::runtime_error("Pins information for cell recognition is empty");
  std::vector<std::uint32_t>& cell_data = cell.aux_values;
  // Widths beyond int32 are refused by the view (a negative width).
  const auto width_of = [](std::size_t bytes) {
    return bytes <= static_cast<std::size_t>(std::numeric_limits<int>::max()) ? static_cast<int>(bytes) : -1;
  };
  PixImg wrapped_feature_vector{};
  std::vector<std::uint8_t> cell_data_uint8;
  if (descriptor_type_ == kRealDescriptors) {
    // The descriptor's floats are read in place, as the bytes of the cell's
    // 4-byte values.
    PIXIMG_CALL(piximg::WrapSolidBuffer<uint8_t>(wrapped_feature_vector,
                                                 reinterpret_cast<uint8_t*>(&(cell_data.at(0))),
                                                 width_of(cell_data.size() * sizeof(real32_t)), 1, 1));
  } else {
    cell_data_uint8.resize(cell_data.size());
    for (std::size_t i = 0; i < cell_data.size(); ++i) {
      cell_data_uint8[i] = SaturateToByte(std::bit_cast<float>(cell_data[i]));
    }
    PIXIMG_CALL(piximg::WrapSolidBuffer<uint8_t>(wrapped_feature_vector, &(cell_data_uint8.at(0)),
                                                 width_of(cell_data_uint8.size() * sizeof(uint8_t)), 1, 1));
  }

  std::vector<std::vector<indexing::DescriptorSearchResultVariant>> search_result;
  CORE_CALL(descriptor_index_->radiusSearch(search_result, wrapped_feature_vector, idx_prms_.radius_,
                                            idx_prms_.max_dist_count_, multithreading_enabled));
  std::vector<indexing::DescriptorSearchResultVariant> hits;
  if (!search_result.empty()) hits = std::move(search_result[0]);
  std::stable_sort(hits.begin(), hits.end(),
                   [](const indexing::DescriptorSearchResultVariant& a,
                      const indexing::DescriptorSearchResultVariant& b) { return a.distance < b.distance; });

  cell.variants.clear();
  const auto admitted = [&](std::uint16_t code) { return allowed.empty() || allowed.count(code) > 0; };
  if (!hits.empty()) {
    const std::size_t limit = std::min(hits.size(), max_variants_);
    for (const indexing::DescriptorSearchResultVariant& hit : hits) {
      if (cell.variants.size() >= limit) break;
      const std::uint16_t code = pins_info_[hit.id].code_;
      if (!admitted(code)) continue;
      cell.variants.push_back(OcrVariant{code, 0.0f, -hit.distance});
    }
  } else {
    bool decided = false;
    std::uint16_t code = pins_info_[0].code_;
    bool has_space = false;
    for (const PinInfo& pin : pins_info_) {
      if (pin.code_ == kNoCharacterMark) {
        code = kNoCharacterMark;
        decided = true;
        break;
      }
      has_space = has_space || pin.code_ == kSpace;
    }
    if (!decided && has_space) code = kSpace;
    if (decided || admitted(code)) cell.variants.push_back(OcrVariant{code, 0.0f, -1.0f});
  }

  if (cell.variants.empty()) return;
  float largest = cell.variants[0].score;
  for (const OcrVariant& variant : cell.variants) largest = std::max(largest, variant.score);
  float sum = 0.0f;
  for (OcrVariant& variant : cell.variants) {
    variant.confidence = std::exp(variant.score - largest);
    sum += variant.confidence;
  }
  for (OcrVariant& variant : cell.variants) variant.confidence /= sum;
}

void OcrInterpreterDescr::InterpretString(OcrString& str, bool multithreading) const {
  const std::set<std::uint16_t> all;
  arch::parallel_internal::TbbParallelUtils::ParallelFor(
      std::size_t{0}, str.cells.size(),
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) InterpretCell(str.cells.at(i), multithreading, all);
      },
      1, multithreading);
}

}  // namespace qz::ocr
