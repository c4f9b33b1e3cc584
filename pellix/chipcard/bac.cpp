#include "pellix/chipcard/bac.h"

#include <algorithm>

#include "pellix/chipcard/apdu.h"
#include "pellix/chipcard/ber_readers.h"
#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

using Bytes = BAC::Bytes;

constexpr int kBacStage = 17;

void wipe(Bytes& bytes) {
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  bytes.clear();
}

// Wipes local key material on every path out of the protocol.
class Wiper {
 public:
  Wiper(std::initializer_list<Bytes*> keys) : keys_(keys) {}
  ~Wiper() {
    for (Bytes* key : keys_) wipe(*key);
  }

 private:
  std::vector<Bytes*> keys_;
};

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A BER TLV with a one-byte tag and a definite length.
void appendObject(Bytes& to, std::uint8_t tag, const Bytes& value) {
  to.push_back(tag);
  const std::size_t n = value.size();
  if (n < 0x80) {
    to.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 0x100) {
    to.push_back(0x81);
    to.push_back(static_cast<std::uint8_t>(n));
  } else {
    to.push_back(0x82);
    to.push_back(static_cast<std::uint8_t>(n >> 8));
    to.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
  append(to, value);
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

}  // namespace

BAC::BAC(const std::unique_ptr<SCard::ChipConnection>& connection, const std::string& mrz,
         IICaseCallbacks* callbacks)
    : BAC(connection, mrz, callbacks, &Crypto::rndBytes) {}

BAC::BAC(const std::unique_ptr<SCard::ChipConnection>& connection, const std::string& mrz,
         IICaseCallbacks* callbacks, const RandomSource& random) {
  if (!authenticate(connection, mrz, callbacks, random)) throw BAC_Fail();
}

BAC::BAC(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc)
    : KSenc_(ksEnc), KSmac_(ksMac), SSC_(ssc) {}

BAC::~BAC() {
  wipe(KSenc_);
  wipe(KSmac_);
  wipe(SSC_);
}

Bytes BAC::padMessage(const Bytes& message) {
  Bytes padded = message;
  padded.push_back(0x80);
  while (padded.size() % 8 != 0) padded.push_back(0x00);
  return padded;
}

Bytes BAC::retailMac(const Bytes& key, const Bytes& paddedMessage) {
  const Bytes ka(key.begin(), key.begin() + std::min<std::size_t>(8, key.size()));
  const Bytes kb(key.begin() + std::min<std::size_t>(8, key.size()),
                 key.begin() + std::min<std::size_t>(16, key.size()));
  Bytes h(8, 0);
  for (std::size_t block = 0; block + 8 <= paddedMessage.size(); block += 8) {
    for (std::size_t i = 0; i < 8; ++i) h[i] ^= paddedMessage[block + i];
    Crypto::encrypt_DES_ECB(ka, h, h);
  }
  Crypto::decrypt_DES_ECB(kb, h, h);
  Crypto::encrypt_DES_ECB(ka, h, h);
  return h;
}

Bytes BAC::deriveKey(const Bytes& seed, std::uint32_t counter) {
  if (seed.size() != 20) return {};
  Bytes d(seed.begin(), seed.begin() + 16);
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<std::uint8_t>(counter >> shift));
  Bytes h;
  Crypto::sha1(d, h);
  wipe(d);
  Crypto::setOddParityFor8Bytes(h.data());
  Crypto::setOddParityFor8Bytes(h.data() + 8);
  h.resize(16);
  return h;
}

void BAC::incrementSSC(Bytes& ssc) {
  for (auto it = ssc.rbegin(); it != ssc.rend(); ++it)
    if (++*it != 0) return;
}

std::string BAC::mrzInformation(const std::string& mrz) {
  return mrz.substr(44, 10) + mrz.substr(57, 7) + mrz.substr(65, 7);
}

bool BAC::getChallenge(const std::unique_ptr<SCard::ChipConnection>& connection, Bytes& rndIcc) {
  CommandAPDU command;
  command.header = {0x00, 0x84, 0x00, 0x00};
  command.le = {0x08};
  ResponseAPDU response;
  exchangeAPDU(connection, command, response);
  if (kStatusOk.mismatches(response.sw1, response.sw2)) return false;
  rndIcc = response.data;
  return rndIcc.size() == 8;
}

bool BAC::mutualAuthenticate(const std::unique_ptr<SCard::ChipConnection>& connection,
                             const Bytes& commandData, Bytes& answer) {
  CommandAPDU command;
  command.header = {0x00, 0x82, 0x00, 0x00};
  command.data = commandData;
  command.le = {0x28};
  ResponseAPDU response;
  exchangeAPDU(connection, command, response);
  if (kStatusOk.mismatches(response.sw1, response.sw2)) return false;
  answer = response.data;
  return true;
}

bool BAC::establishSessionKeys(const Bytes& answer, const Bytes& kEnc, const Bytes& kMac,
                               const Bytes& rndIfd, const Bytes& kIfd) {
  if (answer.size() != 40) return false;
  const Bytes eIcc = slice(answer, 0, 32);
  const Bytes mIcc = slice(answer, 32, 8);
  if (retailMac(kMac, padMessage(eIcc)) != mIcc) return false;

  Bytes r;
  Crypto::decrypt_DES3_EDE_CBC(kEnc, eIcc, r);
  Bytes seed;
  Wiper wiper{&r, &seed};
  if (!std::equal(rndIfd.begin(), rndIfd.end(), r.begin() + 8)) return false;
  for (std::size_t i = 0; i < 16; ++i) seed.push_back(kIfd[i] ^ r[16 + i]);
  seed.insert(seed.end(), 4, 0x00);
  KSenc_ = deriveKey(seed, 1);
  KSmac_ = deriveKey(seed, 2);
  SSC_.assign(r.begin() + 4, r.begin() + 8);          // RND.ICC' bytes 4 to 7
  SSC_.insert(SSC_.end(), r.begin() + 12, r.begin() + 16);  // RND.IFD' bytes 4 to 7
  return true;
}

bool BAC::authenticate(const std::unique_ptr<SCard::ChipConnection>& connection,
                       const std::string& mrz, IICaseCallbacks* callbacks,
                       const RandomSource& random) {
  if (mrz.size() < 72) return false;
  reportProgress(callbacks, kBacStage, 0);
  Bytes rndIcc;
  if (!getChallenge(connection, rndIcc)) return false;

  reportProgress(callbacks, kBacStage, 10);
  const std::string information = mrzInformation(mrz);
  Bytes keySeed;
  Bytes kEnc;
  Bytes kMac;
  Bytes rndIfd;
  Bytes kIfd;
  Bytes s;
  Wiper wiper{&keySeed, &kEnc, &kMac, &rndIfd, &kIfd, &s};
  Crypto::sha1(Bytes(information.begin(), information.end()), keySeed);

  reportProgress(callbacks, kBacStage, 20);
  kEnc = deriveKey(keySeed, 1);
  reportProgress(callbacks, kBacStage, 30);
  kMac = deriveKey(keySeed, 2);
  reportProgress(callbacks, kBacStage, 40);
  random(8, rndIfd);
  reportProgress(callbacks, kBacStage, 50);
  random(16, kIfd);
  if (rndIfd.size() != 8 || kIfd.size() != 16) return false;

  reportProgress(callbacks, kBacStage, 60);
  s = rndIfd;
  append(s, rndIcc);
  append(s, kIfd);
  Bytes commandData;
  Crypto::encrypt_DES_EDE2_CBC(kEnc, s, commandData);
  reportProgress(callbacks, kBacStage, 70);
  append(commandData, retailMac(kMac, padMessage(commandData)));

  reportProgress(callbacks, kBacStage, 80);
  Bytes answer;
  if (!mutualAuthenticate(connection, commandData, answer)) return false;
  reportProgress(callbacks, kBacStage, 90);
  if (!establishSessionKeys(answer, kEnc, kMac, rndIfd, kIfd)) return false;
  reportProgress(callbacks, kBacStage, 100);
  return true;
}

bool BAC::wrapCommand(const std::array<std::uint8_t, 4>& header, int expectedLength,
                      const Bytes& data, Bytes& protectedData) {
  const bool oddIns = (header[1] & 0x01) != 0;
  Bytes objects;
  if (!data.empty()) {
    Bytes cryptogram;
    Crypto::encrypt_DES_EDE2_CBC(KSenc_, padMessage(data), cryptogram);
    if (oddIns) {
      appendObject(objects, 0x85, cryptogram);
    } else {
      cryptogram.insert(cryptogram.begin(), 0x01);
      appendObject(objects, 0x87, cryptogram);
    }
  }
  appendObject(objects, 0x97, {static_cast<std::uint8_t>(expectedLength & 0xFF)});

  Bytes m = padMessage(Bytes(header.begin(), header.end()));
  append(m, objects);
  incrementSSC(SSC_);
  Bytes n = SSC_;
  append(n, m);
  const Bytes cc = retailMac(KSmac_, padMessage(n));

  protectedData = objects;
  appendObject(protectedData, 0x8E, cc);
  lastCommandOddIns_ = oddIns;
  return true;
}

bool BAC::unwrapResponse(const Bytes& answer, Bytes& plain) {
  const std::uint8_t expectedTag = lastCommandOddIns_ ? 0x85 : 0x87;
  if (answer.empty() || answer[0] != expectedTag) return false;
  Crypto::ObjectInfo cryptogramObject;
  if (!Crypto::ASN1_BER_TLV_objectInfo(answer, 0, cryptogramObject)) return false;
  if (cryptogramObject.valueLength > answer.size() - cryptogramObject.valueOffset) return false;
  const std::size_t cryptogramEnd = cryptogramObject.valueOffset + cryptogramObject.valueLength;
  std::size_t cryptogramStart = cryptogramObject.valueOffset;
  if (expectedTag == 0x87) {
    if (cryptogramObject.valueLength == 0 || answer[cryptogramStart] != 0x01) return false;
    ++cryptogramStart;
  }
  incrementSSC(SSC_);

  // DO'99' (two status bytes) and DO'8E' (eight MAC bytes) end the answer.
  const std::size_t status = cryptogramEnd;
  const std::size_t checksum = status + 4;
  if (answer.size() != checksum + 10 || answer[status] != 0x99 || answer[status + 1] != 0x02 ||
      answer[checksum] != 0x8E || answer[checksum + 1] != 0x08)
    return false;
  Bytes n = SSC_;
  n.insert(n.end(), answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(checksum));
  if (retailMac(KSmac_, padMessage(n)) != slice(answer, checksum + 2, 8)) return false;

  Bytes decrypted;
  Crypto::decrypt_DES3_EDE_CBC(
      KSenc_,
      Bytes(answer.begin() + static_cast<std::ptrdiff_t>(cryptogramStart),
            answer.begin() + static_cast<std::ptrdiff_t>(cryptogramEnd)),
      decrypted);
  // ISO/IEC 9797-1 method 2: 80 and nothing but zeros after it.
  const auto marker = std::find(decrypted.rbegin(), decrypted.rend(), std::uint8_t{0x80});
  if (marker == decrypted.rend() ||
      !std::all_of(decrypted.rbegin(), marker, [](std::uint8_t b) { return b == 0; }))
    return false;
  decrypted.erase(marker.base() - 1, decrypted.end());
  plain = std::move(decrypted);
  return true;
}

}  // namespace Ostrel::Chipcard
