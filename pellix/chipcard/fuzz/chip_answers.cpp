// Chip answers as a hostile card may send them: BER headers and integers, the
// secure-messaging unwrap (with a valid MAC fitted, so the decryption and
// padding paths are reached), data groups 1 and 2, whole-file reading over a
// card whose answers come from the input, and APDU answers. The first byte
// picks the parser. Never a crash, an overread or a hang; only the listed
// failures.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <vector>

#include "pellix/chipcard/apdu.h"
#include "pellix/chipcard/bac.h"
#include "pellix/chipcard/ber_readers.h"
#include "pellix/chipcard/data_groups.h"
#include "pellix/chipcard/ef_reading.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/scard_exceptions.h"

namespace {

using namespace Ostrel::Chipcard;
using Bytes = std::vector<std::uint8_t>;

void Require(bool condition) {
  if (!condition) std::abort();
}

void BerHeaders(const Bytes& data) {
  for (std::size_t offset = 0; offset <= data.size() + 1; ++offset) {
    try {
      Crypto::ObjectInfo info;
      if (Crypto::ASN1_BER_TLV_objectInfo(data, offset, info)) {
        Require(info.headerLength >= 2 && info.headerLength <= 16);
        Require(info.valueOffset == offset + info.headerLength);
        Require(info.valueOffset <= data.size());
      }
    } catch (const Crypto::CryptoLibException&) {
    }
    try {
      std::int64_t value = 0;
      Crypto::ASN1_BER_decode_int(data, offset, value);
    } catch (const Crypto::CryptoLibException&) {
    }
  }
}

void DataGroups(const Bytes& data) {
  try {
    Bytes mrz;
    extractMRZ(data, mrz);
    Require(mrz.size() < data.size());
  } catch (const BrokenEF_Mrz&) {
  } catch (const Crypto::CryptoLibException&) {
  }
  try {
    FaceImage face;
    extractFace(data, face);
    Require(face.data.size() < data.size());
  } catch (const BrokenEF_Face&) {
  } catch (const Crypto::CryptoLibException&) {
  } catch (const std::length_error&) {
  }
}

// A session of the ICAO worked example; the input stands for DO'87' and
// DO'99', and a valid DO'8E' is appended when the selector asks for it.
void Unwrap(const Bytes& data, bool fitMac) {
  const Bytes ksEnc = {0x97, 0x9E, 0xC1, 0x3B, 0x1C, 0xBF, 0xE9, 0xDC,
                       0xD0, 0x1A, 0xB0, 0xFE, 0xD3, 0x07, 0xEA, 0xE5};
  const Bytes ksMac = {0xF1, 0xCB, 0x1F, 0x1F, 0xB5, 0xAD, 0xF2, 0x08,
                       0x80, 0x6B, 0x89, 0xDC, 0x57, 0x9D, 0xC1, 0xF8};
  const Bytes ssc = {0x88, 0x70, 0x22, 0x12, 0x0C, 0x06, 0xC2, 0x28};
  BAC bac(ksEnc, ksMac, ssc);
  Bytes answer = data;
  if (fitMac) {
    Bytes next = ssc;
    BAC::incrementSSC(next);
    Bytes n = next;
    n.insert(n.end(), data.begin(), data.end());
    const Bytes mac = BAC::retailMac(ksMac, BAC::padMessage(n));
    answer.push_back(0x8E);
    answer.push_back(0x08);
    answer.insert(answer.end(), mac.begin(), mac.end());
  }
  try {
    Bytes plain;
    if (bac.unwrapResponse(answer, plain)) Require(plain.size() < answer.size());
  } catch (const Crypto::CryptoLibException&) {
  }
}

// Hands out the input as answers, each prefixed by its one-byte length.
class InputCard : public SCard::ChipConnection {
 public:
  explicit InputCard(const Bytes& data) : data_(data) {}
  void transmit(const Bytes& command, Bytes& answer) override {
    Require(command.size() >= 4);
    if (position_ >= data_.size()) throw SCard::SCardFunctionNotOk("SCardTransmit", 0);
    const std::size_t n = data_[position_++];
    const std::size_t take = std::min(n, data_.size() - position_);
    if (take == 0) throw SCard::SCardFunctionNotOk("SCardTransmit", 0);
    answer.assign(data_.begin() + static_cast<std::ptrdiff_t>(position_),
                  data_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
    position_ += take;
  }

 private:
  const Bytes& data_;
  std::size_t position_ = 0;
};

class Transparent : public SecureMessagingMethod {
 public:
  bool wrapCommand(const std::array<std::uint8_t, 4>&, int, const Bytes& data, Bytes& out) override {
    out = data;
    return true;
  }
  bool unwrapResponse(const Bytes& answer, Bytes& plain) override {
    plain = answer;
    return !answer.empty() && answer[0] != 0xFF;
  }
};

void ReadFile(const Bytes& data) {
  std::unique_ptr<SCard::ChipConnection> card = std::make_unique<InputCard>(data);
  Transparent messaging;
  std::promise<void> stop;
  std::future<void> signal = stop.get_future();
  Bytes output;
  try {
    readEF(card, 2, messaging, output, nullptr, signal);
    Require(output.size() <= kMaxFileSize);
  } catch (const ProcException&) {
  } catch (const APDU_Fail&) {
  } catch (const SCard::Exception&) {
  } catch (const Crypto::CryptoLibException&) {
  }
}

void Answer(const Bytes& data) {
  try {
    ResponseAPDU response;
    parseResponse(data, response);
    Require(response.data.size() + 2 == data.size());
  } catch (const SCard::InvalidAPDU_Response&) {
    Require(data.size() < 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const Bytes data(bytes + 1, bytes + size);
  switch (bytes[0] % 6) {
    case 0: BerHeaders(data); break;
    case 1: DataGroups(data); break;
    case 2: Unwrap(data, true); break;
    case 3: Unwrap(data, false); break;
    case 4: ReadFile(data); break;
    default: Answer(data); break;
  }
  return 0;
}
