#pragma once
// "dummy": no slant is ever found ({0, 1}) and the normalised image is a
// plain copy of the source. It reads no configuration.

#include <memory>
#include <string>

#include "text/deshearer_engine.h"

namespace qz::ocr {

class DummyDeshearerEngine final : public DeshearerEngine {
 public:
  DummyDeshearerEngine() = default;
  DummyDeshearerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

 protected:
  DeshearerResult ProcessImpl(const PixImg& image, bool enable_multithreading) const override;
  // A copy of an 8-bit src in a new image of its format; the copy's negative
  // code otherwise.
  int NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const override;
};

}  // namespace qz::ocr
