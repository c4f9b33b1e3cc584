#pragma once
// The cell interpreter: turns the feature output computed for a cell (its
// descriptor, carried in the cell's aux_values, see cell_descriptor.h) into
// the cell's character alternatives. The descriptor engine and the text-line
// segmentators hold one.
//
// Interpreters are built by registry key from a configuration node
//   {"mclass": "OcrInterpreter", "type": <key>, "settings": {...}}
// with the key "descr" (OcrInterpreterDescr), which
// RegisterOcrEngineComponents registers at start-up. The errors are those of
// OcrEngine (ocr_engine.h) with "OcrInterpreter" in place of "OcrEngine".
//
// An interpreter is immutable once built; every operation is const.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr {

class OcrInterpreter {
 public:
  static std::unique_ptr<OcrInterpreter> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
  static std::unique_ptr<OcrInterpreter> Create(const arch::FilePath& config_path);

  // The registry key of the interpreter's class.
  virtual std::string GetName() const = 0;
  virtual ~OcrInterpreter() = default;

  // Replaces the cell's variants by those derived from its descriptor;
  // codes, when not empty, are the only characters it may return.
  virtual void InterpretCell(OcrCell& cell, bool multithreading, const std::set<std::uint16_t>& codes) const = 0;
  // Every cell, with no restriction of codes.
  virtual void InterpretString(OcrString& str, bool multithreading) const = 0;

  virtual std::unique_ptr<OcrInterpreter> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::OcrInterpreter> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "OcrInterpreter";
};
