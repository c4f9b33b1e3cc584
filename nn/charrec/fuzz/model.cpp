// Any bytes as a character-recognizer model: creation never crashes, overreads
// or allocates beyond what the bytes describe, and a recognizer that builds
// runs its whole network, and its last layers alone, on a small input, with
// and without a layer table, and binds and reads a feature window.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "nn/charrec/char_recognizer.h"
#include "piximg/record.h"

namespace {

// Inputs larger than this are not run: the fuzzer looks for faults, not for
// big networks.
constexpr std::int64_t kMaxInputs = 1 << 16;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RunRange(const MinCharRecogSession* session, MinRecogMLPLayersInfo* table, int from, int to,
              std::int64_t count) {
  if (count <= 0 || count > kMaxInputs) return;
  std::vector<float> values(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(static_cast<int>(i % 17) - 8) * 0.25f;
  const MinRecogFloatArray inputs{values.data(), static_cast<std::int32_t>(count)};
  MinRecogFloatArray outputs;
  try {
    MinCharRecogApplyLayers(&outputs, &inputs, from, to, session, table, -1.0f);
  } catch (const std::invalid_argument&) {
    // A layer range that cannot be mapped ("Strange architecture of ANN").
  }
  Require(outputs.data == nullptr || outputs.count > 0);
  MinCharRecogFreeBuffer(&outputs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  MinCharRecognizer* recognizer = nullptr;
  if (MinCharRecogCreateFromProtobuf(&recognizer, data, static_cast<std::int32_t>(size)) != 0) {
    Require(recognizer == nullptr);
    return 0;
  }
  MinCharRecogSession* session = nullptr;
  Require(MinCharRecogCreateSession(recognizer, &session) == 0);
  MinRecogMLPLayersInfo table;
  Require(MinCharRecogGetLayersInfo(&table, session) == 0);
  const int last = table.count - 1;
  if (last >= 0) {
    RunRange(session, nullptr, 0, last, table.layers[0].input_size);
    RunRange(session, nullptr, last, last, table.layers[last].input_size);
    for (int i = 0; i < table.count; ++i) {
      table.layers[i].info.parallel = true;
      table.layers[i].info.thread_count = 3;
    }
    RunRange(session, &table, 0, last, table.layers[0].input_size);
    RunRange(session, &table, last, last, table.layers[last].input_size);
  }
  MinCharRecogFreeLayersInfo(&table);

  // A small grey picture through the feature engine.
  piximg::ImageGuard picture;
  if (piximg::SetupPrototype(picture.get(), 24, 16, 3, TYP_REAL32) == 0) {
    for (int y = 0; y < 16; ++y) {
      float* row = piximg::GetLine<float>(picture.get(), y);
      for (int i = 0; i < 24 * 3; ++i) row[i] = static_cast<float>((i * 7 + y * 3) % 11) / 10.0f;
    }
    if (MinCharRecogBindFeaturesImage(session, &picture.get()) == 0) {
      const MinRect window{2, 1, 20, 14};
      MinRecogFloatArray features;
      MinCharRecogApply(&features, &window, session);
      MinCharRecogFreeBuffer(&features);
    }
  }
  MinCharRecogDeleteSession(&session);
  MinCharRecogDelete(&recognizer);
  return 0;
}
