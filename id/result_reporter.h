#pragma once
// The callbacks through which a recognizer session reports intermediate
// outcomes of a frame to its caller. Every callback does nothing by default,
// so a reporter overrides only what it needs; the session holds the reporter
// by plain pointer, never deletes it, and calls it only while it has one.
// Calls are made one at a time, within the session's Process, even where
// zones run on worker threads.

#include <map>
#include <string>
#include <vector>

#include "id/recognition_result.h"

namespace tolvex_internal {

class ResultReporterInterface {
 public:
  // The frame was rejected by template finding.
  virtual void SnapshotRejected() {}
  // Named quadrangles that a zone reported on the frame (its feedback),
  // mapped onto the frame.
  virtual void FeedbackReceived(const std::map<std::string, MinQuad2d>& quadrangles) {
    static_cast<void>(quadrangles);
  }
  virtual void DocumentMatched(const std::vector<MatchResult>& matches) {
    static_cast<void>(matches);
  }
  virtual void DocumentSegmented(const SegmentationResults& segmentations) {
    static_cast<void>(segmentations);
  }
  // The frame's result; both flags carry the result's terminal flag.
  virtual void SnapshotProcessed(const RecognitionResult& result, bool terminal,
                                 bool also_terminal) {
    static_cast<void>(result);
    static_cast<void>(terminal);
    static_cast<void>(also_terminal);
  }
  virtual ~ResultReporterInterface() = default;
};

}  // namespace tolvex_internal
