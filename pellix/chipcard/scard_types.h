#pragma once
// Values of the PC/SC transport and their translation to pcsc-lite's constants.

#include <winscard.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Chipcard::SCard {

enum class ShareMode : std::int32_t { Exclusive = 0, Shared = 1, Direct = 2 };
enum class Disposition : std::int32_t { Leave = 0, Reset = 1, Unpower = 2, Eject = 3 };
enum class Protocol : std::int32_t { Undefined = 0, T0 = 1, T1 = 2, Raw = 3 };
enum class CardKind : std::int32_t { Other = 0, StorageCard = 2 };

// What a status query reports about the card in a reader.
struct ChipStatus {
  std::string readerName;
  std::vector<std::uint8_t> atr;
  Protocol protocol = Protocol::Undefined;
  std::uint32_t state = 0;  // pcsc-lite's state bits, untranslated
};

// Values outside the tables throw std::out_of_range "map::at".
DWORD toPcsc(ShareMode mode);
DWORD toPcsc(Disposition disposition);
Protocol protocolFromPcsc(DWORD protocol);

}  // namespace Ostrel::Chipcard::SCard
