// Library handles over byte streams and the routing of TIFF messages.

#include "piximgio/tiff/tiff_client.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace piximgio {

int ReportTiffError(TIFF*, void* stream, const char*, const char* format, va_list args) {
  if (stream == nullptr) return 1;
  char text[4096];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<BinaryStream*>(stream)->ReportError(text);
  return 1;
}

namespace tiff_internal {
namespace {

// Warnings are dropped; so are the messages of a handle without a log.
int DropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

BinaryStream& Io(thandle_t handle) { return *static_cast<TiffClient*>(handle)->io; }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  // The library expects whole reads; a descriptor may deliver less per call.
  tmsize_t done = 0;
  while (done < size) {
    const std::int64_t got = Io(handle).Read(static_cast<std::uint8_t*>(buffer) + done,
                                            static_cast<std::size_t>(size - done));
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    done += static_cast<tmsize_t>(got);
  }
  return done;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  tmsize_t done = 0;
  while (done < size) {
    const std::int64_t put = Io(handle).Write(static_cast<const std::uint8_t*>(data) + done,
                                             static_cast<std::size_t>(size - done));
    if (put <= 0) return done > 0 ? done : -1;
    done += static_cast<tmsize_t>(put);
  }
  return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const std::int64_t position = Io(handle).Seek(static_cast<std::int64_t>(offset), whence);
  return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

int CloseProc(thandle_t) { return 0; }

// The real size lets the library check the counts and offsets of a
// directory against the data before it allocates for them.
toff_t SizeProc(thandle_t handle) {
  BinaryStream& io = Io(handle);
  const std::int64_t here = io.Seek(0, 1);
  if (here < 0) return 0;
  const std::int64_t end = io.Seek(0, 2);
  io.Seek(here, 0);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

// Bytes already in memory are lent to the library as a mapped file: it then
// decodes from them in place rather than reading each strip into a buffer of
// its own, and checks every strip against their count as for a mapped file.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  std::uint64_t count = 0;
  const std::uint8_t* bytes = Io(handle).ContiguousBytes(&count);
  if (bytes == nullptr || count == 0 || count > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  // The library reads a mapping and never writes to it in the read modes.
  *base = const_cast<std::uint8_t*>(bytes);
  *size = static_cast<toff_t>(count);
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Hostile files cannot make one library allocation larger than this.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

void SilenceProcessWideHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
  });
}

}  // namespace

TIFF* OpenTiffHandle(TiffClient& client, const char* mode) {
  SilenceProcessWideHandlers();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  if (client.log != nullptr)
    TIFFOpenOptionsSetErrorHandlerExtR(options, ReportTiffError, client.log);
  else
    TIFFOpenOptionsSetErrorHandlerExtR(options, DropMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropMessage, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  TIFF* tif = TIFFClientOpenExt("MINTIFF", mode, &client, ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

int CompressionKindFromTag(std::uint32_t tag) {
  switch (tag) {
    case COMPRESSION_LZW: return 1;
    case COMPRESSION_DEFLATE: return 2;
    case COMPRESSION_PACKBITS: return 3;
    case COMPRESSION_JPEG: return 4;
    case COMPRESSION_CCITTRLE: return 5;
    case COMPRESSION_CCITTFAX3: return 6;
    case COMPRESSION_CCITTFAX4: return 7;
    default: return 0;
  }
}

std::uint16_t CompressionTagFromKind(int kind) {
  static constexpr std::uint16_t kTags[8] = {
      COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_DEFLATE, COMPRESSION_PACKBITS,
      COMPRESSION_JPEG, COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4};
  return kind >= 0 && kind < 8 ? kTags[kind] : COMPRESSION_NONE;
}

}  // namespace tiff_internal
}  // namespace piximgio
