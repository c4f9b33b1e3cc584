#include "core/scanengine/rest/vud_rest_controller.h"

#include <algorithm>
#include <sstream>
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

struct Light {
  const char* name;
  const char* option;
};
// The scan order of the lights.
constexpr Light kLights[] = {{"vis", "enable_vis"}, {"ir", "enable_ir"}, {"uv", "enable_uv"}};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An answer document: one object written by `write`, compact.
template <class Write>
std::string Document(Write&& write) {
  std::ostringstream text;
  {
    Emitter emitter(&text);
    Emitter::ScopedObject root(emitter);
    write(emitter);
  }
  return text.str();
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
  std::unique_ptr<qz::common::Image> frame(scan.GetImage("vis").CloneDeep());
  for (const char* layer : {"ir", "uv"}) {
    if (!scan.HasImage(layer)) continue;
    std::unique_ptr<qz::common::Image> copy(scan.GetImage(layer).CloneDeep());
    frame->SetLayerWithOwnership(layer, copy.get());
    copy.release();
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
  sessions.clear();
  session_settings.clear();
  session_params.clear();
  session_frames.clear();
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
    const std::string text = Document([&](Emitter& emitter) {
      emitter.Key("active_scanners");
      Emitter::ScopedArray ids(emitter);
      for (auto it = scan_engine->ScannersBegin(); it != scan_engine->ScannersEnd(); ++it) {
        emitter.String((*it).GetInfo().Get("id"));
      }
    });
    callback(OkJsonResponse(text));
  });
}

void VudRest::ScannerInfo(const Request&, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scanner info");
  AnswerFailures(callback, [&] {
    qz::scan::Scanner scanner = FindScanner(scanner_id);
    const std::string text = Document([&](Emitter& emitter) {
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
    });
    callback(OkJsonResponse(text));
  });
}

// ---- scan requests --------------------------------------------------------------------

ScanParams VudRest::ParseScanRequest(const Request& request, const std::string& scanner_id, bool recognising) {
  qz::scan::Scanner scanner = FindScanner(scanner_id);
  ScanParams params;
  params["scanner_id"] = scanner_id;
  std::string vud_mode = request.GetParameter("vud_mode");

  std::vector<std::string> supported;
  {
    const qz::scan::Params options = scanner.GetOptions();
    for (const Light& light : kLights) {
      if (!options.Has(light.option)) continue;
      if (std::string(options.Get(light.option)) != "false" || options.Validate(light.option, "true")) {
        supported.emplace_back(light.name);
      }
    }
  }
  if (!vud_mode.empty()) {
    for (const Light& light : kLights) {
      if (Contains(vud_mode, light.name) &&
          std::find(supported.begin(), supported.end(), light.name) == supported.end()) {
        throw qz::common::InvalidArgumentException("Scanner does not support the requested scan mode");
      }
    }
  } else {
    for (const std::string& light : supported) vud_mode += (vud_mode.empty() ? "" : "|") + light;
  }
  params["vud_mode"] = vud_mode;
  if (recognising && !Contains(vud_mode, "vis")) {
    throw qz::common::InvalidArgumentException("Recognition without visible range is not possible");
  }
  if (recognising) {
    for (const char* key : {"mode", "doc_type", "cur_date"}) {
      const std::string& value = request.GetParameter(key);
      if (value.empty()) throw qz::common::InvalidArgumentException((std::string("Param ") + key + " is not set").c_str());
      params[key] = value;
    }
  }
  const std::string& ret_scan_res = request.GetParameter("ret_scan_res");
  params["ret_scan_res"] = !ret_scan_res.empty() ? ret_scan_res : (recognising ? "false" : "true");
  const std::string& force = request.GetParameter("force");
  params["force"] = !force.empty() ? force : "false";
  return params;
}

qz::id::IdSessionSettings* VudRest::CreateSessionSettings(const ScanParams& params) {
  std::unique_ptr<qz::id::IdSessionSettings> settings(id_engine->CreateSessionSettings());
  settings->SetOption("common.currentDate", CheckedCurrentDate(params.at("cur_date")).c_str());
  settings->SetOption("common.enableForensics", "true");
  settings->SetCurrentMode(params.at("mode").c_str());
  settings->AddEnabledDocumentTypes(params.at("doc_type").c_str());
  return settings.release();
}

qz::scan::ScanResult VudRest::RunQueuedScan(const ScanParams& params) {
  qz::scan::Scanner scanner = FindScanner(params.at("scanner_id"));
  qz::scan::Params options = scanner.GetOptions();
  const std::string& vud_mode = params.at("vud_mode");
  bool any_light = false;
  for (const Light& light : kLights) {
    const bool on = Contains(vud_mode, light.name);
    any_light = any_light || on;
    const char* wanted = on ? "true" : "false";
    if (!options.Has(light.option)) {
      throw qz::common::InvalidArgumentException("Scanner does not support the requested scan mode");
    }
    if (std::string(options.Get(light.option)) != wanted) options.Set(light.option, wanted);
  }
  QueueTurn turn(scan_queue, ScanQueue::LimitFor(params.at("force")));
  // With every light off there is nothing to capture. The scanner is not
  // asked: a device takes an empty set of lights for all of them.
  if (!any_light) return qz::scan::ScanResult(qz::scan::ScanResultImpl{0, {}, std::make_shared<qz::scan::ScanImages>()});
  qz::scan::ScanResult result = scanner.Scan(options);
  if (result.GetStatus() != 0) {
    throw qz::common::InternalException((std::string("Scan failed: ") + result.GetErrorMessage()).c_str());
  }
  return result;
}

void VudRest::Scan(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scan");
  AnswerFailures(callback, [&] {
    const ScanParams params = ParseScanRequest(request, scanner_id, false);
    const qz::scan::ScanResult scan = RunQueuedScan(params);
    VerbatimTexts images;
    const std::string text = Document([&](Emitter& emitter) { WriteScanResults(emitter, scan, params, &images); });
    callback(OkJsonResponse(text, &images));
  });
}

void VudRest::StartSession(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: start session");
  AnswerFailures(callback, [&] {
    const std::string id = NewSessionId();
    const ScanParams params = ParseScanRequest(request, scanner_id, true);
    std::shared_ptr<qz::id::IdSessionSettings> settings(CreateSessionSettings(params));
    {
      std::lock_guard<std::mutex> lock(sessions_mutex);
      std::shared_ptr<qz::id::IdSession> session(id_engine->SpawnSession(*settings, nullptr));
      sessions[id] = std::move(session);
      session_settings[id] = settings;
      session_params[id] = std::make_shared<ScanParams>(params);
      session_frames[id] = std::make_shared<FrameHistory>();
    }
    callback(OkJsonResponse(Document([&](Emitter& emitter) { emitter.Field("session_id", id); })));
  });
}

// ---- recognition ----------------------------------------------------------------------

void VudRest::ScanRecognizeSimple(const Request& request, Callback&& callback, const std::string& scanner_id) {
  QZ_LOG_INFO("Request received: scan and recognize");
  AnswerFailures(callback, [&] {
    const ScanParams params = ParseScanRequest(request, scanner_id, true);
    const std::unique_ptr<qz::id::IdSessionSettings> settings(CreateSessionSettings(params));
    const qz::scan::ScanResult scan = RunQueuedScan(params);
    const std::unique_ptr<qz::id::IdSession> session(id_engine->SpawnSession(*settings, nullptr));
    const qz::id::IdResult& result = ProcessScannedFrame(*session, scan);
    const FrameHistory frames{TemplateDetections(result)};
    VerbatimTexts images;
    const std::string text = Document([&](Emitter& emitter) {
      WriteScanResults(emitter, scan, params, &images);
      WriteRecognitionResult(emitter, result, frames, settings.get(), &images);
    });
    callback(OkJsonResponse(text, &images));
  });
}

void VudRest::ScanRecognize(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: scan and recognize");
  AnswerFailures(callback, [&] {
    // Named members, not a structured binding: the answer's lambda uses them.
    const SessionEntry entry = LookUpSession(session_id, false);
    const auto& session = entry.session;
    const auto& settings = entry.settings;
    const auto& params = entry.params;
    const auto& frames = entry.frames;
    const qz::scan::ScanResult scan = RunQueuedScan(*params);
    std::lock_guard<std::mutex> recognition(recognition_mutex);
    const qz::id::IdResult& result = ProcessScannedFrame(*session, scan);
    frames->push_back(TemplateDetections(result));
    VerbatimTexts images;
    const std::string text = Document([&](Emitter& emitter) {
      WriteScanResults(emitter, scan, *params, &images);
      WriteRecognitionResult(emitter, result, *frames, settings.get(), &images);
    });
    callback(OkJsonResponse(text, &images));
  });
}

// ---- sessions -------------------------------------------------------------------------

void VudRest::ListSessions(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: list sessions");
  AnswerFailures(callback, [&] {
    const std::string text = Document([&](Emitter& emitter) {
      emitter.Key("active_sessions");
      Emitter::ScopedArray ids(emitter);
      std::lock_guard<std::mutex> lock(sessions_mutex);
      for (const auto& entry : sessions) emitter.String(entry.first);
    });
    callback(OkJsonResponse(text));
  });
}

void VudRest::StopSession(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: stop session");
  AnswerFailures(callback, [&] {
    // The running requests of the session keep their own references; what
    // is erased here goes with the last of them.
    LookUpSession(session_id, true);
    callback(OkMessageResponse("Session stopped"));
  });
}

VudRest::SessionEntry VudRest::LookUpSession(const std::string& session_id, bool take) {
  std::lock_guard<std::mutex> lock(sessions_mutex);
  const auto session = sessions.find(session_id);
  const auto settings = session_settings.find(session_id);
  const auto params = session_params.find(session_id);
  const auto frames = session_frames.find(session_id);
  if (session == sessions.end() || settings == session_settings.end() || params == session_params.end() ||
      frames == session_frames.end()) {
    throw qz::common::InvalidArgumentException("No such session ID");
  }
  SessionEntry entry{session->second, settings->second, params->second, frames->second};
  if (take) {
    sessions.erase(session);
    session_settings.erase(settings);
    session_params.erase(params);
    session_frames.erase(frames);
  }
  return entry;
}

void VudRest::ResetSession(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: reset session");
  AnswerFailures(callback, [&] {
    std::lock_guard<std::mutex> lock(sessions_mutex);
    const auto found = sessions.find(session_id);
    if (found == sessions.end()) throw qz::common::InvalidArgumentException("No such session ID");
    std::lock_guard<std::mutex> recognition(recognition_mutex);
    found->second->Reset();
    if (auto frames = session_frames.find(session_id); frames != session_frames.end()) frames->second->clear();
    callback(OkMessageResponse("Session reset"));
  });
}

// ---- chip reading ---------------------------------------------------------------------

qz::scan::RFIDResult VudRest::ReadRfidForSession(const qz::id::IdSession& session, const ScanParams& params) {
  qz::scan::Scanner scanner = FindScanner(params.at("scanner_id"));
  const qz::scan::ScannerInfo info = scanner.GetInfo();
  if (!info.Has("rfid_supported") || std::string(info.Get("rfid_supported")) != "true") {
    throw qz::common::InvalidArgumentException("Rfid reading is not supported");
  }
  qz::scan::Params chip_params = scanner.GetParams();
  const qz::id::IdResult& current = session.GetCurrentResult();
  if (chip_params.Has("rfid_key") && current.HasTextField("full_mrz")) {
    chip_params.Set("rfid_key", current.GetTextField("full_mrz").GetValue().GetFirstString().GetCStr());
  }
  QueueTurn turn(scan_queue, ScanQueue::LimitFor(params.at("force")));
  qz::scan::RFIDResult chip = scanner.ReadRFID(chip_params);
  if (chip.GetStatus() != 0) throw qz::common::InternalException("Failed to read chip");
  return chip;
}

void VudRest::ReadRfid(const Request&, Callback&& callback, const std::string& session_id) {
  QZ_LOG_INFO("Request received: read rfid");
  AnswerFailures(callback, [&] {
    // Named members, not a structured binding: the answer's lambda uses them.
    const SessionEntry entry = LookUpSession(session_id, false);
    const auto& session = entry.session;
    const auto& settings = entry.settings;
    const auto& params = entry.params;
    const auto& frames = entry.frames;
    std::lock_guard<std::mutex> recognition(recognition_mutex);
    const qz::scan::RFIDResult chip = ReadRfidForSession(*session, *params);
    const qz::id::IdResult& result = ProcessRfidInSession(*session, chip);
    frames->push_back(TemplateDetections(result));
    VerbatimTexts images;
    const std::string text = Document([&](Emitter& emitter) {
      WriteRfidResults(emitter, chip, *params);
      WriteRecognitionResult(emitter, result, *frames, settings.get(), &images);
    });
    callback(OkJsonResponse(text, &images));
  });
}

}  // namespace api
