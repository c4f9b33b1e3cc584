#include "libvorn/cyusb_config.h"

#include <cstring>

#include "libvorn/file_helpers.h"
#include "libvorn/log_msg.h"
#include "libvorn/usb_backend.h"

namespace vorn {
namespace {

// Reads one line without its end; at most kMaxConfigLine characters of it
// are kept. False at the end of the file.
bool ReadLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxConfigLine) line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::vector<std::string> Words(const std::string& line, const char* separators) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(separators, pos);
    if (pos == std::string::npos) break;
    const size_t end = line.find_first_of(separators, pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end;
  }
  return words;
}

bool ParseHex16(const std::string& text, uint16_t* out) {
  if (text.empty() || text.size() > 6) return false;
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
  if (start == text.size()) return false;
  uint32_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (value > 0xFFFF) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool ParseFrameCount(const std::string& text, uint8_t* out) {
  if (text.empty() || text.size() > 3) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

bool Skipped(const std::string& line) {
  return line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

int ParseCyusbConfig(FILE* file, const std::wstring& path, CyusbConfig& config) {
  auto fail = [&](const std::string& line) {
    print_log_msg(LOG_ERROR, "Error in config file(%s): %s", ToMultibyte(path).c_str(), line.c_str());
    return kUsbErrorInvalidParam;
  };
  std::string line;
  bool in_vpd = false;
  while (ReadLine(file, line)) {
    if (Skipped(line)) continue;
    if (in_vpd) {
      const std::vector<std::string> words = Words(line, " \t");
      if (words[0] == "</VPD>") {
        in_vpd = false;
        continue;
      }
      if (config.vpd.size() >= kMaxVpdFromFile) continue;
      VpdEntry entry;
      if (words.size() < 3 || !ParseHex16(words[0], &entry.vid) || !ParseHex16(words[1], &entry.pid))
        return fail(line);
      entry.desc = words[2].substr(0, 29);
      config.vpd.push_back(entry);
      continue;
    }
    const std::vector<std::string> words = Words(line, " \t=");
    const std::string& key = words[0];
    if (key == "<VPD>") {
      in_vpd = true;
    } else if (key == "LogFile" && words.size() >= 2) {
      config.logfile = words[1].substr(0, 255);
    } else if (key == "PIDFile" && words.size() >= 2) {
      config.pidfile = words[1].substr(0, 255);
    } else if (key == "NumFrToSkip" && words.size() >= 2 && ParseFrameCount(words[1], &config.numFTS)) {
      config.has_numFTS = true;
    } else {
      return fail(line);
    }
  }
  return 0;
}

}  // namespace vorn
