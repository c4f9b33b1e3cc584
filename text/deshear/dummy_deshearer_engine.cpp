#include "text/deshear/dummy_deshearer_engine.h"

#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::ocr {

DummyDeshearerEngine::DummyDeshearerEngine(const qz::yajl::Node&, const qz::arch::FilePath&) {}

std::unique_ptr<DeshearerEngine> DummyDeshearerEngine::CreateInstance(const qz::yajl::Node& settings,
                                                                      const qz::arch::FilePath& path) const {
  return std::make_unique<DummyDeshearerEngine>(settings, path);
}

DeshearerResult DummyDeshearerEngine::ProcessImpl(const PixImg&, bool) const { return {0.0f, 1.0f}; }

int DummyDeshearerEngine::NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult&) const {
  if (const int code = piximg::ClonePrototype(dst, src); code < 0) return code;
  const int code = piximg::Copy<std::uint8_t>(dst, src);
  if (code < 0) {
    piximg::FreeImage(dst);
    return code;
  }
  return 0;
}

}  // namespace qz::ocr
