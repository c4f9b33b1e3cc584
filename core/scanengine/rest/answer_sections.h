#pragma once
// The sections of the service's answer documents, written with the engine's
// emitter into an open object: "scan_res" (the scan's images), "recog_res"
// (a recognition result with the templates of a session's frames) and
// "rfid_res" (the raw data of a chip), and the chip packet that a session
// takes in.

#include <map>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/json_emitter.h"
#include "core/scanengine/rfid_result.h"
#include "core/scanengine/scan_result.h"
#include "id/id_result.h"
#include "id/id_session_settings.h"
#include "id/id_template_results.h"

namespace api {

// A scan request's parameters: "scanner_id", "vud_mode", "mode", "doc_type",
// "cur_date", "ret_scan_res", "force".
using ScanParams = std::map<std::string, std::string>;
// The template detections of every frame of a session, oldest first.
using FrameHistory = std::vector<std::vector<qz::id::IdTemplateDetectionResult>>;

// Texts that an answer carries as they are (Base64 images, megabytes each):
// the document gets a placeholder string, and the answer's envelope puts the
// text in its place (OkJsonResponse), so that the text passes neither the
// emitter nor the envelope's rewrite. The placeholders hold a random nonce of
// the answer, so no other text of the answer can imitate one.
class VerbatimTexts {
 public:
  VerbatimTexts();
  // The placeholder for `text`, which must need no escaping in JSON (no
  // quote, backslash, control character or invalid UTF-8: Base64 has none).
  std::string Add(std::string text);
  // Replaces every placeholder string of the JSON text with its text;
  // placeholders that the text no longer holds are dropped.
  void Substitute(std::string& json) const;
  bool empty() const { return texts_.empty(); }

 private:
  std::string prefix_;
  std::vector<std::string> texts_;
};

// The Base64 text of the image encoded as JPEG. An image with layers throws
// qz::common::NotSupportedException, one the encoder refuses
// qz::common::InvalidArgumentException, both with the prefix
// "Image::GetRequiredBase64BufferLength: ".
std::string JpegBase64(const qz::common::Image& image);

// "scan_res": one member per image of the scan, unless the parameters hold
// "ret_scan_res" with another value than "true".
// With `verbatim`, the images' texts go through it.
void WriteScanResults(qz::yajl::Emitter& emitter, const qz::scan::ScanResult& scan, const ScanParams& params,
                      VerbatimTexts* verbatim = nullptr);

// "recog_res" for the result, the frames and, when given, the settings the
// session was spawned with.
void WriteRecognitionResult(qz::yajl::Emitter& emitter, const qz::id::IdResult& result, const FrameHistory& frames,
                            const qz::id::IdSessionSettings* settings, VerbatimTexts* verbatim = nullptr);

// "rfid_res": every chip entry, "mrz" as text and the others in Base64,
// unless the parameters hold "ret_rfid_res" with another value than "true".
void WriteRfidResults(qz::yajl::Emitter& emitter, const qz::scan::RFIDResult& chip, const ScanParams& params);

// The chip packet for a session: {"doc_type", "physical_fields": {rfid_mrz,
// rfid_photo}} as indented JSON.
std::string ChipPacket(const std::string& document_type, const qz::scan::RFIDResult& chip);

// An entry's bytes up to the first zero byte, as text.
std::string EntryText(const qz::common::ByteString& bytes);

}  // namespace api
