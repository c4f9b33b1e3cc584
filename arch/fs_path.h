#pragma once
// Local path helpers for components that write files of their own (debug
// dumps, snapshots, reports into an output directory): building a directory
// path from pieces, making sure it exists, asking whether a path exists. Plain
// local paths with '/' as the only separator; nothing here goes through a
// file loader, and nothing throws for file-system reasons.

#include <cstdint>
#include <string>

namespace qz::arch::fs {

class Path {
 public:
  Path() = default;
  Path(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: paths convert from text
  Path(std::string text) : text_(std::move(text)) {}               // NOLINT
  const char* CStr() const { return text_.c_str(); }
  const std::string& Str() const { return text_; }
  std::string& MutableStr() { return text_; }

 private:
  std::string text_;
};

enum class FileKind { NotFound = 1, Regular = 2, Directory = 3, Other = 4 };

struct FileStatus {
  FileKind kind = FileKind::NotFound;
  std::int64_t size = 0;  // of a regular file; 0 otherwise
};

// Appends text, then Normalize.
Path& Concat(Path& path, const std::string& text);
// Appends "/" + part, then Normalize.
Path& Append(Path& path, const std::string& part);
// Every run of '/' becomes one '/'.
void Normalize(Path& path);
// True when the last '/' stands after the first character.
bool HasParentPath(const Path& path);
// The text before the last '/'; empty when there is none or it is the first
// character.
Path ParentPath(const Path& path);
// "" for "", "/" for "/", "." for a longer path ending in '/', else the text
// after the last '/'.
Path FileName(const Path& path);
// The stat of the path (following links); every failure is NotFound.
FileStatus Status(const Path& path);
bool Exists(const FileStatus& status);
bool IsDirectory(const FileStatus& status);
bool PathExists(const Path& path);
// One mkdir, mode 0777 before the umask.
bool CreateDirectory(const Path& path);
// The directory and every missing parent.
bool CreateDirectories(const Path& path);

}  // namespace qz::arch::fs
