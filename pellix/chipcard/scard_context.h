#pragma once
// One PC/SC context. Establishing it never throws: a failure is stored and
// reported by every later use of the context.

#include <winscard.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pellix/chipcard/chip_connection.h"
#include "pellix/chipcard/scard_types.h"

namespace Ostrel::Chipcard::SCard {

class Context {
 public:
  explicit Context(bool systemScope);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  LONG establishResult() const { return establishResult_; }
  SCARDCONTEXT handle() const { return handle_; }

  // Throws SCardFunctionNotOk "SCardEstablishContext" when the context failed.
  void requireEstablished() const;

 private:
  LONG establishResult_ = 0;
  SCARDCONTEXT handle_ = 0;
};

// Appends the names of all readers in pcsc-lite's order; none when no reader
// is attached.
void listReaders(const Context& context, std::vector<std::string>& names);

// A connection to the card in the reader; unconnected when the reader holds
// no card.
std::unique_ptr<ChipConnection> connect(const Context& context, const std::string& readerName,
                                        ShareMode shareMode, Disposition disposition);

}  // namespace Ostrel::Chipcard::SCard
