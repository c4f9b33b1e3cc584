#pragma once
// The "descr" interpreter: looks a cell's descriptor up among reference
// descriptors ("pins", pin_info.h), each tagged with a character code. Every
// pin within the search radius becomes one variant (nearest first, at most
// "variants" of them), with score -distance and as confidence the softmax of
// the scores. A cell without hits gets one variant of score -1: U+20DD when
// a pin has that code (the first such pin decides), else a space when a pin
// has code 32, else the code of the first pin.
//
// Settings:
//   "num_of_branches" (32), "num_of_trees" (4), "max_leaf_size" (128)
//                       the descriptor index's parameters
//   "rebuild_size_threshold" (2.0)  kept with the index's parameters
//   "radius" (100.0)    the largest distance of a hit
//   "max_dist_count" (1000)  distance computations per search at most
//   "metric" (2)        1 sum of absolute differences, 2 Euclidean distance,
//                       -1 largest absolute difference; any other value
//                       throws "Not implemented metric\n"
//   "variants", required  the most variants of a cell; 0 or less: as many as
//                       there are pins
//   "desc_type" ("real32")  "real32" or "uint8" components (a cell's float
//                       descriptor is then saturated to bytes); any other
//                       throws "Unexpected descriptor type\n"
//   "pins_descriptors_path"  the pins file, relative to the configuration's
//                       directory: ".pb" selects the message, any other
//                       extension JSON. Without it the interpreter has no pins
//                       and interpretation throws "Pins information for cell
//                       recognition is empty".

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "matcher/indexing/descriptor_index.h"
#include "nn/ocrengine/ocr_interpreter.h"
#include "nn/ocrengine/pin_info.h"

namespace qz::ocr {

// The pins as the descriptor index's provider: entry i is a one-row byte view
// of pin i's components.
class IndexingDescriptorProvider : public indexing::DescriptorProviderInterface {
 public:
  // The pins must stay where they are while the provider lives. A pin without
  // components throws the call-failure text of its view.
  explicit IndexingDescriptorProvider(std::vector<PinInfo>& pin_infos);
  ~IndexingDescriptorProvider() override;
  // std::out_of_range past the pins.
  PixImg* GetDescriptors(std::size_t id) override;
  // Throws std::runtime_error "Not allowed to call ResizeToAtLeast in
  // OcrengineDescr descriptor provider".
  void ResizeToAtLeast(std::size_t n) override;

 private:
  std::vector<PixImg> wrappers_;
};

class OcrInterpreterDescr : public OcrInterpreter {
 public:
  OcrInterpreterDescr(const yajl::Node& settings, const arch::FilePath& path);
  ~OcrInterpreterDescr() override;

  std::string GetName() const override { return "descr"; }
  // The cell's descriptor (cell_descriptor.h) must not be empty
  // (std::out_of_range otherwise); codes, when not empty, are the only codes
  // a variant may take (hits of other codes are skipped).
  void InterpretCell(OcrCell& cell, bool multithreading, const std::set<std::uint16_t>& codes) const override;
  // Every cell with no restriction; multithreading: cells in a parallel loop.
  void InterpretString(OcrString& str, bool multithreading) const override;
  std::unique_ptr<OcrInterpreter> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  std::size_t GetPinCount() const { return pins_info_.size(); }
  std::size_t GetMaxVariants() const { return max_variants_; }

 private:
  struct IndexParameters {
    float radius_ = 100.0f;
    std::size_t num_of_trees_ = 4;
    std::size_t max_leaf_size_ = 128;
    std::size_t num_of_branches_ = 32;
    std::uint32_t max_dist_count_ = 1000;
    float rebuild_size_threshold_ = 2.0f;
    std::int32_t metric_type_ = 2;
  };

  std::size_t max_variants_ = 0;
  std::vector<PinInfo> pins_info_;
  std::int32_t descriptor_type_ = kRealDescriptors;
  IndexParameters idx_prms_;
  // Destroyed before the pins they refer to.
  std::unique_ptr<IndexingDescriptorProvider> descriptor_provider_;
  std::unique_ptr<indexing::DescriptorIndex> descriptor_index_;
};

}  // namespace qz::ocr
