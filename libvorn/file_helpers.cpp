#include "libvorn/file_helpers.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "libvorn/ostrel/utils.h"

namespace vorn {
namespace {

constexpr size_t kMaxConvertedBytes = 1024;

void AppendUtf8(std::string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsRegularOrOther(const std::string& dir, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type != DT_DIR;
  struct stat st;
  const std::string path = dir + "/" + entry->d_name;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

std::string ToMultibyte(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) AppendUtf8(out, static_cast<uint32_t>(c));
  return out;
}

std::wstring ToWide(const std::string& text) {
  std::wstring out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= n)) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::wstring find_file(const std::wstring& name) {
  const std::string narrow = ToMultibyte(name);
  for (const char* variable : {"VRCM_FIRMWARE_DIR", "VRCM_CONFIG_DIR", "VRCM_PLUGIN_DIR"}) {
    const char* dir = std::getenv(variable);
    if (dir == nullptr) continue;
    const std::string path = std::string(dir) + "/" + narrow;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return ToWide(path);
  }
  return name;
}

FILE* wopen_file(const std::wstring& path, const std::wstring& mode) {
  const std::string p = ToMultibyte(path);
  const std::string m = ToMultibyte(mode);
  if (p.size() >= kMaxConvertedBytes || m.size() >= kMaxConvertedBytes) return nullptr;
  return std::fopen(p.c_str(), m.c_str());
}

int mkpath(const std::string& path, mode_t mode) {
  std::string full = path;
  if (full.empty() || full.back() != '/') full += '/';
  int result = 0;
  for (size_t pos = full.find('/'); pos != std::string::npos; pos = full.find('/', pos + 1)) {
    const std::string prefix = full.substr(0, pos);
    if (prefix.empty()) continue;
    result = ::mkdir(prefix.c_str(), mode);
    if (result != 0 && errno != EEXIST) break;
  }
  return result;
}

std::string getHomeDir() {
  if (const char* home = std::getenv("HOME")) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return std::string();
}

bool wcopy_file(const std::wstring& source, const std::wstring& destination) {
  FilePtr in(wopen_file(source, L"rb"));
  if (!in) return false;
  const std::string target = ToMultibyte(destination);
  if (target.size() >= kMaxConvertedBytes) return false;
  struct stat st;
  if (::fstat(::fileno(in.get()), &st) != 0 || st.st_size <= 0) return false;
  std::vector<unsigned char> data(static_cast<size_t>(st.st_size));
  const size_t read = std::fread(data.data(), 1, data.size(), in.get());
  if (read != data.size()) return false;
  // A copy is never seen half written: the cache keeps either the whole map
  // or none.
  return Ostrel::Utils::ReplaceFile(target, data.data(), read);
}

bool hasDirFile(const std::string& dir, const std::string& prefix) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(d)) {
    if (!IsRegularOrOther(dir, entry)) continue;
    if (starts_with(entry->d_name, prefix)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace vorn
