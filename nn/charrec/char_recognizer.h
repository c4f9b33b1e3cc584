#pragma once
// The character recognizer's flat interface: a neural classifier of image
// windows built from one model (a serialized pb.Recognizer) into a grid
// feature engine, a perceptron network and a label table. Plain functions
// over opaque handles and the plain records of
// nn/perceptron/recognizer_records.h; each returns 0 or a negative code (-1
// a bad argument or input, -7 a session without network or feature session;
// the codes of the feature engine and of the network pass through) and throws
// only for memory exhaustion and the network's "Strange architecture of ANN"
// (std::invalid_argument) when a layer range cannot be mapped.
//
// A recognizer is immutable once created and may serve sessions on any
// threads; a session (with its bound image) is used by one thread at a time.
// Arrays the interface returns belong to the caller until freed with the
// matching function; an output record must come in empty.

#include <cstdint>
#include <map>
#include <string>

#include "nn/perceptron/recognizer_records.h"
#include "piximg/pix_img.h"

struct MinCharRecognizer;
struct MinCharRecogSession;

// Parses `size` bytes of a model and builds a recognizer into *recognizer.
// -1 for null pointers, a negative size, bytes that are not a model, a
// feature extractor that gives no engine, labels that are not strict UTF-8
// and network refusals of -1; other negative codes of the network as they
// are. *recognizer is written only on success.
int MinCharRecogCreateFromProtobuf(MinCharRecognizer** recognizer, const void* data, std::int32_t size);
// Releases the recognizer and clears the caller's pointer; -1 when there is none.
int MinCharRecogDelete(MinCharRecognizer** recognizer);

int MinCharRecogCreateSession(const MinCharRecognizer* recognizer, MinCharRecogSession** session);
int MinCharRecogDeleteSession(MinCharRecogSession** session);
// Binds a float image to the session's features (a private, smoothed copy).
int MinCharRecogBindFeaturesImage(MinCharRecogSession* session, const PixImg* image);
// The bound image's features of `window` as a new array of floats, in the
// model's feature layout. The network is not run.
int MinCharRecogApply(MinRecogFloatArray* features, const MinRect* window, const MinCharRecogSession* session);
// Runs layers layer_from..layer_to on the inputs into a new output array.
// With a layer table (one record per layer, as MinCharRecogGetLayersInfo
// makes it, possibly with a new input size and parallel settings), the
// records are prepared for the inputs' size and the inputs must hold at least
// what the first layer needs; without one, the inputs' count must be the
// first layer's input size. The output array stays with the caller even when
// the network fails after allocating it.
int MinCharRecogApplyLayers(MinRecogFloatArray* outputs, const MinRecogFloatArray* inputs, std::int32_t layer_from,
                            std::int32_t layer_to, const MinCharRecogSession* session,
                            MinRecogMLPLayersInfo* layers_info, float scale);
// Alternative c of the cell (whose count must be the class count) gets the
// code of class c and the largest output of that class (-1e10 for none).
int MinCharRecogGetAlternatives(MinOcrCell* cell, const MinRecogFloatArray* outputs,
                                const MinCharRecogSession* session);
int MinCharRecogGetClassCount(const MinCharRecogSession* session);
// The label unit of output position `index` for 0 <= index < class count, else -1.
int MinCharRecogGetClassLabel(const MinCharRecogSession* session, std::int32_t index);
// One record per layer of the network: its type, input and output sizes as
// configured, and its description.
int MinCharRecogGetLayersInfo(MinRecogMLPLayersInfo* info, const MinCharRecogSession* session);
int MinCharRecogFreeLayersInfo(MinRecogMLPLayersInfo* info);
// Marks the layers named in the map parallel with the mapped thread count
// (thread counts are limited to 1..64 where they are used).
int MinCharRecogSetParallelLayers(MinRecogMLPLayersInfo* info, const std::map<std::string, std::int32_t>* threads,
                                  const MinCharRecogSession* session);
// Marks every convolution layer parallel with `threads` threads.
int MinCharRecogSetParallelConvThreads(MinRecogMLPLayersInfo* info, std::int32_t threads,
                                       const MinCharRecogSession* session);
int MinCharRecogFreeBuffer(MinRecogFloatArray* array);
// The model's horizontal and vertical scale multipliers and vertical padding
// multiplier (1.0 when absent); -1.0 for a null session.
float MinCharRecogGetMultScX(const MinCharRecogSession* session);
float MinCharRecogGetMultScY(const MinCharRecogSession* session);
float MinCharRecogGetMultPadY(const MinCharRecogSession* session);

// Frees a layer table when the scope ends.
class MinRecogMLPLayersInfoGuard {
 public:
  MinRecogMLPLayersInfoGuard() = default;
  ~MinRecogMLPLayersInfoGuard() { MinCharRecogFreeLayersInfo(&info_); }
  MinRecogMLPLayersInfoGuard(const MinRecogMLPLayersInfoGuard&) = delete;
  MinRecogMLPLayersInfoGuard& operator=(const MinRecogMLPLayersInfoGuard&) = delete;
  MinRecogMLPLayersInfo* get() { return &info_; }

 private:
  MinRecogMLPLayersInfo info_;
};
