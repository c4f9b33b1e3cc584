#pragma once
// Constant tables that field postprocessors of other stages read: the KPP
// code list, the constants of the phone, SMS, URL and Wi-Fi barcode payload
// interpreters, and the Latin-to-Cyrillic letter map of the machine-readable
// zone. Each is built on first use, thread-safely, and never changes.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvex_internal {

// The 55 two-digit codes that characters 5 and 6 of a KPP may hold, in the
// order they are searched.
const std::vector<std::string>& KppTwoDigitCodes();

struct PhonePayloadConstants {
  std::string field_name;        // "Phone"
  std::string prefix_attribute;  // "Prefix"
  std::vector<std::string> schemes;
  std::string log_channel;
};
const PhonePayloadConstants& GetPhonePayloadConstants();

struct SmsPayloadConstants {
  std::string number_field;  // "SMS_number"
  std::string body_field;    // "Body"
  std::vector<std::string> schemes;
  std::vector<char> separators;
  std::string log_channel;
};
const SmsPayloadConstants& GetSmsPayloadConstants();

struct UrlPayloadConstants {
  std::string field_name;  // "URL"
  std::vector<std::string> prefixes;
  std::string log_channel;
};
const UrlPayloadConstants& GetUrlPayloadConstants();

struct WifiPayloadConstants {
  std::string prefix;  // "WIFI:"
  // Output field name -> the key that introduces its value, in payload order.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string authentication_type_field;
  std::string password_field;
  std::string hidden_field;
  std::string phase2_field;
  // Values of the "Password" field never go to this channel.
  std::string log_channel;
};
const WifiPayloadConstants& GetWifiPayloadConstants();

// Latin capital letters and the digits 2, 3, 4, 6, 7, 8, 9 -> Cyrillic
// capital letters (UTF-16 code units), 33 entries.
const std::map<std::uint16_t, std::uint16_t>& LatinToCyrillicMap();
bool IsLatinToCyrillicKey(std::uint16_t code);
// The mapped letter, or code itself when it is not a key.
std::uint16_t TranslateLatinToCyrillic(std::uint16_t code);

}  // namespace tolvex_internal
