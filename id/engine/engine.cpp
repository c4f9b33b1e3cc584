#include "id/id_engine.h"

#include "common/exceptions.h"
#include "id/engine/engine_factory.h"

namespace qz::id {

IdEngine* IdEngine::Create(const char* config_path, bool lazy, int init_concurrency,
                           bool defer_init) {
  // The image-file analysis configuration of the bundle is always read.
  return NewIdEngineImpl(config_path, lazy, init_concurrency, defer_init, true);
}

IdEngine* IdEngine::CreateFromEmbeddedBundle(bool lazy, int init_concurrency, bool defer_init) {
  static_cast<void>(lazy);
  static_cast<void>(init_concurrency);
  static_cast<void>(defer_init);
  throw common::InternalException(
      "Failed to initialize IdEngine From Embedded Bundle: no embedded bundle in this library");
}

const char* IdEngine::GetVersion() {
  static constexpr const char kVersion[] = "2.5.0";
  return kVersion;
}

}  // namespace qz::id
