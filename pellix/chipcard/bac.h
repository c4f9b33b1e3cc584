#pragma once
// ICAO Doc 9303-11 Basic Access Control and the secure messaging it sets up.
// A BAC object exists only in the authenticated state: its constructor runs
// the protocol with the chip or throws BAC_Fail "BAC failed". The keys live
// only in this object and are never logged or handed out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellix/chipcard/chip_connection.h"
#include "pellix/chipcard/secure_messaging.h"

namespace Ostrel::Chipcard {

class IICaseCallbacks;

class BAC final : public SecureMessagingMethod {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Fills n random bytes; the protocol draws RND.IFD (8) and then K.IFD (16).
  using RandomSource = std::function<void(std::size_t n, Bytes& output)>;

  // `mrz` is the machine-readable zone in the two-line 44-character layout as
  // one string (at least 72 characters). Progress goes to the callbacks with
  // stage 17 when they take progress reports; they may be null.
  BAC(const std::unique_ptr<SCard::ChipConnection>& connection, const std::string& mrz,
      IICaseCallbacks* callbacks);
  // The same with another random source (tests replay published examples).
  BAC(const std::unique_ptr<SCard::ChipConnection>& connection, const std::string& mrz,
      IICaseCallbacks* callbacks, const RandomSource& random);
  // A session whose keys were agreed elsewhere (tests and fuzzing replay
  // recorded sessions).
  BAC(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc);
  ~BAC();

  BAC(const BAC&) = delete;
  BAC& operator=(const BAC&) = delete;

  // A command without data gets DO'97' and DO'8E'. A command with data gets
  // its data enciphered first, in DO'87' (even INS) or DO'85' (odd INS, whose
  // data is BER-TLV, as READ BINARY's offset object). Increments the SSC.
  bool wrapCommand(const std::array<std::uint8_t, 4>& header, int expectedLength,
                   const Bytes& data, Bytes& protectedData) override;
  // Accepts exactly DO'87' (DO'85' when the command was odd INS), DO'99' and
  // DO'8E' with a valid MAC and padding.
  bool unwrapResponse(const Bytes& answer, Bytes& plain) override;

  // The protocol's building blocks, free of session state.
  static Bytes padMessage(const Bytes& message);
  static Bytes retailMac(const Bytes& key, const Bytes& paddedMessage);
  // Empty when the seed is not 20 bytes long.
  static Bytes deriveKey(const Bytes& seed, std::uint32_t counter);
  static void incrementSSC(Bytes& ssc);
  // The 24 characters the key seed is hashed from: document number, date of
  // birth and date of expiry with their check digits, from the 44-character layout.
  static std::string mrzInformation(const std::string& mrz);

 private:
  friend struct BACInspector;  // tests look at the session keys

  bool authenticate(const std::unique_ptr<SCard::ChipConnection>& connection,
                    const std::string& mrz, IICaseCallbacks* callbacks, const RandomSource& random);
  bool getChallenge(const std::unique_ptr<SCard::ChipConnection>& connection, Bytes& rndIcc);
  bool mutualAuthenticate(const std::unique_ptr<SCard::ChipConnection>& connection,
                          const Bytes& commandData, Bytes& answer);
  bool establishSessionKeys(const Bytes& answer, const Bytes& kEnc, const Bytes& kMac,
                            const Bytes& rndIfd, const Bytes& kIfd);

  Bytes KSenc_;
  Bytes KSmac_;
  Bytes SSC_;
  bool lastCommandOddIns_ = false;
};

}  // namespace Ostrel::Chipcard
