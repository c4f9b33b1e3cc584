#include "arch/bin_file_loader.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "arch/file_path.h"

namespace qz::arch {

namespace {

// A decimal number as the C library's strtoul reads it: leading white space,
// an optional sign, digits; a value past the range saturates, a minus sign
// negates modulo 2^64. Without digits the number is 0 and ends where it began.
// Returns the position after the number. The result is taken modulo 2^32.
std::size_t ParseNumber(const std::string& text, std::size_t start, std::uint32_t& value) {
  std::size_t pos = start;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t digits = pos;
  std::uint64_t number = 0;
  bool saturated = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    const unsigned digit = static_cast<unsigned>(text[pos] - '0');
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) saturated = true;
    if (!saturated) number = number * 10 + digit;
    ++pos;
  }
  if (pos == digits) {
    value = 0;
    return start;
  }
  if (saturated) {
    number = std::numeric_limits<std::uint64_t>::max();
  } else if (negative) {
    number = 0 - number;
  }
  value = static_cast<std::uint32_t>(number);
  return pos;
}

}  // namespace

BinFileLoader::BinFileLoader(const FilePath& container) : BinFileLoader(container.GetBinaryFileContent()) {}

BinFileLoader::BinFileLoader(BinaryFileContent container)
    : container_(std::move(container.data)), container_size_(container.size) {
  if (!container_) container_size_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Parse();
}

void BinFileLoader::Parse() {
  entries_.clear();
  first_entry_name_.clear();
  header_length_ = 0;
  // Anything shorter than the length field holds no entries.
  if (container_size_ < 4) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(container_.get());
  header_length_ = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                   (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  // The header is read as text up to its first NUL byte, and never past the
  // container; a header length beyond the container leaves every entry out
  // of range, which the reads report.
  const std::size_t available = container_size_ - 4;
  const std::size_t length = header_length_ < available ? header_length_ : available;
  const char* header = container_.get() + 4;
  const void* nul = std::memchr(header, 0, length);
  const std::string text(header, nul != nullptr ? static_cast<const char*>(nul) - header : length);

  bool first = true;
  std::size_t cursor = 0;
  while (cursor < text.size()) {
    const std::size_t colon = text.find(':', cursor);
    if (colon == std::string::npos) break;
    BinFileEntry entry;
    entry.name = text.substr(cursor, colon - cursor);
    std::size_t pos = ParseNumber(text, colon + 1, entry.offset);
    pos = pos < text.size() ? pos + 1 : pos;  // the separator, whatever it is
    pos = ParseNumber(text, pos, entry.size);
    cursor = pos < text.size() ? pos + 1 : text.size();
    if (first) {
      first_entry_name_ = entry.name;
      first = false;
    }
    const std::string name = entry.name;
    entries_[name] = std::move(entry);
  }
}

const BinFileEntry& BinFileLoader::Find(const std::string& path) const {
  const auto found = entries_.find(path);
  if (found == entries_.end()) throw std::runtime_error("File not found in binary data: " + path);
  return found->second;
}

BinaryFileContent BinFileLoader::GetBinaryFileContent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const BinFileEntry& entry = Find(path);
  if (!container_) throw std::runtime_error("Failed to get binary file contents for: " + path);
  const std::uint64_t start = 4 + std::uint64_t{header_length_} + entry.offset;
  if (start > container_size_ || entry.size > container_size_ - start) {
    throw std::runtime_error("Failed to get binary file contents for: " + path +
                             " (entry lies outside the container)");
  }
  BinaryFileContent content;
  content.data.reset(new char[entry.size]);
  content.size = entry.size;
  if (entry.size > 0) std::memcpy(content.data.get(), container_.get() + start, entry.size);
  return content;
}

std::string BinFileLoader::GetTextFileContent(const std::string& path) const {
  const BinaryFileContent content = GetBinaryFileContent(path);
  return std::string(content.data.get(), content.size);
}

std::string BinFileLoader::GetBinaryFileContentAsString(const std::string& path) const {
  const BinaryFileContent content = GetBinaryFileContent(path);
  if (content.size == 0) throw std::runtime_error("Failed to get binary file contents as string for: " + path);
  return std::string(content.data.get(), content.size);
}

std::string BinFileLoader::GetRootDirectory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t slash = first_entry_name_.find('/');
  if (first_entry_name_.empty() || slash == std::string::npos) throw std::runtime_error("Failed to get root directory.");
  return first_entry_name_.substr(0, slash);
}

void BinFileLoader::Release() const {
  std::lock_guard<std::mutex> lock(mutex_);
  container_.reset();
  container_size_ = 0;
}

std::size_t BinFileLoader::GetEntriesCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace qz::arch

namespace qz::arch {

std::vector<std::string> BinFileLoader::GetEntryNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

}  // namespace qz::arch
