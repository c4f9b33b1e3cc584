#pragma once
// The document recognizer's session as the recognition interface drives it:
// one frame (or one data record) at a time, with state kept across frames
// until Reset.

#include <map>
#include <string>

#include "id/recognition_result.h"
#include "piximg/pix_img.h"

namespace tolvex_internal {

class TolvexRecognizerSession {
 public:
  virtual ~TolvexRecognizerSession() = default;

  // One frame: the image, the region of interest in it, and further images of
  // the same scene by layer name ("ir", "uv"). The pointers are borrowed for
  // the call only.
  virtual RecognitionResult ProcessSnapshot(const PixImg& image, const MinRect& region,
                                            const std::map<std::string, const PixImg*>& layers) = 0;
  // A data record instead of a frame, as Base64 text.
  virtual RecognitionResult ProcessData(const char* base64_text) = 0;
  virtual ProcessingState GetProcessingState() = 0;
  // Drops everything accumulated over earlier frames.
  virtual void Reset() = 0;
};

}  // namespace tolvex_internal
