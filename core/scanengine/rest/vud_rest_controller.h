#pragma once
// The controller of the scanner, scan, session and recognition routes, all
// under the prefix /api/VudRest:
//
//   GET  /scanner/list                 ListScanners
//   GET  /scanner/{1}/info             ScannerInfo
//   POST /scanner/{1}/scan             Scan
//   POST /scanner/{1}/scan_recognize   ScanRecognizeSimple
//   GET  /session/list                 ListSessions
//   POST /scanner/{1}/session/start    StartSession
//   POST /session/{1}/reset            ResetSession
//   POST /session/{1}/stop             StopSession
//   POST /session/{1}/scan_recognize   ScanRecognize
//   POST /session/{1}/read_rfid        ReadRfid
//
// each also with a trailing "/". Every handler answers once: success with
// OkJsonResponse or OkMessageResponse, any failure with ServerErrorResponse
// and the failure's text.
//
// Locks: the session registry's lock is never held across a scan;
// recognition_mutex serialises the recognition of session frames and chip
// data (taken after the registry's lock when both are needed, by a reset);
// scanners_mutex is held while the scanners are walked; the scan queue has
// its own.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/scanengine/rest/answer_sections.h"
#include "core/scanengine/rest/http/http_message.h"
#include "core/scanengine/rest/http/router.h"
#include "core/scanengine/rest/scan_queue.h"
#include "core/scanengine/rest/scan_request.h"
#include "core/scanengine/rest/session_registry.h"
#include "core/scanengine/scan_engine.h"
#include "id/id_engine.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"

namespace api {

class VudRest {
 public:
  static constexpr const char* kPrefix = "/api/VudRest";

  VudRest(std::shared_ptr<qz::scan::ScanEngine> scan_engine, std::shared_ptr<qz::id::IdEngine> id_engine);
  ~VudRest();
  VudRest(const VudRest&) = delete;
  VudRest& operator=(const VudRest&) = delete;

  // Adds every route of the controller, each pattern with and without a
  // trailing "/".
  void RegisterRoutes(qz::http::Router& router);

  void ListScanners(const qz::http::Request& request, qz::http::Callback&& callback);
  void ScannerInfo(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& scanner_id);
  void Scan(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& scanner_id);
  void ScanRecognizeSimple(const qz::http::Request& request, qz::http::Callback&& callback,
                           const std::string& scanner_id);
  void ListSessions(const qz::http::Request& request, qz::http::Callback&& callback);
  void StartSession(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& scanner_id);
  void ResetSession(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& session_id);
  void StopSession(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& session_id);
  void ScanRecognize(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& session_id);
  void ReadRfid(const qz::http::Request& request, qz::http::Callback&& callback, const std::string& session_id);

  // The scanner whose info "id" is exactly `scanner_id`; InvalidArgument
  // "Wrong scanner index" when none is.
  qz::scan::Scanner FindScanner(const std::string& scanner_id);
  // The scan request of the route's parameters for the scanner, checked
  // against the scanner's lights.
  ScanRequest ParseScanRequest(const qz::http::Request& request, const std::string& scanner_id, bool recognising);
  // Session settings for the request, owned by the caller.
  qz::id::IdSessionSettings* CreateSessionSettings(const ScanRequest& request);
  // One scan through the queue, with the requested lights.
  qz::scan::ScanResult RunQueuedScan(const ScanRequest& request);

 private:
  qz::scan::RFIDResult ReadRfidForSession(const qz::id::IdSession& session, const ScanRequest& request);

  std::mutex recognition_mutex;
  SessionRegistry sessions;
  std::shared_ptr<qz::id::IdEngine> id_engine;
  std::mutex scanners_mutex;
  ScanQueue scan_queue;
  std::shared_ptr<qz::scan::ScanEngine> scan_engine;
};

// The session's current result after the scan's frame: the "vis" image with
// the "ir" and "uv" images as layers, all three viewing the scan's pixels.
const qz::id::IdResult& ProcessScannedFrame(qz::id::IdSession& session, const qz::scan::ScanResult& scan);

// The session's current result after the chip packet.
const qz::id::IdResult& ProcessRfidInSession(qz::id::IdSession& session, const qz::scan::RFIDResult& chip);

// The template detections of a result, in index order.
std::vector<qz::id::IdTemplateDetectionResult> TemplateDetections(const qz::id::IdResult& result);

// "DD.MM.YYYY" with a real day and month stays as it is; any other text
// becomes "00.00.0000", the date that means none.
std::string CheckedCurrentDate(const std::string& text);

}  // namespace api
