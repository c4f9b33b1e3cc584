#pragma once
// ISO/IEC 7816-4 command and response APDUs: packing, the exchange over a
// connection, and status-word rules.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pellix/chipcard/chip_connection.h"

namespace Ostrel::Chipcard {

// How the Lc field is written: Short (one byte, longer data refused),
// Extended (always three bytes) or Auto (one byte when the data fits).
enum class LengthForm : std::int32_t { Short = 0, Extended = 1, Auto = 2 };

struct CommandAPDU {
  std::array<std::uint8_t, 4> header{};  // CLA, INS, P1, P2
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> le;  // written byte for byte; empty for no Le
  LengthForm form = LengthForm::Auto;
};

struct ResponseAPDU {
  std::vector<std::uint8_t> data;
  std::uint8_t sw1 = 0;
  std::uint8_t sw2 = 0;
};

// An accepted status word: SW1 and an inclusive SW2 range.
struct StatusWordRule {
  std::uint8_t sw1;
  std::uint8_t sw2Lowest;
  std::uint8_t sw2Highest;

  bool matches(std::uint8_t answerSw1, std::uint8_t answerSw2) const {
    return answerSw1 == sw1 && answerSw2 >= sw2Lowest && answerSw2 <= sw2Highest;
  }
  bool mismatches(std::uint8_t answerSw1, std::uint8_t answerSw2) const {
    return !matches(answerSw1, answerSw2);
  }
};

// The one rule of the library: exactly 90 00.
inline constexpr StatusWordRule kStatusOk{0x90, 0x00, 0x00};

// The command's bytes. Short form with more than 255 data bytes throws
// SCard::Exception "Can't pack short APDU, size of dataField more than 255.";
// more than 65535 data bytes fit no form and throw as well.
std::vector<std::uint8_t> packCommand(const CommandAPDU& command);

// Splits an answer into data and status word; fewer than two bytes throw
// SCard::InvalidAPDU_Response.
void parseResponse(const std::vector<std::uint8_t>& answer, ResponseAPDU& response);

// Packs, transmits and parses; the status word is the caller's to judge.
void exchangeAPDU(const std::unique_ptr<SCard::ChipConnection>& connection,
                  const CommandAPDU& command, ResponseAPDU& response);

}  // namespace Ostrel::Chipcard
