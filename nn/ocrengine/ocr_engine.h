#pragma once
// The cell OCR engine: recognises character cells. Given the image of one
// cell it returns the cell's alternatives; given a string (cells whose
// quadrangles lie on a text-line image) and that image, it fills every cell's
// alternatives in place.
//
// Engines are built by registry key from a configuration node
//   {"mclass": "OcrEngine", "type": <key>, "settings": {...}}
// with the keys "native" (OcrEngineDedIrevev: a character network), "descr"
// (OcrEngineDescr: a descriptor network and a cell interpreter) and
// "sequence" (OcrEngineSequence: the merged results of sub-engines), which
// RegisterOcrEngineComponents registers at start-up. A holder whose
// configuration names its engine by a JSON object calls CreateFromConfig
// with the object and its own base path; one that names a file appends the
// name to its base path and calls Create. File references in an engine's
// settings are resolved against the directory of its configuration file.
//
// Errors (std::runtime_error): "Trying to configure OcrEngine <type> without
// specified \"mclass\"", "Trying to configure OcrEngine with a config of
// mclass <mclass>", "OcrEngine <type> is not registered"; a file that names
// itself, directly or through other files, "Configuration cycle: ...".
//
// An engine is immutable once built; every operation is const and may run on
// several threads at once.

#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace qz::ocr {

class OcrEngine {
 public:
  // The configuration node's engine (path: the base of its file references).
  static std::unique_ptr<OcrEngine> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
  // The engine of the configuration file at config_path, with its directory
  // as base.
  static std::unique_ptr<OcrEngine> Create(const arch::FilePath& config_path);

  // The registry key of the engine's class.
  virtual std::string GetName() const = 0;
  virtual ~OcrEngine() = default;

  // The alternatives of one cell image.
  virtual OcrCell RecognizeCell(const PixImg& cell, bool multithreading) const = 0;
  // The cell's feature output as an image. Throws "OcrEngine::RecognizeCell
  // not implemented for ocrengine <name>" unless the engine has one.
  virtual void RecognizeCell(PixImg& output, const PixImg& cell) const;
  // The cell as the engine prepares it for recognition (for logging). Throws
  // "OcrEngine::LogCellImage not implemented for ocrengine <name>" unless the
  // engine has one.
  virtual void LogCellImage(PixImg& log_image, const PixImg& cell) const;
  // The six-argument form with paddings 0 and 0.
  void RecognizeString(OcrString& str, const PixImg& image, bool sort, bool multithreading) const;
  // Recognises every cell of str on image in place: each cell is cut out by
  // its quadrangle, widened by padding_x on the left and right and padding_y
  // above and below; sort puts each cell's variants by descending
  // confidence; multithreading lets the engine work on cells in parallel.
  virtual void RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y, bool sort,
                               bool multithreading) const = 0;

  // A new engine of the same class built from settings and path.
  virtual std::unique_ptr<OcrEngine> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::OcrEngine> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "OcrEngine";
};
