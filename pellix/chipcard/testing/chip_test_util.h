#pragma once
// Helpers of the chip library's tests: hex bytes, and a connection whose card
// is a function of the command (no pcsc-lite behind it).

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellix/chipcard/chip_connection.h"

namespace pellix_testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex digits; blanks are ignored.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                   : std::toupper(c) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const Bytes& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A card that answers each command through `respond`; an empty answer makes
// the exchange fail as pcsc-lite reports a card that brought back nothing.
class ScriptedConnection : public Ostrel::Chipcard::SCard::ChipConnection {
 public:
  using Respond = std::function<Bytes(const Bytes& command)>;
  explicit ScriptedConnection(Respond respond) : respond_(std::move(respond)) {}

  void transmit(const Bytes& command, Bytes& answer) override;

  std::vector<Bytes> commands;

 private:
  Respond respond_;
};

std::unique_ptr<Ostrel::Chipcard::SCard::ChipConnection> Scripted(
    ScriptedConnection::Respond respond, ScriptedConnection** view = nullptr);

// The 88-, 90- and 72-character specimens of ICAO Doc 9303 parts 4, 5 and 6.
inline const std::string kSpecimenTD3 =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";
inline const std::string kSpecimenTD1 =
    "I<UTOD231458907<<<<<<<<<<<<<<<7408122F1204159UTO<<<<<<<<<<<6ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
inline const std::string kSpecimenTD2 =
    "I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<D231458907UTO7408122F1204159<<<<<<<6";

}  // namespace pellix_testing
