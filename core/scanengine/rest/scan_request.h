#pragma once
// A scan request as the routes read it, once, where it enters: the scanner,
// the lights, whether the images go into the answer, whether it may queue
// behind others, and for recognition the mode, document type and date.

#include <bitset>
#include <string>

namespace api {

struct Light {
  // In "vud_mode" and the answers' image keys.
  const char* name;
  // The scanner option that switches it.
  const char* option;
};
// The lights in scan order; a LightSet's bit i is kLights[i].
inline constexpr Light kLights[] = {{"vis", "enable_vis"}, {"ir", "enable_ir"}, {"uv", "enable_uv"}};
using LightSet = std::bitset<3>;

struct ScanRequest {
  std::string scanner_id;
  // "vud_mode": every light whose name it holds; without it, every light
  // the scanner has.
  LightSet lights;
  // "ret_scan_res" exactly "true"; without it, true for plain scans and
  // false for recognition.
  bool return_images = true;
  // "force" exactly "true": the request may wait behind up to four others.
  bool force = false;
  // Recognition requests only ("mode", "doc_type", "cur_date").
  std::string mode;
  std::string document_type;
  std::string current_date;
};

// A request's flag: true exactly for the text "true".
inline bool IsTrue(const std::string& text) { return text == "true"; }

}  // namespace api
