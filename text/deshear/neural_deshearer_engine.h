#pragma once
// "neural": the shear is the mean of a network's output mapped back onto one
// row as wide as the image (the network's output scale is the model's);
// the normalised image is a plain copy. Settings: "layer_applier", the
// network applier's configuration (nn/laapl/layer_applier.h), required.

#include <memory>
#include <string>

#include "nn/laapl/layer_applier.h"
#include "text/deshearer_engine.h"

namespace qz::ocr {

class NeuralDeshearerEngine final : public DeshearerEngine {
 public:
  NeuralDeshearerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "neural"; }
  std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

 protected:
  // An 8-bit image is fed as floats divided by 255, others as they are;
  // failures are thrown.
  DeshearerResult ProcessImpl(const PixImg& image, bool enable_multithreading) const override;
  int NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const override;

 private:
  std::unique_ptr<qz::laapl::LayerApplier> applier_;
};

}  // namespace qz::ocr
