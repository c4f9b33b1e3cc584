#include "pellix/chipcard/mrz_layout.h"

namespace Ostrel::Chipcard {
namespace {

// Composite check digit of the 88-character layout built so far (87
// characters): indices 44 to 86 except the nationality and the sex.
char compositeCheckDigit(const std::string& line) {
  static constexpr int kWeights[] = {7, 3, 1};
  int sum = 0;
  int taken = 0;
  for (std::size_t i = 44; i <= 86 && i < line.size(); ++i) {
    if (i == 54 || i == 55 || i == 56 || i == 64) continue;
    sum += mrzCharacterValue(line[i]) * kWeights[taken % 3];
    ++taken;
  }
  return static_cast<char>('0' + sum % 10);
}

void padTo(std::string& text, std::size_t length) {
  if (text.size() < length) text.append(length - text.size(), '<');
}

}  // namespace

int mrzCharacterValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= '0' && c <= '9') return c - '0';
  return 0;
}

std::string convertTD1ToTD3(const std::string& mrz) {
  if (mrz.size() != 90) return {};
  std::string out = mrz.substr(0, 5);  // document code, issuing state
  out += mrz.substr(60, 30);           // name
  padTo(out, 44);
  out += mrz.substr(5, 10);   // document number and its check digit
  out += mrz.substr(45, 3);   // nationality
  out += mrz.substr(30, 15);  // birth date, check, sex, expiry date, check
  padTo(out, 86);
  out += '0';
  out += compositeCheckDigit(out);
  return out;
}

std::string convertTD2ToTD3(const std::string& mrz) {
  if (mrz.size() != 72) return {};
  std::string out = mrz.substr(0, 36);
  padTo(out, 44);
  out += mrz.substr(36, 28);  // number, nationality, birth date, sex, expiry, checks
  padTo(out, 86);
  out += '0';
  out += compositeCheckDigit(out);
  return out;
}

}  // namespace Ostrel::Chipcard
