#pragma once
// The optional callbacks of a client of a document session. The engine never
// owns the object and calls it synchronously on the thread that processes the
// frame, while the session is locked: a callback must not call Process or
// Reset of the same session. Objects handed to a callback live only for the
// call; a client that wants to keep one copies it.

#include "id/id_result.h"
#include "id/id_template_results.h"
#include "id/quadrangles_map.h"

namespace qz::id {

class IdFeedback {
 public:
  virtual ~IdFeedback() = default;

  // The named quadrangles found in the current frame.
  virtual void QuadranglesFound(const common::QuadranglesMap& quadrangles) = 0;
  // One matched template, once per template in the order found.
  virtual void TemplateDetected(const IdTemplateDetectionResult& detection) = 0;
  // One segmented template, once per template in the order found.
  virtual void TemplateSegmented(const IdTemplateSegmentationResult& segmentation) = 0;
  // The session's result after a frame.
  virtual void FrameProcessed(const IdResult& result) = 0;
  // The session's time limit has run out; repeated after every later frame.
  virtual void SessionTimedOut() = 0;
};

}  // namespace qz::id
