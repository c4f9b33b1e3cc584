#include "pellix/chipcard/apdu.h"

#include <string>

#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard {

std::vector<std::uint8_t> packCommand(const CommandAPDU& command) {
  std::vector<std::uint8_t> bytes(command.header.begin(), command.header.end());
  const std::size_t n = command.data.size();
  if (n > 0) {
    bool extended = false;
    switch (command.form) {
      case LengthForm::Short:
        if (n > 255)
          throw SCard::Exception("Can't pack short APDU, size of dataField more than 255.");
        break;
      case LengthForm::Auto: extended = n > 255; break;
      case LengthForm::Extended: extended = true; break;
    }
    if (extended) {
      if (n > 0xFFFF)
        throw SCard::Exception("Can't pack extended APDU, size of dataField more than 65535.");
      bytes.push_back(0x00);
      bytes.push_back(static_cast<std::uint8_t>(n >> 8));
      bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(n));
    }
    bytes.insert(bytes.end(), command.data.begin(), command.data.end());
  }
  bytes.insert(bytes.end(), command.le.begin(), command.le.end());
  return bytes;
}

void parseResponse(const std::vector<std::uint8_t>& answer, ResponseAPDU& response) {
  if (answer.size() < 2)
    throw SCard::InvalidAPDU_Response("InvalidAPDU_Response (buf.size() == " +
                                      std::to_string(answer.size()) + ")");
  response.data.assign(answer.begin(), answer.end() - 2);
  response.sw1 = answer[answer.size() - 2];
  response.sw2 = answer[answer.size() - 1];
}

void exchangeAPDU(const std::unique_ptr<SCard::ChipConnection>& connection,
                  const CommandAPDU& command, ResponseAPDU& response) {
  const std::vector<std::uint8_t> bytes = packCommand(command);
  if (!connection) throw SCard::Exception("Broken connection");
  std::vector<std::uint8_t> answer;
  connection->transmit(bytes, answer);
  parseResponse(answer, response);
}

}  // namespace Ostrel::Chipcard
