// Application of a layer graph: the input image as a tensor, one inference
// pass, the kept outputs as images.

#include <stdexcept>

#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/layer_applier.h"
#include "nn/tensor/float_kernels.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::laapl {

namespace {

// Frees every image of a map when the scope ends.
class ImageMapGuard {
 public:
  explicit ImageMapGuard(std::map<std::string, std::vector<PixImg>>& images) : images_(images) {}
  ~ImageMapGuard() {
    for (auto& [name, list] : images_)
      for (PixImg& image : list) piximg::FreeImage(image);
  }
  ImageMapGuard(const ImageMapGuard&) = delete;
  ImageMapGuard& operator=(const ImageMapGuard&) = delete;

 private:
  std::map<std::string, std::vector<PixImg>>& images_;
};

}  // namespace

int LayerApplier::ApplyParallel(PixImg& dst, const PixImg& src, bool interleave, MinSize* out_size,
                                bool mt_enabled) const {
  if (is_nnt_) return ApplyParallelNNT(0, dst, src, nullptr, interleave, out_size, mt_enabled);
  piximg::FreeImage(dst);
  return ApplyParallelMRXT(dst, src, nullptr, interleave, out_size, mt_enabled);
}

int LayerApplier::ApplyParallelNNT(std::map<std::string, std::vector<PixImg>>& dst_imgs, const PixImg& src_img,
                                   nnalgebra::RuntimeInfos* _params, bool interleave, MinSize* out_size,
                                   bool mt_enabled) const {
  if (!is_configured_ || !is_nnt_ || input_layers_.empty())
    throw std::logic_error("LayerApplier::ApplyParallelNNT without a configured network");
  if (!interleave && out_size == nullptr)
    throw std::invalid_argument("LayerApplier::ApplyParallelNNT: a planar output needs out_size");
  piximg::ImageGuard prepared;
  if (const int code = PrepareInputImage(prepared.get(), src_img); code < 0) return code;
  const PixImg& p = prepared.get();

  nnalgebra::RuntimeInfos temporary;
  nnalgebra::RuntimeInfosGuard temporaryGuard(&temporary);
  nnalgebra::RuntimeInfos& run = _params != nullptr ? *_params : temporary;
  run = runtime_infos_;
  nnalgebra::PropagationInfo context;
  context.isInference = true;
  context.isEvaluation = true;
  context.batchSize = 1;
  context.deviceIndex = device_id_;
  context.runtimeInfos = &run;
  context.parallelParams = mt_enabled ? nnalgebra::ParallelParams{parallel_conv_, parallel_conv_threads_}
                                      : nnalgebra::ParallelParams{false, 1};
  for (const auto& [name, e] : nn_->getShapeMap())
    context.fixedShapes[name] = nnalgebra::TensorShape(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]),
                                                       static_cast<std::uint64_t>(e[2]), 1);
  const std::string& input = input_layers_.front();
  const nnalgebra::TensorShape shape(static_cast<std::uint64_t>(p.channels), static_cast<std::uint64_t>(p.height),
                                     static_cast<std::uint64_t>(p.width), 1);
  context.fixedShapes[input] = shape;
  for (const std::string& output : output_layers_) context.savedOutputs[output];
  nn_->calcShapes(context, false);

  nnalgebra::TensorMap tensors = nn_->createTensors(context);
  nnalgebra::TensorMapGuard cleanup(tensors);
  auto tensor = std::make_unique<nnalgebra::CPUMatrixFloat>(shape);
  nnalgebra::imgsToMat({p}, *tensor);
  nnalgebra::IMatrix2*& slot = tensors[input];
  delete slot;
  slot = tensor.release();
  nn_->resizeTensors(context, tensors);
  nn_->prepareLoops(context);
  nn_->runInference(tensors, context);

  for (const std::string& name : output_layers_) {
    const nnalgebra::RuntimeInfo& entry = run.at(name);
    if (!entry.outputShape) throw std::out_of_range("map::at");
    const auto W = static_cast<std::int32_t>(entry.outputShape->W);
    const auto H = static_cast<std::int32_t>(entry.outputShape->H);
    const auto C = static_cast<std::int32_t>(entry.outputShape->C);
    std::vector<PixImg>& images = dst_imgs[name];
    for (PixImg& image : images) piximg::FreeImage(image);
    const std::vector<nnalgebra::CPUMatrixFloat>& copies = context.savedOutputs.at(name);
    images.assign(copies.size(), PixImg{});
    if (interleave) {
      nnalgebra::matVToImgs(copies, images, W, H, C);
    } else {
      nnalgebra::matVToDIImgs(copies, images, W, H, C);
      *out_size = MinSize{W, H};
    }
  }
  return 0;
}

int LayerApplier::ApplyParallelNNT(std::size_t index, PixImg& dst, const PixImg& src_img,
                                   nnalgebra::RuntimeInfos* _params, bool interleave, MinSize* out_size,
                                   bool mt_enabled) const {
  const std::string& name = output_layers_.at(index);
  std::map<std::string, std::vector<PixImg>> dst_imgs;
  ImageMapGuard images(dst_imgs);
  nnalgebra::RuntimeInfos own;
  nnalgebra::RuntimeInfosGuard ownGuard(&own);
  nnalgebra::RuntimeInfos* const record = _params != nullptr ? _params : &own;
  {
    nnalgebra::RuntimeInfos* _params = record;
    PIXIMG_CALL(ApplyParallelNNT(dst_imgs, src_img, _params, interleave, out_size, mt_enabled));
  }
  // A planar output is read with its own size, not that of the network's
  // last output.
  if (!interleave) {
    const nnalgebra::TensorShape& shape = *record->at(name).outputShape;
    *out_size = MinSize{static_cast<std::int32_t>(shape.W), static_cast<std::int32_t>(shape.H)};
  }
  std::vector<PixImg>& produced = dst_imgs.at(name);
  if (produced.empty()) throw std::runtime_error("Network output \"" + name + "\" was not produced by the pass");
  piximg::FreeImage(dst);
  dst = produced.front();
  produced.front() = PixImg{};
  return 0;
}

}  // namespace qz::laapl
