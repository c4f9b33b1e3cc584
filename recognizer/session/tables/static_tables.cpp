#include "recognizer/session/static_tables.h"

namespace tolvex_internal {

const std::vector<std::string>& KppTwoDigitCodes() {
  static const std::vector<std::string> codes = {
      "01", "02", "03", "04", "05", "06", "07", "08", "10", "12", "14", "16", "17", "18", "19",
      "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "40", "41", "42",
      "43", "44", "45", "49", "50", "51", "52", "53", "60", "61", "62", "63", "70", "71", "72",
      "73", "74", "75", "76", "80", "81", "82", "83", "84", "87"};
  return codes;
}

const PhonePayloadConstants& GetPhonePayloadConstants() {
  static const PhonePayloadConstants constants{"Phone", "Prefix", {"tel", "fax", "modem"}, "bar::interpreter::phone"};
  return constants;
}

const SmsPayloadConstants& GetSmsPayloadConstants() {
  static const SmsPayloadConstants constants{"SMS_number",
                                             "Body",
                                             {"sms", "facetime", "facetime-audio", "smsto"},
                                             {'?', ';', '&'},
                                             "bar::interpreter::sms"};
  return constants;
}

const UrlPayloadConstants& GetUrlPayloadConstants() {
  static const UrlPayloadConstants constants{"URL", {"http://", "https://"}, "bar::interpreter::url"};
  return constants;
}

const WifiPayloadConstants& GetWifiPayloadConstants() {
  static const WifiPayloadConstants constants{"WIFI:",
                                              {{"Authentication type", "T"},
                                               {"SSID", "S"},
                                               {"Password", "P"},
                                               {"SSID is hidden", "H"},
                                               {"EAP method", "E"},
                                               {"Anonymous identity", "A"},
                                               {"Identity", "I"},
                                               {"Phase 2 method", "PH2"}},
                                              "Authentication type",
                                              "Password",
                                              "SSID is hidden",
                                              "Phase 2 method",
                                              "bar::interpreter::wifi"};
  return constants;
}

const std::map<std::uint16_t, std::uint16_t>& LatinToCyrillicMap() {
  static const std::map<std::uint16_t, std::uint16_t> map = {
      {u'A', u'\u0410'}, {u'B', u'\u0411'}, {u'V', u'\u0412'}, {u'G', u'\u0413'}, {u'D', u'\u0414'},
      {u'E', u'\u0415'}, {u'2', u'\u0401'}, {u'J', u'\u0416'}, {u'Z', u'\u0417'}, {u'I', u'\u0418'},
      {u'Q', u'\u0419'}, {u'K', u'\u041A'}, {u'L', u'\u041B'}, {u'M', u'\u041C'}, {u'N', u'\u041D'},
      {u'O', u'\u041E'}, {u'P', u'\u041F'}, {u'R', u'\u0420'}, {u'S', u'\u0421'}, {u'T', u'\u0422'},
      {u'U', u'\u0423'}, {u'F', u'\u0424'}, {u'H', u'\u0425'}, {u'C', u'\u0426'}, {u'3', u'\u0427'},
      {u'4', u'\u0428'}, {u'W', u'\u0429'}, {u'X', u'\u042A'}, {u'Y', u'\u042B'}, {u'9', u'\u042C'},
      {u'6', u'\u042D'}, {u'7', u'\u042E'}, {u'8', u'\u042F'}};
  return map;
}

bool IsLatinToCyrillicKey(std::uint16_t code) { return LatinToCyrillicMap().count(code) != 0; }

std::uint16_t TranslateLatinToCyrillic(std::uint16_t code) {
  const auto& map = LatinToCyrillicMap();
  const auto found = map.find(code);
  return found == map.end() ? code : found->second;
}

}  // namespace tolvex_internal
