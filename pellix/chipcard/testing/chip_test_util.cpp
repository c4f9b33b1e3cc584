#include "pellix/chipcard/testing/chip_test_util.h"

#include "pellix/chipcard/scard_exceptions.h"

namespace pellix_testing {

void ScriptedConnection::transmit(const Bytes& command, Bytes& answer) {
  commands.push_back(command);
  Bytes reply = respond_(command);
  if (reply.empty()) throw Ostrel::Chipcard::SCard::SCardFunctionNotOk("SCardTransmit", 0);
  answer = std::move(reply);
}

std::unique_ptr<Ostrel::Chipcard::SCard::ChipConnection> Scripted(
    ScriptedConnection::Respond respond, ScriptedConnection** view) {
  auto connection = std::make_unique<ScriptedConnection>(std::move(respond));
  if (view != nullptr) *view = connection.get();
  return connection;
}

}  // namespace pellix_testing
