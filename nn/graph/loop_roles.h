#pragma once
// What the network reads of the layers that make loops. A loop is the run of
// layers from a goto layer's target up to the goto layer; the goto layer's
// step decides whether the pass jumps back (it sets the context's gotoTarget).
// The number of repeats is the goto layer's own count when it is at least 1,
// otherwise the extent of the sequence a to_sequence layer of the same loop
// walks along. Layer classes that close or measure loops implement these
// interfaces beside AbstractLayer.

#include <cstdint>
#include <string>

namespace nnalgebra {

// A goto layer ("goto").
class GoToLoopRole {
 public:
  virtual ~GoToLoopRole() = default;
  virtual std::int32_t getLoopId() const = 0;
  // The inference repeats ("repeats_inference", else "repeats") or the
  // training repeats ("repeats_train", else "repeats").
  virtual std::int32_t getRepeats(bool inference) const = 0;
  // The layer the pass jumps back to ("goto_name").
  virtual const std::string& getGotoName() const = 0;
};

// A to_sequence layer: its first input is the sequence.
class SequenceLoopRole {
 public:
  virtual ~SequenceLoopRole() = default;
  virtual std::int32_t getLoopId() const = 0;
  // "x" (width), "y" (height) or "c" (channels).
  virtual const std::string& getDirection() const = 0;
};

}  // namespace nnalgebra
