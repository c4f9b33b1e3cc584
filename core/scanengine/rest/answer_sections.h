#pragma once
// The sections of the service's answer documents, written with the engine's
// emitter into an open object: "scan_res" (the scan's images), "recog_res"
// (a recognition result with the templates of a session's frames) and
// "rfid_res" (the raw data of a chip), and the chip packet that a session
// takes in.

#include <string>
#include <vector>

#include "common/json_emitter.h"
#include "core/scanengine/rest/session_registry.h"
#include "core/scanengine/rfid_result.h"
#include "core/scanengine/scan_result.h"
#include "id/id_result.h"
#include "id/id_session_settings.h"

namespace api {

// "scan_res": one member per image of the scan, each the Base64 text of
// the image encoded as JPEG (qz::common::EncodeBase64Jpeg, whose failures
// pass), unless the images are not wanted.
void WriteScanResults(qz::yajl::Emitter& emitter, const qz::scan::ScanResult& scan, bool wanted);

// "recog_res" for the result, the frames and, when given, the settings the
// session was spawned with.
void WriteRecognitionResult(qz::yajl::Emitter& emitter, const qz::id::IdResult& result, const FrameHistory& frames,
                            const qz::id::IdSessionSettings* settings);

// "rfid_res": every chip entry, "mrz" as text and the others in Base64.
void WriteRfidResults(qz::yajl::Emitter& emitter, const qz::scan::RFIDResult& chip);

// The chip packet for a session: {"doc_type", "physical_fields": {rfid_mrz,
// rfid_photo}} as indented JSON.
std::string ChipPacket(const std::string& document_type, const qz::scan::RFIDResult& chip);

// An entry's bytes up to the first zero byte, as text.
std::string EntryText(const qz::common::ByteString& bytes);

}  // namespace api
