#include "pellix/chipcard/scard_types.h"

#include <stdexcept>

namespace Ostrel::Chipcard::SCard {
namespace {

[[noreturn]] void outOfTable() { throw std::out_of_range("map::at"); }

}  // namespace

DWORD toPcsc(ShareMode mode) {
  switch (mode) {
    case ShareMode::Exclusive: return SCARD_SHARE_EXCLUSIVE;
    case ShareMode::Shared: return SCARD_SHARE_SHARED;
    case ShareMode::Direct: return SCARD_SHARE_DIRECT;
  }
  outOfTable();
}

DWORD toPcsc(Disposition disposition) {
  switch (disposition) {
    case Disposition::Leave: return SCARD_LEAVE_CARD;
    case Disposition::Reset: return SCARD_RESET_CARD;
    case Disposition::Unpower: return SCARD_UNPOWER_CARD;
    case Disposition::Eject: return SCARD_EJECT_CARD;
  }
  outOfTable();
}

Protocol protocolFromPcsc(DWORD protocol) {
  switch (protocol) {
    case SCARD_PROTOCOL_UNDEFINED: return Protocol::Undefined;
    case SCARD_PROTOCOL_T0: return Protocol::T0;
    case SCARD_PROTOCOL_T1: return Protocol::T1;
    case SCARD_PROTOCOL_RAW: return Protocol::Raw;
    default: outOfTable();
  }
}

}  // namespace Ostrel::Chipcard::SCard
