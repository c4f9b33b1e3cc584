#pragma once
// The network applier: the component through which the recognition engine
// runs a trained network on an image. Its owner configures it once from a
// JSON node (Configure) and then applies it to REAL32 images as often as it
// likes, from any number of threads (the application operations are const
// and keep their state per call).
//
// Two backends, chosen by the model file's extension:
//   - "pb" (exactly): the character recognizer's perceptron network (MRXT),
//     driven through the MinCharRecog functions;
//   - anything else ("zip", "bin", a folder's "nn_info.json", "PB"): a layer
//     graph (NNT), nn_info.json + weights/<layer>.pb.
// Models are shared: every applier that names one model path in one
// component storage uses one loaded model.
//
// Configuration node (usually the owner's "layer_applier"):
//   "nn_path"               string, required: the model, relative to the
//                           configuration's directory (":/..." from the
//                           bundle root)
//   "device"                NNT: "cpu" (the default) and nothing else
//   "layers_map"            NNT, required: {"inputs": [names], "outputs":
//                           [names]}; output i of the applications is
//                           outputs[i]
//   "parallel_conv_threads" threads for convolutions (1 .. the task arena's
//                           concurrency)
//   "parallel_layers"       MRXT: {layer name: threads}
//   "layer_from", "layer_to" MRXT: the layers the geometry is read over
//                           (0 and the layer count)
//   "standartize_img"       true: inputs grow by mirroring to the network's
//                           input-size grid (offset + k * stride per axis)
//
// A typical NNT use:
//   LayerApplier applier;
//   applier.Configure(node.Child("layer_applier"), directory);
//   PixImg scores{};                       // empty; freed by the caller
//   applier.ApplyParallel(scores, image);  // output 0, C interleaved channels
//   ComputeSoftMaxChannelwiseApprox(scores, scores, 1e-6f);
//   applier.TransformImageBack(back, scores, true, true, &input_size);

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "nn/charrec/char_recognizer.h"
#include "nn/charrec/scoped_recognizer_handle.h"
#include "nn/graph/runtime_info.h"
#include "piximg/pix_img.h"

namespace nnalgebra {
class VazidaDivudad2;
}

namespace qz::laapl {

struct RecognizerFunctions;
struct LayerApplierTestPeer;

class LayerApplier {
 public:
  LayerApplier();
  ~LayerApplier();
  LayerApplier(const LayerApplier&) = delete;
  LayerApplier& operator=(const LayerApplier&) = delete;

  // ---- configuration (both throw std::runtime_error or the node's errors) ----
  // dir: the directory "nn_path" is resolved against. Returns 0.
  int Configure(const qz::yajl::Node& node, const qz::arch::FilePath& dir);
  // The member "layer_applier" of a JSON file; a file that does not parse is
  // "Failed to parse laapl configuration: <message>". Returns 0.
  int ConfigureFromFile(const qz::arch::FilePath& file);
  // Overrides "standartize_img" (never while applications run).
  void SetStandartizeImg(bool value) { standartize_img_ = value; }

  // ---- what configuration found ---------------------------------------------------
  bool IsConfigured() const { return is_configured_; }
  bool IsNNT() const { return is_nnt_; }
  // The network input's size (NNT: the first input's configured shape; MRXT:
  // layer 0's input).
  int GetInputImgHeight() const;
  int GetInputImgWidth() const;
  int GetInputImgChannels() const;
  // The input padding (x, y) that puts output i's pixel 0 on input pixel 0;
  // std::out_of_range past the outputs.
  const MinPoint2i& GetInputPadding(std::size_t i) const;
  const std::vector<std::string>& GetOutputLayersV() const;
  // Output 0's size and channels (MRXT: the network's last layer).
  MinSize GetOutputImgSize() const;
  int GetOutputImgChannels() const;
  float GetMultScX() const;
  float GetMultPadY() const;
  // The input-size grid: accepted extents offset + k * stride.
  float GetStrideX() const { return static_cast<float>(stride_x_); }
  float GetStrideY() const { return static_cast<float>(stride_y_); }
  std::int32_t GetStrideOffsetX() const { return stride_offset_x_; }
  std::int32_t GetStrideOffsetY() const { return stride_offset_y_; }
  bool GetStandartizeImg() const { return standartize_img_; }
  // Per output: output = input * scale + shift on each axis.
  float GetOutputScaleX() const { return scales_.empty() ? 1.0f : scales_.front().x; }
  const std::vector<MinPoint2f>& GetOutputScales() const { return scales_; }
  const std::vector<MinPoint2f>& GetOutputShifts() const { return shifts_; }
  // Alphabet i of the network (UTF-16 codes); std::out_of_range past them.
  const std::vector<std::uint16_t>& GetAlphabet(std::size_t i) const;
  std::size_t GetAlphabetCount() const;
  // The alphabet (among candidates, all when empty) that lacks the fewest
  // codes of the request; ties go to the smaller, then the lower index. -1
  // when there is none.
  int FindBestAlphabet(const std::vector<std::uint16_t>& alphabet,
                       const std::vector<std::size_t>& candidates = {}) const;

  // ---- application (const; dst images must come in empty) ----------------------
  // Output 0. interleave: a W x H image of C channels; otherwise a one-channel
  // image of one row of W*H samples per channel, *out_size = (W, H). dst is
  // freed first. NNT failures throw "Call of [...] ... failed with error
  // <code>"; MRXT failures throw their "(laapl)" texts.
  int ApplyParallel(PixImg& dst, const PixImg& src, bool interleave = true, MinSize* out_size = nullptr,
                    bool mt_enabled = true) const;
  // Every output by name, one image per tensor the pass produced for it.
  // _params: a record that keeps this run's shapes (for TransformImageBackNNT);
  // null for a temporary one. Returns 0, or the negative code of the input
  // preparation.
  int ApplyParallelNNT(std::map<std::string, std::vector<PixImg>>& dst_imgs, const PixImg& src_img,
                       nnalgebra::RuntimeInfos* _params = nullptr, bool interleave = true,
                       MinSize* out_size = nullptr, bool mt_enabled = true) const;
  // Output index (std::out_of_range past the outputs) into dst.
  int ApplyParallelNNT(std::size_t index, PixImg& dst, const PixImg& src_img,
                       nnalgebra::RuntimeInfos* _params = nullptr, bool interleave = true,
                       MinSize* out_size = nullptr, bool mt_enabled = true) const;
  // lparams: null, or an empty record that receives this call's layer
  // records (the caller frees them).
  int ApplyParallelMRXT(PixImg& dst, const PixImg& src, MinRecogMLPLayersInfo* lparams, bool interleave,
                        MinSize* out_size, bool mt_enabled) const;
  // MRXT: the whole network on src as it is, into the caller's allocated dst
  // (interleaved); -1 when dst does not hold the output's size.
  int ApplyIntoImage(PixImg& dst, const PixImg& src, MinRecogMLPLayersInfo* lparams, bool mt_enabled = false) const;
  // MRXT: an empty record filled with the configured layer records for an
  // input of input_size; -1 for a null or filled record.
  int SetLayersParams(MinSize input_size, MinRecogMLPLayersInfo* lparams) const;

  // ---- back-projection of outputs onto the input --------------------------------
  // src: an output of an application (interleaved, or planar with src_size);
  // dst (empty) receives a dst_size image: src scaled back by the layers'
  // strides (per axis unless scale_x / scale_y is false), centred, cropped
  // or bordered with zeros. 0 or the image core's negative code.
  int TransformImageBack(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y, const MinSize* dst_size,
                         bool interleaved = true, const MinSize* src_size = nullptr) const;
  // infos: the record of the application (null: the configured one).
  int TransformImageBackNNT(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y, const MinSize* dst_size,
                            nnalgebra::RuntimeInfos* infos, bool interleaved = true,
                            const MinSize* src_size = nullptr) const;
  // lparams: the records of the application (null: the configured ones).
  int TransformImageBackMRXT(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y, const MinSize* dst_size,
                             MinRecogMLPLayersInfo* lparams, bool interleaved = true,
                             const MinSize* src_size = nullptr) const;
  // Not available: returns -3 (NOT_IMPLEMENTED) and touches nothing.
  int TransformImageBackMRXTAndComputeSoftmax(PixImg& dst, const PixImg& src, const MinSize* src_size,
                                              const MinSize* dst_size, nnalgebra::RuntimeInfos* reserved, float eps,
                                              float multiplier, bool scale_x, bool scale_y, bool planar = false,
                                              PixImg* second = nullptr) const;

 private:
  friend struct LayerApplierTestPeer;

  void ConfigureMRXT(const qz::yajl::Node& node, const qz::arch::FilePath& dir);
  void ConfigureNNT(const qz::yajl::Node& node, const qz::arch::FilePath& dir);
  void ComputeOutputGeometryNNT();
  void ComputeGridNNT();
  void ComputeGridMRXT();
  int PrepareInputImage(PixImg& dst, const PixImg& src) const;
  // The configured input shape of the graph's first input ("map::at" when
  // no layer reads it).
  const nnalgebra::TensorShape& InputShapeNNT() const;
  const nnalgebra::RuntimeInfo& OutputEntryNNT() const;
  const MinRecogLayerInfo& RecordMRXT(std::int32_t i) const;

  bool is_configured_ = false;
  bool is_nnt_ = false;
  std::vector<std::vector<std::uint16_t>> alphabets_;
  std::shared_ptr<nnalgebra::VazidaDivudad2> nn_;
  nnalgebra::RuntimeInfos runtime_infos_;
  nnalgebra::RuntimeInfosGuard runtime_infos_guard_{&runtime_infos_};
  std::vector<std::string> input_layers_;
  std::vector<std::string> output_layers_;
  std::int32_t device_id_ = -1;
  bool parallel_conv_ = false;
  std::int32_t parallel_conv_threads_ = 1;
  std::shared_ptr<ScopedRecognizerHandle> recognizer_;
  MinRecogMLPLayersInfoGuard layers_info_guard_;
  MinRecogMLPLayersInfo* layers_info_ = layers_info_guard_.get();
  std::int32_t layer_from_ = 0;
  std::int32_t layer_to_ = 0;
  float mult_sc_x_ = 1.0f;
  float mult_sc_y_ = 1.0f;
  float mult_pad_y_ = 1.0f;
  std::vector<MinPoint2f> shifts_{MinPoint2f{0.0f, 0.0f}};
  std::vector<MinPoint2f> scales_{MinPoint2f{1.0f, 1.0f}};
  std::vector<MinPoint2i> paddings_{MinPoint2i{0, 0}};
  bool standartize_img_ = false;
  std::int32_t stride_y_ = 0;
  std::int32_t stride_offset_y_ = 0;
  std::int32_t stride_x_ = 0;
  std::int32_t stride_offset_x_ = 0;
  const RecognizerFunctions* recognizer_functions_;
};

// Grows src into dst (allocated, (W + extra_width) x (H + extra_height), of
// src's type and channels) by mirroring: the added columns and rows repeat
// the image reflected about its last column and row, again and again as
// numpy.pad(mode="symmetric") does when the extension is wider than the
// image. 0 or the image core's negative code.
int ExtendImageByMirroring(PixImg& dst, const PixImg& src, int extra_width, int extra_height);

// Planar feature arrays of the recognizer (index (c*H + y)*W + x) and
// interleaved REAL32 images; -1 when the sizes differ. ImageToFeatureVector
// allocates the array (freed by MinCharRecogFreeBuffer).
int ImageToFeatureVector(MinRecogFloatArray* vector, const PixImg& src, int length);
int FeatureVectorToImage(PixImg& dst, const MinRecogFloatArray* vector);
// The array into an image whose rows are packed (a one-row-per-channel
// planar output).
int CopyFeatureVectorToSolidImage(PixImg& dst, const MinRecogFloatArray* vector);

}  // namespace qz::laapl

namespace qz::arch {
// The applier of a configuration file (its member "layer_applier"), so that
// every user of one file in one bundle shares one configured applier through
// FilePath::GetComponent<qz::laapl::LayerApplier>. Configuration errors pass
// through.
template <>
std::shared_ptr<qz::laapl::LayerApplier> CreateComponent<qz::laapl::LayerApplier>(const FilePath& file);
}  // namespace qz::arch
