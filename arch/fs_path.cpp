#include "arch/fs_path.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace qz::arch::fs {

Path& Concat(Path& path, const std::string& text) {
  path.MutableStr() += text;
  Normalize(path);
  return path;
}

Path& Append(Path& path, const std::string& part) {
  path.MutableStr() += "/" + part;
  Normalize(path);
  return path;
}

void Normalize(Path& path) {
  std::string& text = path.MutableStr();
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  text.swap(out);
}

bool HasParentPath(const Path& path) {
  const std::size_t slash = path.Str().rfind('/');
  return slash != std::string::npos && slash > 0;
}

Path ParentPath(const Path& path) {
  if (!HasParentPath(path)) return Path();
  return Path(path.Str().substr(0, path.Str().rfind('/')));
}

Path FileName(const Path& path) {
  const std::string& text = path.Str();
  if (text.empty()) return Path();
  if (text == "/") return Path("/");
  if (text.back() == '/') return Path(".");
  const std::size_t slash = text.rfind('/');
  return Path(slash == std::string::npos ? text : text.substr(slash + 1));
}

FileStatus Status(const Path& path) {
  FileStatus status;
  struct stat info;
  if (::stat(path.CStr(), &info) != 0) return status;
  if (S_ISDIR(info.st_mode)) {
    status.kind = FileKind::Directory;
  } else if (S_ISREG(info.st_mode)) {
    status.kind = FileKind::Regular;
    status.size = static_cast<std::int64_t>(info.st_size);
  } else {
    status.kind = FileKind::Other;
  }
  return status;
}

bool Exists(const FileStatus& status) { return status.kind > FileKind::NotFound; }

bool IsDirectory(const FileStatus& status) { return status.kind == FileKind::Directory; }

bool PathExists(const Path& path) { return Exists(Status(path)); }

bool CreateDirectory(const Path& path) { return ::mkdir(path.CStr(), 0777) == 0; }

bool CreateDirectories(const Path& path) {
  if (HasParentPath(path)) {
    const Path parent = ParentPath(path);
    if (!IsDirectory(Status(parent)) && !CreateDirectories(parent)) return false;
  }
  if (IsDirectory(Status(path))) return true;
  return CreateDirectory(path);
}

}  // namespace qz::arch::fs
