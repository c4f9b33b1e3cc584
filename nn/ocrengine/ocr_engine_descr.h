#pragma once
// The "descr" engine: a network turns a cell into a descriptor (a float
// vector), and a cell interpreter (as a rule the "descr" interpreter, loaded
// lazily through the bundle's component cache) turns the descriptor into the
// cell's alternatives. For a string, each cell's descriptor is averaged over
// shifted windows and interpreted once.
//
// Settings:
//   "recognizer"   the network applier's configuration (a network archive;
//                  the applier's input standardisation is always off)
//   "min_width", "min_height"  cells are enlarged (one factor for both axes)
//                  to at least this size; 0 or less: no minimum (default 0)
//   "shifts"       [[dx, dy], ...] (default [[0, 0]])
//   "interpreter"  the interpreter's configuration file, relative to the
//                  engine's base path; obtained at once unless the path is
//                  lazy. Without it, interpreting (RecognizeCell of a cell,
//                  RecognizeString) throws the lazy object's "init function
//                  is not set" error.
// A cell becomes a one-channel 8-bit image (a 3-channel cell for a
// one-channel network is averaged), is enlarged, converted to float (/ 255),
// resampled to the network's input (ScaleImageWithQuality, quality 0) and
// run through the network; the descriptor is output 0's values, row by row.

#include <memory>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "nn/ocrengine/ocr_engine.h"
#include "nn/ocrengine/ocr_interpreter.h"

namespace qz::laapl {
class LayerApplier;
}

namespace qz::ocr {

class OcrEngineDescr : public OcrEngine {
 public:
  OcrEngineDescr(const yajl::Node& settings, const arch::FilePath& path);
  ~OcrEngineDescr() override;

  std::string GetName() const override { return "descr"; }
  // The cell's descriptor (in the returned cell's aux_values) interpreted;
  // quadrangle (0, 0) to the cell's width and height, confidence 1.
  OcrCell RecognizeCell(const PixImg& cell, bool multithreading) const override;
  // The network's output 0 for the cell into descriptor (freed first).
  void RecognizeCell(PixImg& descriptor, const PixImg& cell) const override;
  void LogCellImage(PixImg& log_image, const PixImg& cell) const override;
  using OcrEngine::RecognizeString;
  void RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y, bool sort,
                       bool multithreading) const override;
  std::unique_ptr<OcrEngine> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // The descriptor of a cell image as floats: output 0's width x channels
  // values of every row.
  std::vector<float> ComputeDescriptor(const PixImg& cell) const;
  // The interpreter, created on first use.
  std::shared_ptr<OcrInterpreter> GetInterpreter() const;

 private:
  std::int32_t min_width_ = 0;
  std::int32_t min_height_ = 0;
  std::unique_ptr<laapl::LayerApplier> layer_applier_;
  mutable arch::LazyComponent<OcrInterpreter> interpreter_;
  std::vector<qz::pnt2<std::int32_t>> shifts_;
};

}  // namespace qz::ocr
