#pragma once
// "nn_img_processing": runs an image-to-image network with one output
// channel and takes its output, times 255 (or 255 minus that with
// "invert_nn_out"), as the new image. Settings: "layer_applier" (required),
// "scale_x", "scale_y" (1.0: the network sees the image at its size), and
// "invert_nn_out" (false). The network's input margins are filled by
// mirroring the image.

#include <memory>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "nn/laapl/layer_applier.h"
#include "text/image_preprocessing.h"

namespace qz::text {

class NNImageProcessing final : public ProcessingStep {
 public:
  NNImageProcessing(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "nn_img_processing"; }

 private:
  std::unique_ptr<qz::laapl::LayerApplier> applier_;
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  bool invert_ = false;
};

}  // namespace qz::text
