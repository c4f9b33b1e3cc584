#include "piximgio/front/page_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "piximgio/binary_file_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/front/format_detection.h"
#include "piximgio/front/memory_input_stream.h"
#include "piximgio/front/read_request.h"

namespace piximgio {

namespace {

constexpr int kEntryBufferSize = 4096;

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads one line and returns it trimmed and cut to keep bytes, without ever
// holding more than that: a hostile list may have lines of any length. A line
// whose trimmed text is longer than keep gives its first keep bytes after the
// leading white space, exactly as trimming the whole line and cutting it would.
bool ReadTrimmedLine(std::streambuf* in, std::size_t keep, std::string& line) {
  using traits = std::streambuf::traits_type;
  line.clear();
  bool any = false;
  bool leading = true;
  bool content_beyond_kept = false;
  for (;;) {
    const auto c = in->sbumpc();
    if (traits::eq_int_type(c, traits::eof())) break;
    any = true;
    const char ch = traits::to_char_type(c);
    if (ch == '\n') break;
    if (leading && IsTrimmed(ch)) continue;
    leading = false;
    if (line.size() < keep) {
      line.push_back(ch);
    } else if (!IsTrimmed(ch)) {
      content_beyond_kept = true;
    }
  }
  if (!content_beyond_kept) {
    while (!line.empty() && IsTrimmed(line.back())) line.pop_back();
  }
  return any;
}

}  // namespace

std::string TrimLine(std::string_view line) {
  std::size_t begin = 0, end = line.size();
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  return std::string(line.substr(begin, end - begin));
}

int CopyToBuffer(char* buffer, std::size_t buffer_size, const char* text) {
  if (text == nullptr || buffer == nullptr || buffer_size < 2) return piximg::CONTRACT_VIOLATION;
  const std::size_t n = std::min(std::strlen(text), buffer_size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return 0;
}

int FindListEntry(char* buffer, int buffer_size, BinaryStream* stream, int index) {
  if (buffer == nullptr || buffer_size < 1 || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  const int opened = stream->Open(0);
  if (opened < 0) return opened;
  stream->Seek(0, 0);
  SkipUtf8Bom(stream);
  MemoryInputStream lines(stream);
  std::string line;
  int number = 0;
  // Entries are cut to what the buffer holds, so nothing much longer is kept
  // (but enough to tell "#stop" from "#stopper").
  const std::size_t keep = std::max<std::size_t>(static_cast<std::size_t>(buffer_size) - 1, 16);
  while (ReadTrimmedLine(lines.rdbuf(), keep, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line == "#stop" || line == "#end") return piximg::CONTRACT_VIOLATION;
    if (number == index) return CopyToBuffer(buffer, static_cast<std::size_t>(buffer_size), line.c_str());
    ++number;
  }
  return piximg::CONTRACT_VIOLATION;
}

std::string ResolveListEntryPath(std::string_view list_path, std::string_view entry) {
  const std::size_t cut = list_path.find_last_of("/\\");
  std::string path = cut == std::string_view::npos ? std::string(".") : std::string(list_path.substr(0, cut));
  path += '/';
  path += entry;
  return path;
}

namespace internal {

int ReadListEntry(const ReadRequest& request, BinaryStream* list_stream) {
  if (request.nesting >= kMaxListNesting) {
    list_stream->ReportError("page list nesting too deep");
    return piximg::CONTRACT_VIOLATION;
  }
  char entry[kEntryBufferSize] = {};
  const int found = FindListEntry(entry, sizeof entry, list_stream, request.page);
  if (found < 0) return found;
  const char* list_name = list_stream->GetName();
  const std::string path = ResolveListEntryPath(list_name != nullptr ? list_name : "./", entry);

  BinaryFileStream entry_stream(path.c_str());
  ReadRequest inner = request;
  inner.page = 0;
  inner.nesting = request.nesting + 1;
  const int result = ReadThroughStream(inner, &entry_stream);
  // Nested failures surface in the list's log: for prototype reads, as the
  // callers expect; for the other reads too, since a nesting refusal deep down
  // would otherwise leave no trace at the level the caller sees.
  if (result != 0 && entry_stream.GetErrorText()[0] != '\0') {
    list_stream->ReportError(entry_stream.GetErrorText());
  }
  return result;
}

}  // namespace internal

int ReadListPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  return internal::ReadListEntry({internal::ReadKind::kPrototype, image, info, page, 0, 0, 0}, stream);
}

int LoadList(PixImg* image, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  return internal::ReadListEntry({internal::ReadKind::kLoad, image, nullptr, page, 0, 0, 0}, stream);
}

int AllocAndLoadList(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  return internal::ReadListEntry(
      {internal::ReadKind::kAllocAndLoad, image, nullptr, page, max_width, max_height, 0}, stream);
}

}  // namespace piximgio
