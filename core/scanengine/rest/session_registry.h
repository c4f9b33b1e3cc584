#pragma once
// The open recognition sessions, one entry each: the session, the settings it
// was spawned with, the scan request of its start (reused by every scan of
// the session) and the template detections of every frame it processed. A
// session is entered and removed whole, so no look-up finds part of one.
//
// Entries are shared: a request that found a session keeps it alive while it
// runs, even when the session is stopped meanwhile; what it holds goes with
// the last reference.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scanengine/rest/scan_request.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"
#include "id/id_template_results.h"

namespace api {

// The template detections of every frame of a session, oldest first.
using FrameHistory = std::vector<std::vector<qz::id::IdTemplateDetectionResult>>;

struct Session {
  std::shared_ptr<qz::id::IdSession> session;
  std::shared_ptr<qz::id::IdSessionSettings> settings;
  ScanRequest request;
  // Changed only under the controller's recognition lock.
  FrameHistory frames;
};

class SessionRegistry {
 public:
  // Enters the session under a new id (32 upper-case hexadecimal digits of a
  // random UUID) and returns the id.
  std::string Start(std::shared_ptr<Session> session);
  // The session; qz::common::InvalidArgumentException "No such session ID"
  // when none is open under the id.
  std::shared_ptr<Session> Find(const std::string& id) const;
  // The session, removed; the same failure.
  std::shared_ptr<Session> Take(const std::string& id);
  // The ids of the open sessions (in no particular order).
  std::vector<std::string> List() const;
  // Under the registry's lock and then `recognition_mutex`, so that no
  // recognition runs meanwhile: the session starts over and its frames are
  // forgotten. The failure of Find; a failed reset leaves the frames.
  void Reset(const std::string& id, std::mutex& recognition_mutex);
  // Drops every session.
  void Clear();

 private:
  mutable std::mutex sessions_mutex_;
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
};

// 32 upper-case hexadecimal digits of a new random UUID.
std::string NewSessionId();

}  // namespace api
