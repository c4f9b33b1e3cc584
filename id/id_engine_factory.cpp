#include "id/id_engine_factory.h"

#include "common/exceptions.h"

namespace qz::id {

IdEngine* NewIdEngineImpl(const char* config_path, bool lazy, int init_concurrency,
                          bool defer_init, bool with_file_analysis) {
  static_cast<void>(config_path);
  static_cast<void>(lazy);
  static_cast<void>(init_concurrency);
  static_cast<void>(defer_init);
  static_cast<void>(with_file_analysis);
  throw common::InternalException(
      "Failed to initialize IdEngine: no bundle loader in this library");
}

}  // namespace qz::id
