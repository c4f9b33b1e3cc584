#include "libvorn/ostrel/utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <stdexcept>
#include <vector>

namespace Ostrel::Utils {

std::string FormatList(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    throw std::runtime_error("Error during formatting.");
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), fmt, again);
  va_end(again);
  return std::string(buffer.data(), static_cast<size_t>(length));
}

void render_printable_chars(std::ostream& os, const char* chars, size_t n) {
  os << " | ";
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(chars[i]);
    os << (std::isprint(c) ? static_cast<char>(c) : '.');
  }
}

void hex_dump(std::ostream& os, const void* bytes, size_t n, bool printable) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  const char fill = os.fill();
  const std::ios_base::fmtflags flags = os.flags();
  os << std::hex << std::setfill('0');
  constexpr size_t kGroup = 8;
  for (size_t start = 0; start < n; start += kGroup) {
    const size_t count = n - start < kGroup ? n - start : kGroup;
    os << std::endl << static_cast<const void*>(p + start) << ": ";
    for (size_t i = 0; i < count; ++i) {
      if (i != 0) os << ' ';
      os << std::setw(2) << static_cast<unsigned>(p[start + i]);
    }
    if (!printable) continue;
    for (size_t i = count; i < kGroup; ++i) os << "   ";
    render_printable_chars(os, reinterpret_cast<const char*>(p + start), count);
  }
  os << std::endl;
  os.fill(fill);
  os.flags(flags);
}

void hex_dump(std::ostream& os, const std::string& bytes, bool printable) {
  hex_dump(os, bytes.data(), bytes.size(), printable);
}

bool ReplaceFile(const std::string& path, const void* data, size_t n) {
  std::vector<char> temp(path.begin(), path.end());
  for (const char c : std::string(".XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (ok && done < n) {
    const ssize_t written = ::write(fd, p + done, n - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ok = false;
    else done += static_cast<size_t>(written);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.data());
  return ok;
}

}  // namespace Ostrel::Utils
