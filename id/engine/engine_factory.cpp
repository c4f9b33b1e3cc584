#include "id/engine/engine_factory.h"

#include <memory>

#include "id/engine/engine_impl.h"

namespace qz::id {

IdEngine* NewIdEngineImpl(const char* config_path, bool lazy, int init_concurrency, bool defer_init,
                          bool with_file_analysis) {
  return std::make_unique<IdEngineImpl>(config_path, lazy, init_concurrency, defer_init, with_file_analysis).release();
}

}  // namespace qz::id
