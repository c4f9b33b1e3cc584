#pragma once
// The stoppers of the engine:
//
//   "dummy"     {"stop": bool = true}: every frame writes that flag.
//   "counting"  {"stop_at": int}: terminal from the stop_at-th frame on.
//   "value"     {"stop_at": int, "value": text}: terminal once the integrated
//               string has read as the text (best variant of every cell) on
//               stop_at frames, not necessarily in a row.
//   "simple"    {"max_count_of_pushed_ocrStrings", "min_cluster_size": int,
//               "cluster_confidence_treshold", "ocrstring_confidence_treshold":
//               number}: clusters the frames' confident readings by text
//               within a window of that many non-empty frames; terminal once a
//               cluster holds more than min_cluster_size readings whose
//               noisy-or confidence exceeds the cluster threshold at every
//               position.
//
// Counts are compared as unsigned 64-bit values, so a negative setting never
// stops. Every stopper writes is_terminal and terminal_confidence (1.0 when
// terminal, 0.0 otherwise) on every frame, except "simple", which writes them
// only when it stops and from then on only the flag.
//
// A cell without variants reads as no character: the "value" stopper sees no
// match, the "simple" stopper does not cluster the reading.

#include <cstdint>
#include <memory>
#include <string>

#include "ocr/string_integration/stopper.h"

namespace qz::ocr {

class DummyStopper final : public Stopper {
 public:
  DummyStopper(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<StopperSession> CreateSession() const override;
  std::unique_ptr<Stopper> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  bool stop_;
};

class CountingStopper final : public Stopper {
 public:
  CountingStopper(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "counting"; }
  std::unique_ptr<StopperSession> CreateSession() const override;
  std::unique_ptr<Stopper> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::int64_t stop_at_;
};

class ValueStopper final : public Stopper {
 public:
  ValueStopper(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "value"; }
  std::unique_ptr<StopperSession> CreateSession() const override;
  std::unique_ptr<Stopper> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::int64_t stop_at_;
  std::u16string value_;
};

class SimpleStopper final : public Stopper {
 public:
  SimpleStopper(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "simple"; }
  std::unique_ptr<StopperSession> CreateSession() const override;
  std::unique_ptr<Stopper> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  struct Settings {
    std::int64_t max_count = 0;
    std::int64_t min_cluster_size = 0;
    float cluster_confidence_threshold = 0.0f;
    float string_confidence_threshold = 0.0f;
  };

 private:
  Settings settings_;
};

}  // namespace qz::ocr
