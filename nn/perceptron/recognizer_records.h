#pragma once
// The plain records of the character recognizer's flat interface, shared by
// the perceptron layers (which receive a MinRecogLayerInfo::AdditionalInfo on
// every Apply), the recognizer's MinCharRecog functions, and the word searches
// over OCR cells (the trie dictionary and the MRZ word generators read
// MinOcrCell). Header-only; it needs only the image core's record header,
// whose MinRect ({x, y, width, height} in pixels of the bound image) is the
// window of MinCharRecogApply.

#include <cstdint>
#include <vector>

#include "piximg/pix_img.h"

// The code a perceptron layer reports as its type (the layer table's `type`).
// A numbering of its own: the model's layer kinds (Perceptron::LayerKind) are
// different numbers and are never cast into these.
enum MinRecogLayerType : std::int32_t {
  MRLT_FULLY_CONNECTED = 1,
  MRLT_NEURON = 2,
  MRLT_RESPONSE_NORMALIZATION = 3,
  MRLT_CONVOLUTION = 4,
  MRLT_POOLING = 5,
  MRLT_CONVERT = 8,
  MRLT_FAST_HOUGH = 9,
  MRLT_LOCAL = 10,
  MRLT_IIR = 11,
  MRLT_SUM = 12,
};

// An array of floats that crosses the interface: the interface allocates it
// and MinCharRecogFreeBuffer releases it. An output array must come in empty
// (data null); an input array must hold data.
struct MinRecogFloatArray {
  float* data = nullptr;
  std::int32_t count = 0;
};

// One layer of a network as the recognizer reports it.
struct MinRecogLayerInfo {
  // The description of one layer application. Layers read the incoming
  // buffer's shape and quantisation here and leave their output's. A fresh
  // record has every field 0 and no inputs, except padding_type 1 and
  // activation 2.
  struct AdditionalInfo {
    std::int32_t input_width = 0;
    std::int32_t input_height = 0;
    std::int32_t output_width = 0;
    std::int32_t output_height = 0;
    std::int32_t pad_x = 0;
    std::int32_t pad_y = 0;
    std::int32_t kernel_width = 0;
    std::int32_t kernel_height = 0;
    std::int32_t stride_x = 0;
    std::int32_t stride_y = 0;
    // Output pixels per filter position (locally connected layers).
    std::int32_t subpixel_x = 0;
    std::int32_t subpixel_y = 0;
    // Weight regions (locally connected layers).
    std::int32_t regions_x = 0;
    std::int32_t regions_y = 0;
    // Image-space size a transposed Fast Hough transform restores; set by the
    // caller that prepares the record.
    std::int32_t hough_source_width = 0;
    std::int32_t hough_source_height = 0;
    std::int32_t input_channels = 0;
    std::int32_t output_channels = 0;
    // The processed sub-range of the incoming buffer, in elements (-1: all).
    std::int32_t range_begin = 0;
    std::int32_t range_end = 0;
    // Elements of the whole incoming buffer.
    std::int32_t buffer_size = 0;
    // Pooling output-size rounding.
    std::int32_t padding_type = 1;
    // Activation kind of a neuron layer.
    std::int32_t activation = 2;
    // Quantisation of the buffer that travels with the record: a linquant8
    // code q stands for (q - zero point) * scale (only the zero point's low 8
    // bits count), a linquant32 code for q * scale.
    float quant_scale = 0.0f;
    std::int32_t quant_zero_point = 0;
    // The layer may split its work over thread_count threads.
    bool parallel = false;
    std::int32_t thread_count = 0;
    // First entry of inputs, -1 when the layer reads the network input.
    std::int32_t first_input = 0;
    // Indices of the layers whose outputs this layer reads.
    std::vector<std::int32_t> inputs;
    // Pooling window (the effective one after the output shape is computed).
    std::int32_t window_width = 0;
    std::int32_t window_height = 0;
  };

  std::int32_t type = 0;  // a MinRecogLayerType
  std::int32_t input_size = 0;
  std::int32_t output_size = 0;
  AdditionalInfo info;
};

// The layer table of one network, allocated by MinCharRecogGetLayersInfo and
// released by MinCharRecogFreeLayersInfo.
struct MinRecogMLPLayersInfo {
  MinRecogLayerInfo* layers = nullptr;
  std::int32_t count = 0;
};

// One alternative of an OCR position.
struct MinOcrAlternative {
  std::int32_t code = 0;  // a character code (callers store UTF-16 units)
  float confidence = 0.0f;
};

// One OCR position with its alternatives. Its user allocates and frees the
// alternatives; MinCharRecogGetAlternatives fills a cell of class-count
// alternatives, alternative c belonging to class c.
struct MinOcrCell {
  MinOcrAlternative* alternatives = nullptr;
  std::int32_t count = 0;
};
