#pragma once
// Selection of the document application and the reading of whole elementary
// files under secure messaging.

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "pellix/chipcard/chip_connection.h"
#include "pellix/chipcard/secure_messaging.h"

namespace Ostrel::Chipcard {

class IICaseCallbacks;

// Files are never longer than this; a chip that declares more is refused
// (odd-INS offsets reach three bytes).
inline constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 24;

// SELECT by name of application 0 (A0 00 00 02 47 10 01, the ICAO LDS
// application); another number throws std::out_of_range "map::at". A refused
// status word throws APDU_Fail "selectApp".
void selectApp(const std::unique_ptr<SCard::ChipConnection>& connection, int application);

// Reads the whole file with this short EF identifier (tag, length and value)
// into `output`. Offsets from 32768 on are read with odd-INS READ BINARY and an
// offset data object, so they can never be taken for a short EF identifier.
// Every chunk must come back exactly as asked: anything else fails the read.
void readEF(const std::unique_ptr<SCard::ChipConnection>& connection, std::uint8_t shortFileId,
            SecureMessagingMethod& secureMessaging, std::vector<std::uint8_t>& output,
            IICaseCallbacks* callbacks, std::future<void>& stop);

// Returns while the stop signal is not given; throws TerminateException when
// it is, or the exception the signal carries (a broken promise).
void checkTerminate(std::future<void>& stop);

}  // namespace Ostrel::Chipcard
