#pragma once
// The objects behind the recognizer's opaque handles.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/charrec/feature_engine.h"
#include "nn/perceptron/network.h"

// The network's outputs as characters: one UTF-16 unit per output (a
// character above U+FFFF takes two outputs), and each output's class, classes
// numbered by first appearance of a unit.
struct MinCharRecogLabels {
  std::vector<std::int32_t> labels;
  std::vector<std::int32_t> output_to_class;
  std::int32_t class_count = -1;
};

struct MinCharRecognizer {
  std::unique_ptr<FeatureComputingEngineInterface> engine;
  std::unique_ptr<Perceptron::Network> network;
  std::unique_ptr<MinCharRecogLabels> labels;
  // 0: features cell by cell (pixel-major), 1: channel by channel.
  std::int32_t feature_layout = 0;
};

struct MinCharRecogSession {
  const MinCharRecognizer* recognizer = nullptr;
  std::unique_ptr<FeatureComputingSessionInterface> features;
};
