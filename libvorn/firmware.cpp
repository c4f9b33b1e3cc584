#include "libvorn/firmware.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "libvorn/cyusb.h"
#include "libvorn/file_helpers.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"

namespace vorn {
namespace {

constexpr int kNotFound = -2;
constexpr int kRefused = -22;
// Larger than any controller's RAM: such a file is not an image.
constexpr uint64_t kMaxResourceBytes = 16u << 20;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool ReadWord(FILE* f, uint32_t* out) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *out = Le32(b);
  return true;
}

void SendJump(UsbDevice& h, uint32_t entry, bool log_failure) {
  std::this_thread::sleep_for(CurrentTiming().firmware_jump_pause);
  if (log_failure) print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: start control transfer");
  const int r = h.ControlTransfer(0x40, 0xA0, static_cast<uint16_t>(entry & 0xFFFF),
                                  static_cast<uint16_t>(entry >> 16), nullptr, 0, 1000);
  if (r != 0 && log_failure)
    print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: err %d in ctltrf, just ignore it as device enumerating", r);
}

// Walks the library's own image bytes, refusing with a step and a reason.
class ImageReader {
 public:
  explicit ImageReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Take(size_t n, const uint8_t** p) {
    if (bytes_.size() - pos_ < n) return false;
    *p = bytes_.data() + pos_;
    pos_ += n;
    return true;
  }
  bool Word(uint32_t* out) {
    const uint8_t* p;
    if (!Take(4, &p)) return false;
    *out = Le32(p);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

int Refuse(const char* step, const char* reason) {
  std::fprintf(stderr, "error: %s / %s\n", step, reason);
  return kRefused;
}

int DownloadBuiltin(UsbDevice& h, const std::vector<uint8_t>& image) {
  ImageReader in(image);
  const uint8_t* p;
  if (!in.Take(2, &p)) return Refuse("read firmware file signature", "not available");
  if (p[0] != 'C' || p[1] != 'Y') return Refuse("read firmware file signature", "wrong magic");
  if (!in.Take(1, &p)) return Refuse("read bImageCTL", "not available");
  if (p[0] & 1) return Refuse("read bImageCTL", "firmware image does not contain executable code");
  if (!in.Take(1, &p)) return Refuse("read bImageType", "not available");
  if (p[0] != 0xB0) return Refuse("read bImageType", "firmware image is not a normal FW binary with checksum");
  cyusb_fw_transfer(nullptr, 0, nullptr, 0);
  uint32_t checksum = 0;
  uint32_t entry = 0;
  while (true) {
    uint32_t length, address;
    if (!in.Word(&length)) return Refuse("read section length", "not available");
    if (!in.Word(&address)) return Refuse("read section address", "not available");
    if (length == 0) {
      if (address == 0) return Refuse("read section address", "not available");
      entry = address;
      break;
    }
    const uint64_t bytes = static_cast<uint64_t>(length) * 4;
    if (bytes > image.size() || !in.Take(static_cast<size_t>(bytes), &p))
      return Refuse("read section data", "not available");
    checksum = cyusb_fw_transfer(&h, address, p, static_cast<int32_t>(bytes));
  }
  uint32_t stored;
  if (!in.Word(&stored)) return Refuse("read firmware checksum", "not available");
  if (stored != checksum) return Refuse("read firmware checksum", "wrong checksum");
  SendJump(h, entry, false);
  return 0;
}

}  // namespace

std::string NormaliseResourceName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  const size_t first = out.find_first_not_of('/');
  if (first == std::string::npos) return std::string();
  out.erase(0, first);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool FindBuiltinFirmware(const std::string& name, std::vector<uint8_t>& bytes) {
  const std::string dir = CurrentSettings().firmware_dir;
  const std::string key = NormaliseResourceName(name);
  if (dir.empty() || key.empty()) return false;
  // The index holds plain names below its directory only.
  for (size_t pos = 0; pos <= key.size();) {
    const size_t end = key.find('/', pos);
    const std::string part = key.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  const std::string path = dir + "/" + key;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<uint64_t>(st.st_size) > kMaxResourceBytes) return false;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  return true;
}

int cyusb_download_fx3(UsbDevice& h, const std::wstring& path) {
  const std::string narrow = ToMultibyte(path);
  print_log_msg(LOG_INFO, "cyusb_download_fx3: %s", narrow.c_str());
  std::unique_ptr<FILE, FileCloser> f(wopen_file(path, L"rb"));
  if (!f) {
    print_log_msg(LOG_WARN, "cyusb_download_fx3: file not found");
    return kNotFound;
  }
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: file opened");
  cyusb_fw_transfer(nullptr, 0, nullptr, 0);

  uint8_t header[4] = {0, 0, 0, 0};
  const size_t got = std::fread(header, 1, 4, f.get());
  if (got < 2 || header[0] != 'C' || header[1] != 'Y') {
    print_log_msg(LOG_ERROR, "Image does not have 'CY' at start. aborting");
    return kRefused;
  }
  if (got < 3 || (header[2] & 1)) {
    print_log_msg(LOG_ERROR, "Image does not contain executable code");
    return kRefused;
  }
  if (got < 4 || header[3] != 0xB0) {
    print_log_msg(LOG_ERROR, "Not a normal FW binary with checksum");
    return kRefused;
  }
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: 4 bytes read");

  std::vector<uint8_t> buffer(kFirmwareSectionBuffer);
  uint32_t checksum = 0;
  uint32_t address = 0;
  while (true) {
    uint32_t length;
    if (!ReadWord(f.get(), &length)) {
      print_log_msg(LOG_ERROR, "cyusb_download_fx3: image ends inside a section");
      return kRefused;
    }
    print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: read len %i", static_cast<int>(length));
    if (!ReadWord(f.get(), &address)) {
      print_log_msg(LOG_ERROR, "cyusb_download_fx3: image ends inside a section");
      return kRefused;
    }
    print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: read addr %i", static_cast<int>(address));
    const uint64_t bytes = static_cast<uint64_t>(length) * 4;
    print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: dlen %i dlen*4 %lld addr %04X", static_cast<int>(length),
                  static_cast<long long>(bytes), address);
    if (length == 0) break;
    if (bytes > kFirmwareSectionBuffer) {
      print_log_msg(LOG_ERROR, "cyusb_download_fx3: section of %lld bytes does not fit the %u-byte buffer",
                    static_cast<long long>(bytes), kFirmwareSectionBuffer);
      return kRefused;
    }
    if (std::fread(buffer.data(), 1, static_cast<size_t>(bytes), f.get()) != bytes) {
      print_log_msg(LOG_ERROR, "cyusb_download_fx3: image ends inside a section");
      return kRefused;
    }
    print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: read data %i", static_cast<int>(bytes));
    checksum = cyusb_fw_transfer(&h, address, buffer.data(), static_cast<int32_t>(bytes));
  }
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: prg_entry %04X", address);
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: data read");
  uint32_t stored;
  if (!ReadWord(f.get(), &stored)) {
    print_log_msg(LOG_ERROR, "cyusb_download_fx3: image ends before its checksum");
    return kRefused;
  }
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: checksum read");
  print_log_msg(LOG_VERBOSE, "cyusb_download_fx3: checksum read %08X calc %08X", stored, checksum);
  if (stored != checksum) {
    print_log_msg(LOG_ERROR, "cyusb_download_fx3: err in checksum");
    return kRefused;
  }
  f.reset();
  SendJump(h, address, true);
  print_log_msg(LOG_INFO, "cyusb_download_fx3: done");
  return 0;
}

int fx3_download(UsbDevice& h, const std::wstring& path) {
  const int r = cyusb_download_fx3(h, path);
  if (r != kNotFound) return r;
  std::vector<uint8_t> image;
  if (!FindBuiltinFirmware(ToMultibyte(path), image)) return kNotFound;
  return DownloadBuiltin(h, image);
}

}  // namespace vorn
