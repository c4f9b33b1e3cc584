#pragma once
// The window classifier of the object detector. A classifier scores the
// window of width() x height() pixels centred at (x, y) in the images of an
// image pool; composites combine the scores of their children, leaves read
// integral sums of the pool's derived images.
//
// Batch modes (scoreBatch, scoreWide, decideBatch): 0 adds the computed value
// to the candidate's score, 1 keeps the larger of the two, any other value
// (2 by convention) assigns the computed value.

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "nn/objdet/proto/objdet.pb.h"

namespace qz::yajl {
class Emitter;
}

namespace objdet {

class ImagePool;

// One candidate window; x, y is the window's centre in pool-image pixels.
struct Candidate {
  std::int16_t x;
  std::int16_t y;
  float score;
  std::int32_t stage;
  std::uint8_t accepted;
};

// Four windows centred at (x, y), (x + 1, y), (x + 2, y), (x + 3, y).
struct WideCandidate {
  std::int16_t x;
  std::int16_t y;
  float score[4];
  std::uint8_t active[4];
};

// A window-relative rectangle (offsets from the window centre) in pixels.
struct IntRect {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
  bool operator==(const IntRect&) const = default;
};

struct Interval {
  std::int32_t min;
  std::int32_t max;
  bool operator==(const Interval&) const = default;
};

// Combines a computed value into a stored score by batch mode.
inline void CombineScore(float& stored, float value, int mode) {
  if (mode == 0) {
    stored += value;
  } else if (mode == 1) {
    if (value > stored) stored = value;
  } else {
    stored = value;
  }
}

class Classifier {
 public:
  virtual ~Classifier() = default;

  virtual bool canScale(float factor) const;
  virtual bool scale(float factor);
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Attaches the classifier to the images it reads; true when all were had.
  virtual bool prepare(ImagePool* pool) = 0;
  virtual bool score(float* out, int x, int y) const = 0;
  virtual bool decide(float* out, int x, int y) const;
  virtual float threshold() const;
  virtual bool setThreshold(float value);
  virtual std::set<std::string> imageNames() const = 0;
  virtual bool scoreBatch(Candidate* first, Candidate* last, int mode) const = 0;
  virtual bool scoreBatchExact(Candidate* first, Candidate* last, int mode) const;
  // Scores [wfirst, *wlast) four lanes at a time, then [cfirst, *clast).
  virtual bool scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst,
                         Candidate** clast, int mode) const = 0;
  virtual bool decideBatch(Candidate* first, Candidate* last, int mode) const;
  // Writes the tree as indented JSON; the result of writeJson when negative, else 0.
  virtual int saveJson(std::ostream* stream) const;
  virtual int writeJson(qz::yajl::Emitter& emitter) const = 0;
  virtual pb::objdet::Classifier toProtobuf() const = 0;
  virtual std::string typeName() const = 0;
  virtual Classifier* clone() const = 0;

  // The smallest rectangle, relative to a window's centre, that holds every
  // pixel the classifier reads for that window (composites: the union of
  // their children's). A detector places a window at (x, y) only when
  // (x + extent.x, y + extent.y, extent.width, extent.height) lies inside the
  // image. For every rectangle that reads integral corners the extent holds
  // its corner points, so a zero-size rectangle still counts.
  virtual IntRect readExtent() const = 0;
};

// The smallest rectangle holding both (corner points of empty ones included).
IntRect UniteExtents(const IntRect& a, const IntRect& b);

}  // namespace objdet
