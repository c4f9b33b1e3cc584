#pragma once
// Layers that move or select elements without arithmetic on their values:
//   "upsample"   (Real32, LinQuantU8, LinQuantS5, LinQuantI32) nearest-
//                neighbour enlargement by the integer factors "appsX" and
//                "appsY" (required, at least 1); quantised outputs take the
//                input's records;
//   "crop"       (Real32; the quantised instances refuse their first step)
//                the box "boundsX", "boundsY", "boundsC" ([start, end], both
//                0 when absent) of the columns, rows and channels: along an
//                axis of extent E the kept indices are start .. (E + end - 1)
//                mod E, so end 0 keeps up to the last index, a positive end is
//                exclusive and a negative one counts from the far side; a box
//                outside the input is refused;
//   "getpart"    batch items [i_part*k, (i_part + c_parts)*k), k = N / n_parts
//                ("n_parts", "i_part" required, "c_parts" 1; n_parts and
//                c_parts at least 1, i_part at least 0);
//   "window_max" (Real32, one channel) per batch item the values in the box
//                of (window + 1)/2 on either side of the plane's first
//                maximum (columns [x - h, x + h)), the rest "fill_mode":
//                "zero" or "neg_inf" (the lowest finite float); "window"
//                [x, y] required, at least 1.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

template <DataType T>
class UpsampleLayer final : public AbstractLayer {
 public:
  UpsampleLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~UpsampleLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  bool isQuantized() const override { return T != DataType::Real32; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  std::int32_t getAppsX() const { return appsX; }
  std::int32_t getAppsY() const { return appsY; }

 private:
  std::int32_t appsX = 1;
  std::int32_t appsY = 1;
};

template <DataType T>
class CroppingLayer final : public AbstractLayer {
 public:
  CroppingLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~CroppingLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, c0 = 0, c1 = 0;
};

class GetPartLayer final : public AbstractLayer {
 public:
  GetPartLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~GetPartLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  std::int32_t getBatchSize(const TensorMap& tensors, const PropagationInfo& info) const override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t nParts = 1;
  std::int32_t iPart = 0;
  std::int32_t cParts = 1;
};

class WindowMaxLayer final : public AbstractLayer {
 public:
  WindowMaxLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~WindowMaxLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  // "window" only: a written layer reads back with "fill_mode" "zero".
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t windowX = 1;
  std::int32_t windowY = 1;
  std::string fillMode;
};

void RegisterShapeLayers();

}  // namespace nnalgebra
