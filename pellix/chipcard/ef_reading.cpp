#include "pellix/chipcard/ef_reading.h"

#include <array>
#include <chrono>
#include <stdexcept>

#include "pellix/chipcard/apdu.h"
#include "pellix/chipcard/ber_readers.h"
#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/proc_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kReadBinaryOdd = 0xB1;
// Even-INS offsets are 15 bits: from here on P1's high bit would name a file.
constexpr std::uint64_t kFirstOddInsOffset = 0x8000;

// Sends a protected READ BINARY and returns its unprotected data, or throws
// APDU_Fail `operation` for a refused status word. `unwrapped` tells whether
// the answer could be unprotected.
Bytes readProtected(const std::unique_ptr<SCard::ChipConnection>& connection,
                    SecureMessagingMethod& secureMessaging, const std::array<std::uint8_t, 4>& header,
                    int expectedLength, const Bytes& commandData, const char* operation,
                    bool& unwrapped) {
  CommandAPDU command;
  command.header = header;
  command.le = {0x00};
  secureMessaging.wrapCommand(header, expectedLength, commandData, command.data);
  ResponseAPDU response;
  exchangeAPDU(connection, command, response);
  if (kStatusOk.mismatches(response.sw1, response.sw2))
    throw APDU_Fail(operation, header[1], response.sw1, response.sw2);
  Bytes plain;
  unwrapped = secureMessaging.unwrapResponse(response.data, plain);
  if (!unwrapped) plain.clear();
  return plain;
}

std::uint64_t fileSize(const std::unique_ptr<SCard::ChipConnection>& connection,
                       std::uint8_t shortFileId, SecureMessagingMethod& secureMessaging) {
  const std::array<std::uint8_t, 4> header = {0x0C, kReadBinary,
                                              static_cast<std::uint8_t>(0x80 | shortFileId), 0x00};
  bool unwrapped = false;
  const Bytes head =
      readProtected(connection, secureMessaging, header, 16, {}, "get_EF_dataSize", unwrapped);
  Crypto::ObjectInfo info;
  if (!Crypto::ASN1_BER_TLV_objectInfo(head, 0, info)) throw BrokenSizeOf_EF();
  const std::uint64_t size = std::uint64_t{info.headerLength} + info.valueLength;
  if (info.valueLength > kMaxFileSize || size > kMaxFileSize) throw BrokenSizeOf_EF();
  return size;
}

// The offset data object DO'54' with the offset in as few bytes as it needs.
Bytes offsetObject(std::uint64_t offset) {
  int bytes = 1;
  while (bytes < 8 && (offset >> (8 * bytes)) != 0) ++bytes;
  Bytes object = {0x54, static_cast<std::uint8_t>(bytes)};
  for (int i = bytes - 1; i >= 0; --i) object.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  return object;
}

// Bytes of the DO'53' header around n value bytes.
std::size_t discretionaryHeaderLength(std::size_t n) { return n < 0x80 ? 2 : (n < 0x100 ? 3 : 4); }

// One chunk of n bytes at the offset, exactly n bytes or a failed read.
Bytes readChunk(const std::unique_ptr<SCard::ChipConnection>& connection,
                SecureMessagingMethod& secureMessaging, std::uint64_t offset, std::size_t n) {
  bool unwrapped = false;
  if (offset < kFirstOddInsOffset) {
    const std::array<std::uint8_t, 4> header = {0x0C, kReadBinary,
                                                static_cast<std::uint8_t>(offset >> 8),
                                                static_cast<std::uint8_t>(offset & 0xFF)};
    Bytes plain = readProtected(connection, secureMessaging, header, static_cast<int>(n), {},
                                "readEF", unwrapped);
    if (!unwrapped || plain.size() != n) throw BrokenChunkOf_EF();
    return plain;
  }
  // P1-P2 00 00: the file the size step selected; the answer is DO'53'.
  const std::array<std::uint8_t, 4> header = {0x0C, kReadBinaryOdd, 0x00, 0x00};
  const std::size_t expected = n + discretionaryHeaderLength(n);
  const Bytes wrapped = readProtected(connection, secureMessaging, header,
                                      static_cast<int>(expected), offsetObject(offset), "readEF",
                                      unwrapped);
  Crypto::ObjectInfo info;
  if (!unwrapped || wrapped.empty() || wrapped[0] != 0x53 ||
      !Crypto::ASN1_BER_TLV_objectInfo(wrapped, 0, info) || info.valueLength != n ||
      info.valueOffset + n != wrapped.size())
    throw BrokenChunkOf_EF();
  return Bytes(wrapped.begin() + static_cast<std::ptrdiff_t>(info.valueOffset), wrapped.end());
}

}  // namespace

void selectApp(const std::unique_ptr<SCard::ChipConnection>& connection, int application) {
  static const std::array<Bytes, 1> kApplications = {Bytes{0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01}};
  if (application < 0 || static_cast<std::size_t>(application) >= kApplications.size())
    throw std::out_of_range("map::at");
  CommandAPDU command;
  command.header = {0x00, 0xA4, 0x04, 0x0C};
  command.data = kApplications[static_cast<std::size_t>(application)];
  ResponseAPDU response;
  exchangeAPDU(connection, command, response);
  if (kStatusOk.mismatches(response.sw1, response.sw2))
    throw APDU_Fail("selectApp", 0xA4, response.sw1, response.sw2);
}

void readEF(const std::unique_ptr<SCard::ChipConnection>& connection, std::uint8_t shortFileId,
            SecureMessagingMethod& secureMessaging, std::vector<std::uint8_t>& output,
            IICaseCallbacks* callbacks, std::future<void>& stop) {
  const std::uint64_t size = fileSize(connection, shortFileId, secureMessaging);
  const std::uint64_t chunk = size < 64 ? 16 : (size <= 256 ? 64 : 223);

  output.clear();
  reportProgress(callbacks, shortFileId, 0);
  std::uint64_t remaining = size;
  while (remaining != 0) {
    checkTerminate(stop);
    const std::uint64_t n = remaining < chunk ? remaining : chunk;
    const std::uint64_t offset = size - remaining;
    const Bytes plain = readChunk(connection, secureMessaging, offset, static_cast<std::size_t>(n));
    output.insert(output.end(), plain.begin(), plain.end());
    reportProgress(callbacks, shortFileId, static_cast<int>((offset + n) * 100 / size));
    remaining -= n;
  }
}

void checkTerminate(std::future<void>& stop) {
  if (!stop.valid()) throw std::future_error(std::future_errc::no_state);
  if (stop.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  stop.get();  // throws what the signal carries
  throw TerminateException();
}

}  // namespace Ostrel::Chipcard
