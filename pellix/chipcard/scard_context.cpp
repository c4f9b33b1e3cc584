#include "pellix/chipcard/scard_context.h"

#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard::SCard {

Context::Context(bool systemScope) {
  SCARDCONTEXT handle = 0;
  establishResult_ = SCardEstablishContext(systemScope ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER,
                                           nullptr, nullptr, &handle);
  handle_ = establishResult_ == SCARD_S_SUCCESS ? handle : 0;
}

Context::~Context() {
  if (handle_ != 0) SCardReleaseContext(handle_);
}

void Context::requireEstablished() const {
  if (establishResult_ != SCARD_S_SUCCESS)
    throw SCardFunctionNotOk("SCardEstablishContext", establishResult_);
}

void listReaders(const Context& context, std::vector<std::string>& names) {
  context.requireEstablished();
  DWORD length = 0;
  LONG result = SCardListReaders(context.handle(), nullptr, nullptr, &length);
  if (result == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE)) return;
  if (result != SCARD_S_SUCCESS) throw SCardFunctionNotOk("SCardListReaders", result);
  if (length == 0) return;

  std::vector<char> buffer(length, '\0');
  result = SCardListReaders(context.handle(), nullptr, buffer.data(), &length);
  if (result == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE)) return;
  if (result != SCARD_S_SUCCESS) throw SCardFunctionNotOk("SCardListReaders", result);
  if (length == 0) return;

  // A multi-string: names ended by NUL, the list by an empty name. The walk
  // stays inside the buffer even when the last terminator is missing.
  const std::size_t end = std::min<std::size_t>(length, buffer.size());
  std::size_t position = 0;
  while (position < end && buffer[position] != '\0') {
    std::size_t stop = position;
    while (stop < end && buffer[stop] != '\0') ++stop;
    names.emplace_back(buffer.data() + position, stop - position);
    position = stop + 1;
  }
}

std::unique_ptr<ChipConnection> connect(const Context& context, const std::string& readerName,
                                        ShareMode shareMode, Disposition disposition) {
  context.requireEstablished();
  return std::make_unique<ChipConnection>(context.handle(), std::string(readerName), shareMode,
                                          disposition);
}

}  // namespace Ostrel::Chipcard::SCard
