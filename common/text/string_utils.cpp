#include "common/string_utils.h"

#include <cstdio>
#include <memory>

namespace qz::utils {

std::string GetFileName(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string GetFileExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool ContainsDelimitedToken(const std::string& list, const std::string& token, char separator) {
  for (std::size_t at = list.find(token); at != std::string::npos; at = list.find(token, at + 1)) {
    const std::size_t after = at + token.size();
    const bool starts_item = at == 0 || list[at - 1] == separator;
    const bool ends_item = after == list.size() || list[after] == separator;
    if (starts_item && ends_item) return true;
  }
  return false;
}

void SplitString(std::vector<std::string>& out, const std::string& text, char separator) {
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    out.emplace_back(text, start, at - start);
    start = at + 1;
  }
  out.emplace_back(text, start);
}

int SaveStringToFile(const char* path, const std::string& text) {
  if (!path) return -1;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), &std::fclose);
  if (!file) return -5;
  // A failed write is not reported, as callers only write debug output.
  std::fwrite(text.data(), 1, text.size(), file.get());
  return 0;
}

}  // namespace qz::utils
