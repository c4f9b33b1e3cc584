#pragma once
// The document tracker: an engine component of the bundle
// ({"mclass": "DocTrackerEngine", "type": <key>, "settings": {...}}) that
// spawns one tracker session per recognition session. The session takes the
// frames one at a time with their keypoints, is told where the template
// finder located documents in them, and answers which documents it follows
// into a frame.
//
// Codes: 0 or a piximg result code (negative on failure).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "piximg/pix_img.h"
#include "tplfinder/features/key_point.h"

namespace qz::doctracker {

// One document followed into a frame: the template's name, where it lies in
// the frame and how sure the tracker is of it.
struct TrackedDocument {
  std::string name;
  MinQuad2d quad{};
  double score = 0.0;
};

// The documents followed into one frame.
using DocTrackerResult = std::vector<TrackedDocument>;

class DocTrackerSession {
 public:
  virtual ~DocTrackerSession();

  // Adds a frame with its keypoints and their descriptor image; `scale` is
  // the factor by which the keypoints' image was resized. The index of the
  // frame in the session.
  virtual std::size_t PushFrame(const PixImg& frame, const features::KeyPointList& keypoints,
                                const PixImg& descriptors, double scale) = 0;
  // Forgets what is kept for the template name; a name it does not know is
  // left alone.
  virtual int ResetDoc(const std::string& name) = 0;
  // Where the finder located the template in the frame, and its score.
  virtual int AddPriorDocQuad(const std::string& name, const MinQuad2d& quad, double score,
                              std::size_t frame_index) = 0;
  virtual int RunTracking() = 0;
  // Fills result with the documents followed into the frame.
  virtual int GetDocTrackerResult(DocTrackerResult& result, std::size_t frame_index) = 0;
};

class DocTrackerEngine {
 public:
  virtual ~DocTrackerEngine();
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // A new tracker session; the engine outlives it.
  virtual std::unique_ptr<DocTrackerSession> SpawnSession() const = 0;
};

}  // namespace qz::doctracker

template <>
struct qz::arch::ComponentInterface<qz::doctracker::DocTrackerEngine> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "DocTrackerEngine";
};
