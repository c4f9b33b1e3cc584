#include "core/scanengine/rest/vud_rest_controller.h"

#include <utility>

#include "common/byte_string.h"
#include "common/exceptions.h"
#include "core/scanengine/rest/handler_failures.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/service_log.h"
#include "core/scanengine/scan_result_impl.h"

namespace api {
namespace {

using qz::http::Callback;
using qz::http::Request;
using qz::yajl::Emitter;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An answer whose "response" is one object written by `write`.
template <class Write>
qz::http::Response ObjectResponse(Write&& write) {
  return OkJsonResponse([&](Emitter& emitter) {
    Emitter::ScopedObject root(emitter);
    write(emitter);
  });
}

}  // namespace

std::string CheckedCurrentDate(const std::string& text) {
  static const std::string kNoDate = "00.00.0000";
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return kNoDate;
  for (const int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return kNoDate;
  }
  const int day = (text[0] - '0') * 10 + (text[1] - '0');
  const int month = (text[3] - '0') * 10 + (text[4] - '0');
  if (day < 1 || day > 31 || month < 1 || month > 12) return kNoDate;
  return text;
}

std::vector<qz::id::IdTemplateDetectionResult> TemplateDetections(const qz::id::IdResult& result) {
  std::vector<qz::id::IdTemplateDetectionResult> detections;
  const std::int64_t count = result.GetTemplateDetectionResultsCount();
  detections.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) detections.push_back(result.GetTemplateDetectionResult(static_cast<int>(i)));
  return detections;
}

const qz::id::IdResult& ProcessScannedFrame(qz::id::IdSession& session, const qz::scan::ScanResult& scan) {
  if (!scan.HasImage("vis")) {
    throw qz::common::InternalException("Recognition without visible range is not possible");
  }
  // Views of the scan's images: the scan outlives the processing.
  std::unique_ptr<qz::common::Image> frame(scan.GetImage("vis").CloneShallow());
  for (const char* layer : {"ir", "uv"}) {
    if (!scan.HasImage(layer)) continue;
    std::unique_ptr<qz::common::Image> view(scan.GetImage(layer).CloneShallow());
    frame->SetLayerWithOwnership(layer, view.get());
    view.release();
  }
  session.Process(*frame);
  return session.GetCurrentResult();
}

const qz::id::IdResult& ProcessRfidInSession(qz::id::IdSession& session, const qz::scan::RFIDResult& chip) {
  const std::string packet = ChipPacket(session.GetCurrentResult().GetDocumentType(), chip);
  const qz::common::ByteString bytes(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
  session.Process(bytes);
  return session.GetCurrentResult();
}

VudRest::VudRest(std::shared_ptr<qz::scan::ScanEngine> scan_engine_in, std::shared_ptr<qz::id::IdEngine> id_engine_in)
    : id_engine(std::move(id_engine_in)), scan_engine(std::move(scan_engine_in)) {}

VudRest::~VudRest() {
  // Sessions go before the engine that spawned them.
  sessions.Clear();
  id_engine.reset();
  scan_engine.reset();
}

void VudRest::RegisterRoutes(qz::http::Router& router) {
  using qz::http::Lane;
  using qz::http::Method;
  auto add = [&](Method method, const std::string& pattern, const char* name, Lane lane, auto handler) {
    for (const std::string& path : {pattern, pattern + "/"}) {
      router.Add(method, kPrefix + path, name,
                 [this, handler](const Request& request, Callback&& callback, const std::string& parameter) {
                   (this->*handler)(request, std::move(callback), parameter);
                 },
                 lane);
    }
  };
  auto add_plain = [&](Method method, const std::string& pattern, const char* name, Lane lane, auto handler) {
    for (const std::string& path : {pattern, pattern + "/"}) {
      router.Add(method, kPrefix + path, name,
                 [this, handler](const Request& request, Callback&& callback, const std::string&) {
                   (this->*handler)(request, std::move(callback));
                 },
                 lane);
    }
  };
  // Lists and info wait at most for a lock held for a moment: they answer
  // beside any number of queued scans. The others may wait for a scanner or
  // a recognition.
  add_plain(Method::kGet, "/scanner/list", "VudRest::ListScanners", Lane::kQuick, &VudRest::ListScanners);
  add(Method::kGet, "/scanner/{1}/info", "VudRest::ScannerInfo", Lane::kQuick, &VudRest::ScannerInfo);
  add(Method::kPost, "/scanner/{1}/scan", "VudRest::Scan", Lane::kSlow, &VudRest::Scan);
  add(Method::kPost, "/scanner/{1}/scan_recognize", "VudRest::ScanRecognizeSimple", Lane::kSlow,
      &VudRest::ScanRecognizeSimple);
  add_plain(Method::kGet, "/session/list", "VudRest::ListSessions", Lane::kQuick, &VudRest::ListSessions);
  add(Method::kPost, "/scanner/{1}/session/start", "VudRest::StartSession", Lane::kSlow, &VudRest::StartSession);
  add(Method::kPost, "/session/{1}/reset", "VudRest::ResetSession", Lane::kSlow, &VudRest::ResetSession);
  add(Method::kPost, "/session/{1}/stop", "VudRest::StopSession", Lane::kSlow, &VudRest::StopSession);
  add(Method::kPost, "/session/{1}/scan_recognize", "VudRest::ScanRecognize", Lane::kSlow, &VudRest::ScanRecognize);
  add(Method::kPost, "/session/{1}/read_rfid", "VudRest::ReadRfid", Lane::kSlow, &VudRest::ReadRfid);
}

// ---- scanners -------------------------------------------------------------------------

qz::scan::Scanner VudRest::FindScanner(const std::string& scanner_id) {
  std::lock_guard<std::mutex> lock(scanners_mutex);
  for (auto it = scan_engine->ScannersBegin(); it != scan_engine->ScannersEnd(); ++it) {
    qz::scan::Scanner scanner = *it;
    const qz::scan::ScannerInfo info = scanner.GetInfo();
    if (info.Has("id") && scanner_id == info.Get("id")) return scanner;
  }
  throw qz::common::InvalidArgumentException("Wrong scanner index");
}

void VudRest::ListScanners(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: list scanners");
  AnswerFailures(callback, [&] {
    std::lock_guard<std::mutex> lock(scanners_mutex);
    scan_engine->Refresh();
    callback(ObjectResponse([&](Emitter& emitter) {
      emitter.Key("active_scanners");
      Emitter::ScopedArray ids(emitter);
      for (auto it = scan_engine->ScannersBegin(); it != scan_engine->ScannersEnd(); ++it) {
        emitter.String((*it).GetInfo().Get("id"));
      }
    }));
  });
}

void VudRest::ScannerInfo(const Request&, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scanner info");
  AnswerFailures(callback, [&] {
    qz::scan::Scanner scanner = FindScanner(scanner_id);
    callback(ObjectResponse([&](Emitter& emitter) {
      const qz::scan::ScannerInfo info = scanner.GetInfo();
      for (auto it = info.begin(); it != info.end(); ++it) emitter.Field(it.GetKey(), it.GetValue());
      std::string modes;
      const qz::scan::Params options = scanner.GetOptions();
      for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string key = it.GetKey();
        if (key == "enable_vis") modes += "vis|";
        if (key == "enable_ir") modes += "ir|";
        if (key == "enable_uv") modes += "uv|";
      }
      if (!modes.empty()) modes.pop_back();
      emitter.Field("supported_vud_mode", modes);
    }));
  });
}

// ---- scan requests --------------------------------------------------------------------

ScanRequest VudRest::ParseScanRequest(const Request& request, const std::string& scanner_id, bool recognising) {
  qz::scan::Scanner scanner = FindScanner(scanner_id);
  ScanRequest parsed;
  parsed.scanner_id = scanner_id;
  LightSet supported;
  {
    const qz::scan::Params options = scanner.GetOptions();
    for (std::size_t i = 0; i < std::size(kLights); ++i) {
      if (!options.Has(kLights[i].option)) continue;
      if (std::string(options.Get(kLights[i].option)) != "false" || options.Validate(kLights[i].option, "true")) {
        supported.set(i);
      }
    }
  }
  const std::string& vud_mode = request.GetParameter("vud_mode");
  if (!vud_mode.empty()) {
    for (std::size_t i = 0; i < std::size(kLights); ++i) {
      if (!Contains(vud_mode, kLights[i].name)) continue;
      if (!supported.test(i)) {
        throw qz::common::InvalidArgumentException("Scanner does not support the requested scan mode");
      }
      parsed.lights.set(i);
    }
  } else {
    parsed.lights = supported;
  }
  if (recognising && !parsed.lights.test(0)) {
    throw qz::common::InvalidArgumentException("Recognition without visible range is not possible");
  }
  if (recognising) {
    for (auto [key, value] : {std::pair{"mode", &parsed.mode}, std::pair{"doc_type", &parsed.document_type},
                              std::pair{"cur_date", &parsed.current_date}}) {
      *value = request.GetParameter(key);
      if (value->empty()) throw qz::common::InvalidArgumentException((std::string("Param ") + key + " is not set").c_str());
    }
  }
  const std::string& ret_scan_res = request.GetParameter("ret_scan_res");
  parsed.return_images = ret_scan_res.empty() ? !recognising : IsTrue(ret_scan_res);
  parsed.force = IsTrue(request.GetParameter("force"));
  return parsed;
}

qz::id::IdSessionSettings* VudRest::CreateSessionSettings(const ScanRequest& request) {
  std::unique_ptr<qz::id::IdSessionSettings> settings(id_engine->CreateSessionSettings());
  settings->SetOption("common.currentDate", CheckedCurrentDate(request.current_date).c_str());
  settings->SetOption("common.enableForensics", "true");
  settings->SetCurrentMode(request.mode.c_str());
  settings->AddEnabledDocumentTypes(request.document_type.c_str());
  return settings.release();
}

qz::scan::ScanResult VudRest::RunQueuedScan(const ScanRequest& request) {
  qz::scan::Scanner scanner = FindScanner(request.scanner_id);
  qz::scan::Params options = scanner.GetOptions();
  for (std::size_t i = 0; i < std::size(kLights); ++i) {
    const char* wanted = request.lights.test(i) ? "true" : "false";
    if (!options.Has(kLights[i].option)) {
      throw qz::common::InvalidArgumentException("Scanner does not support the requested scan mode");
    }
    if (std::string(options.Get(kLights[i].option)) != wanted) options.Set(kLights[i].option, wanted);
  }
  QueueTurn turn(scan_queue, ScanQueue::LimitFor(request.force));
  // With every light off there is nothing to capture. The scanner is not
  // asked: a device takes an empty set of lights for all of them.
  if (request.lights.none()) {
    return qz::scan::ScanResult(qz::scan::ScanResultImpl{0, {}, std::make_shared<qz::scan::ScanImages>()});
  }
  qz::scan::ScanResult result = scanner.Scan(options);
  if (result.GetStatus() != 0) {
    throw qz::common::InternalException((std::string("Scan failed: ") + result.GetErrorMessage()).c_str());
  }
  return result;
}

void VudRest::Scan(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scan");
  AnswerFailures(callback, [&] {
    const ScanRequest parsed = ParseScanRequest(request, scanner_id, false);
    const qz::scan::ScanResult scan = RunQueuedScan(parsed);
    callback(ObjectResponse([&](Emitter& emitter) { WriteScanResults(emitter, scan, parsed.return_images); }));
  });
}

void VudRest::StartSession(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: start session");
  AnswerFailures(callback, [&] {
    auto session = std::make_shared<Session>();
    session->request = ParseScanRequest(request, scanner_id, true);
    session->settings.reset(CreateSessionSettings(session->request));
    session->session.reset(id_engine->SpawnSession(*session->settings, nullptr));
    const std::string id = sessions.Start(std::move(session));
    callback(ObjectResponse([&](Emitter& emitter) { emitter.Field("session_id", id); }));
  });
}

// ---- recognition ----------------------------------------------------------------------

void VudRest::ScanRecognizeSimple(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scan and recognize");
  AnswerFailures(callback, [&] {
    const ScanRequest parsed = ParseScanRequest(request, scanner_id, true);
    const std::unique_ptr<qz::id::IdSessionSettings> settings(CreateSessionSettings(parsed));
    const qz::scan::ScanResult scan = RunQueuedScan(parsed);
    const std::unique_ptr<qz::id::IdSession> session(id_engine->SpawnSession(*settings, nullptr));
    const qz::id::IdResult& result = ProcessScannedFrame(*session, scan);
    const FrameHistory frames{TemplateDetections(result)};
    callback(ObjectResponse([&](Emitter& emitter) {
      WriteScanResults(emitter, scan, parsed.return_images);
      WriteRecognitionResult(emitter, result, frames, settings.get());
    }));
  });
}

void VudRest::ScanRecognize(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: scan and recognize");
  AnswerFailures(callback, [&] {
    const std::shared_ptr<Session> entry = sessions.Find(session_id);
    const qz::scan::ScanResult scan = RunQueuedScan(entry->request);
    std::lock_guard<std::mutex> recognition(recognition_mutex);
    const qz::id::IdResult& result = ProcessScannedFrame(*entry->session, scan);
    entry->frames.push_back(TemplateDetections(result));
    callback(ObjectResponse([&](Emitter& emitter) {
      WriteScanResults(emitter, scan, entry->request.return_images);
      WriteRecognitionResult(emitter, result, entry->frames, entry->settings.get());
    }));
  });
}

// ---- sessions -------------------------------------------------------------------------

void VudRest::ListSessions(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: list sessions");
  AnswerFailures(callback, [&] {
    const std::vector<std::string> ids = sessions.List();
    callback(ObjectResponse([&](Emitter& emitter) {
      emitter.Key("active_sessions");
      Emitter::ScopedArray list(emitter);
      for (const std::string& id : ids) emitter.String(id);
    }));
  });
}

void VudRest::StopSession(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: stop session");
  AnswerFailures(callback, [&] {
    // The running requests of the session keep their own references; what
    // is taken here goes with the last of them.
    sessions.Take(session_id);
    callback(OkMessageResponse("Session stopped"));
  });
}

void VudRest::ResetSession(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: reset session");
  AnswerFailures(callback, [&] {
    sessions.Reset(session_id, recognition_mutex);
    callback(OkMessageResponse("Session reset"));
  });
}

// ---- chip reading ---------------------------------------------------------------------

qz::scan::RFIDResult VudRest::ReadRfidForSession(const qz::id::IdSession& session, const ScanRequest& request) {
  qz::scan::Scanner scanner = FindScanner(request.scanner_id);
  const qz::scan::ScannerInfo info = scanner.GetInfo();
  if (!info.Has("rfid_supported") || std::string(info.Get("rfid_supported")) != "true") {
    throw qz::common::InvalidArgumentException("Rfid reading is not supported");
  }
  qz::scan::Params chip_params = scanner.GetParams();
  const qz::id::IdResult& current = session.GetCurrentResult();
  if (chip_params.Has("rfid_key") && current.HasTextField("full_mrz")) {
    chip_params.Set("rfid_key", current.GetTextField("full_mrz").GetValue().GetFirstString().GetCStr());
  }
  QueueTurn turn(scan_queue, ScanQueue::LimitFor(request.force));
  qz::scan::RFIDResult chip = scanner.ReadRFID(chip_params);
  if (chip.GetStatus() != 0) throw qz::common::InternalException("Failed to read chip");
  return chip;
}

void VudRest::ReadRfid(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: read rfid");
  AnswerFailures(callback, [&] {
    const std::shared_ptr<Session> entry = sessions.Find(session_id);
    std::lock_guard<std::mutex> recognition(recognition_mutex);
    const qz::scan::RFIDResult chip = ReadRfidForSession(*entry->session, entry->request);
    const qz::id::IdResult& result = ProcessRfidInSession(*entry->session, chip);
    entry->frames.push_back(TemplateDetections(result));
    callback(ObjectResponse([&](Emitter& emitter) {
      WriteRfidResults(emitter, chip);
      WriteRecognitionResult(emitter, result, entry->frames, entry->settings.get());
    }));
  });
}

}  // namespace api
