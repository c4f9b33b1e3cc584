#include "core/scanengine/rest/http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>

namespace qz::http {
namespace {

// Larger files are no part of what the service serves.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

std::string LowerExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

const char* StaticFiles::ContentTypeOf(const std::string& extension) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "application/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"xml", "text/xml; charset=utf-8"},
      {"xsl", "text/xsl; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"ttf", "application/x-font-truetype"},
      {"otf", "application/x-font-opentype"},
      {"woff2", "application/font-woff2"},
      {"woff", "application/font-woff"},
      {"eot", "application/vnd.ms-fontobject"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"icns", "image/icns"},
  };
  for (const auto& [name, type] : kTypes) {
    if (extension == name) return type;
  }
  return nullptr;
}

StaticFiles::StaticFiles(const std::string& document_root) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(document_root, error);
  if (!error) root_ = root.string();
}

std::optional<Response> StaticFiles::Serve(const std::string& path) const {
  if (root_.empty() || path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
  std::string relative = path.substr(1);
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  // No "." or ".." segment, no empty one: the path must say plainly where it
  // goes; links are checked after resolution below.
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = relative.find('/', start);
    const std::string segment = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (ContentTypeOf(LowerExtension(relative)) == nullptr) return std::nullopt;

  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(root_) / relative, error);
  if (error) return std::nullopt;
  const std::string resolved_text = resolved.string();
  if (resolved_text.size() <= root_.size() + 1 || resolved_text.compare(0, root_.size(), root_) != 0 ||
      (root_ != "/" && resolved_text[root_.size()] != '/')) {
    return std::nullopt;
  }
  const char* content_type = ContentTypeOf(LowerExtension(resolved_text));
  if (content_type == nullptr) return std::nullopt;

  const int fd = ::open(resolved_text.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<Response> answer;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxFileSize) {
    Response response;
    response.content_type = content_type;
    response.body.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < response.body.size()) {
      const ssize_t got = ::read(fd, response.body.data() + done, response.body.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == response.body.size()) answer = std::move(response);
  }
  ::close(fd);
  return answer;
}

}  // namespace qz::http
