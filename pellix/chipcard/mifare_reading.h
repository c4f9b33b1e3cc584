#pragma once
// The identifier of a contactless storage card, through the reader's GET DATA
// command of PC/SC Part 3.

#include <cstdint>
#include <memory>
#include <vector>

#include "pellix/chipcard/chip_connection.h"

namespace Ostrel::Chipcard {

// Sends FF CA 00 00 00 and replaces `uid` with the answer's data; a status
// word other than 90 00 throws APDU_Fail "readMifareUID".
void readMifareUID(const std::unique_ptr<SCard::ChipConnection>& connection,
                   std::vector<std::uint8_t>& uid);

}  // namespace Ostrel::Chipcard
