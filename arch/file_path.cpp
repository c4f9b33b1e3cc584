#include "arch/file_path.h"

#include <stdexcept>
#include <vector>

namespace qz::arch {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  return path;
}

const AbstractFileLoader& LoaderFor(const std::shared_ptr<const AbstractFileLoader>& loader,
                                    const char* operation) {
  if (!loader) throw std::runtime_error(std::string("Calling ") + operation + " in FilePath without file loader");
  return *loader;
}

// Resolves "." and "name/.." segments of a joined path, so that one file has
// one spelling (one cache entry) and archives, which know no "..", find it.
// A ".." with nothing left to cancel stays; separators elsewhere are kept.
std::string WithoutDotSegments(const std::string& path) {
  const auto is_dot_segment = [&](std::size_t begin, std::size_t end) {
    return (end - begin == 1 && path[begin] == '.') || (end - begin == 2 && path[begin] == '.' && path[begin + 1] == '.');
  };
  bool any = false;
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (is_dot_segment(begin, end)) any = true;
    begin = end + 1;
  }
  if (!any) return path;
  const bool absolute = !path.empty() && IsSeparator(path.front());
  const bool trailing = !path.empty() && IsSeparator(path.back());
  std::vector<std::string> kept;
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string segment = path.substr(begin, end - begin);
    begin = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (segment != ".." || !absolute) {
      kept.push_back(segment);
    }
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) result += (i ? "/" : "") + kept[i];
  if (trailing && !kept.empty()) result += '/';
  return result;
}

}  // namespace

std::string GetDirectoryName(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string GetFileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

FilePath::FilePath() : FilePath(std::shared_ptr<const AbstractFileLoader>(), std::string(), {}, true, true) {}

FilePath::FilePath(const AbstractFileLoader* loader, const std::string& path,
                   const std::weak_ptr<ComponentStorage>& storage, bool lazy, bool globals_locked)
    : FilePath(std::shared_ptr<const AbstractFileLoader>(loader), path, storage, lazy, globals_locked) {}

FilePath::FilePath(std::shared_ptr<const AbstractFileLoader> loader, const std::string& path,
                   const std::weak_ptr<ComponentStorage>& storage, bool lazy, bool globals_locked)
    : loader_(std::move(loader)),
      path_(WithoutTrailingSeparators(path)),
      storage_(storage),
      globals_(std::make_shared<GlobalVarsContainer>(globals_locked)),
      lazy_(lazy) {}

FilePath::FilePath(const FilePath& bundle, const std::string& path)
    : common::TextFileSource(bundle),
      loader_(bundle.loader_),
      path_(WithoutTrailingSeparators(path)),
      storage_(bundle.storage_),
      globals_(bundle.globals_),
      lazy_(bundle.lazy_) {}

FilePath::~FilePath() = default;

FilePath& FilePath::operator/=(const std::string& relative) {
  if (relative.empty()) return *this;
  if (relative.size() >= 2 && relative[0] == ':' && relative[1] == '/') {
    path_ = WithoutTrailingSeparators(relative.substr(2));
    return *this;
  }
  if (path_.empty()) {
    path_ = WithoutDotSegments(relative);
    return *this;
  }
  std::size_t start = 0;
  while (start < relative.size() && IsSeparator(relative[start])) ++start;
  if (start == relative.size()) start = 0;  // nothing but separators: kept as given
  path_ += '/';
  path_.append(relative, start, std::string::npos);
  path_ = WithoutDotSegments(path_);
  return *this;
}

FilePath FilePath::GetDirectory() const { return FilePath(*this, GetDirectoryName(path_)); }

FilePath FilePath::WithPath(const std::string& path) const { return FilePath(*this, path); }

std::string FilePath::GetFileName() const { return GetFileNameOf(path_); }

std::string FilePath::GetExtension() const {
  if (path_ == "." || path_ == "..") return std::string();
  const std::size_t dot = path_.rfind('.');
  return dot == std::string::npos ? std::string() : path_.substr(dot + 1);
}

std::string FilePath::GetTextFileContent() const {
  return LoaderFor(loader_, "GetTextFileContent").GetTextFileContent(path_);
}

BinaryFileContent FilePath::GetBinaryFileContent() const {
  return LoaderFor(loader_, "GetBinaryFileContent").GetBinaryFileContent(path_);
}

std::string FilePath::GetBinaryFileContentAsString() const {
  return LoaderFor(loader_, "GetBinaryFileContentAsString").GetBinaryFileContentAsString(path_);
}

void FilePath::SetGlobalVariable(const std::string& name, const std::string& value) const {
  globals_->Set(name, value);
}

void FilePath::LockGlobalVariables() const { globals_->Lock(); }

bool FilePath::GlobalVariablesLocked() const { return globals_->IsLocked(); }

const std::unordered_map<std::string, std::string>& FilePath::GetGlobalVariables() const {
  return globals_->GetVariables();
}

}  // namespace qz::arch
