// Any byte string through the text decoders that take bytes from documents
// and requests: Base64, the Cyrillic byte-buffer formats, the printable
// rendering, the UTF conversions and the OCR string. Never a crash or an
// overread; every refusal is the documented exception; every accepted input
// gives well-formed output.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <utf8cpp/utf8.h>

#include "common/base64.h"
#include "common/byte_buffers.h"
#include "common/ocr_records.h"
#include "common/utf_conversions.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsUtf8(const std::string& text) { return utf8::is_valid(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> bytes(data, data + size);

  // Base64: decoding never throws; what decodes re-encodes to a text that
  // decodes to the same bytes.
  const std::vector<std::uint8_t> decoded = qz::common::DecodeBase64(text);
  Require(decoded.size() <= size / 4 * 3);
  const std::string encoded = qz::common::ByteBufferToBase64(bytes);
  Require(encoded.size() == (size + 2) / 3 * 4);
  Require(qz::common::DecodeBase64(encoded) == bytes);

  for (int format : {2, 4, 8, 16, 32, 1, 64}) {
    try {
      const std::string utf8 = qz::common::DecodeByteBuffer(bytes, format);
      Require(format == 2 || IsUtf8(utf8));
    } catch (const std::runtime_error&) {
      Require(format == 4 || format == 32);
    } catch (const std::invalid_argument&) {
      Require(format == 1 || format == 64);
    }
  }

  const std::string printable = qz::common::ByteBufferToPrintable(bytes, 8, ' ');
  Require(printable.size() == size);
  try {
    qz::common::ByteBufferToPrintable(bytes, 2, ' ');
  } catch (const std::invalid_argument&) {
  }

  const bool valid = qz::common::IsValidUtf8(bytes);
  try {
    const std::vector<std::uint16_t> units = qz::common::Utf8ToUtf16(text);
    Require(valid);
    Require(qz::common::Utf16ToUtf8(units) == text);
    Require(qz::common::Utf8ToUtf32(text).size() <= units.size());
    Require(qz::common::WideToUtf8(qz::common::Utf8ToWide(text)) == text);
    const qz::ocr::OcrString ocr(text);
    Require(ocr.cells.size() == units.size());
    Require(qz::ocr::OcrString::GetBestString(ocr) == text);
  } catch (const utf8::exception&) {
    Require(!valid);
  } catch (const std::invalid_argument&) {
    Require(!valid);
  }

  // The same bytes as UTF-16 code units.
  std::vector<std::uint16_t> units(size / 2);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<std::uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  try {
    const std::string utf8 = qz::common::Utf16BufferToUtf8(units.data(), units.size());
    Require(IsUtf8(utf8) && utf8.find('\0') == std::string::npos);
  } catch (const utf8::invalid_utf16&) {
  }
  return 0;
}
