#pragma once
// The one place where IdEngine::Create meets the engine implementation that
// loads a bundle.

#include "id/id_engine.h"

namespace qz::id {

// A new engine built from the bundle at `config_path` (the caller owns it);
// `with_file_analysis` lets the engine read the bundle's "imageqa_config".
// Errors of the construction propagate unchanged and leave nothing behind.
IdEngine* NewIdEngineImpl(const char* config_path, bool lazy, int init_concurrency,
                          bool defer_init, bool with_file_analysis);

}  // namespace qz::id
