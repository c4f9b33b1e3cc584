// Text formatting and the hex dump.

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "libvorn/ostrel/utils.h"

namespace {

using Ostrel::Utils::Format;

std::string Address(const void* p) {
  std::ostringstream os;
  os << std::hex << std::setfill('0') << p;
  return os.str();
}

TEST(Utils, FormatIsPrintf) {
  EXPECT_EQ(Format("z_%03d-%s.png", 7, "next"), "z_007-next.png");
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%s", std::string(3000, 'x').c_str()).size(), 3000u);
}

TEST(Utils, PrintableCharacters) {
  std::ostringstream os;
  Ostrel::Utils::render_printable_chars(os, "A\x01z\x7F", 4);
  EXPECT_EQ(os.str(), " | A.z.");
}

TEST(Utils, HexDumpOfTenBytes) {
  const char bytes[10] = {'H', 'e', 'l', 'l', 'o', '\n', 0, 1, static_cast<char>(0xAB), 'Z'};
  std::ostringstream os;
  os << std::dec;
  Ostrel::Utils::hex_dump(os, bytes, 10, true);
  const std::string expected = "\n" + Address(bytes) + ": 48 65 6c 6c 6f 0a 00 01 | Hello...\n" + Address(bytes + 8) +
                               ": ab 5a" + std::string(18, ' ') + " | .Z\n";
  EXPECT_EQ(os.str(), expected);
  // The stream's settings are restored.
  os.str("");
  os << 255;
  EXPECT_EQ(os.str(), "255");
}

TEST(Utils, HexDumpWithoutCharactersAndOfNothing) {
  const std::string bytes = "\x01\x02\x03";
  std::ostringstream os;
  Ostrel::Utils::hex_dump(os, bytes, false);
  EXPECT_EQ(os.str(), "\n" + Address(bytes.data()) + ": 01 02 03\n");
  std::ostringstream empty;
  Ostrel::Utils::hex_dump(empty, bytes.data(), 0, true);
  EXPECT_EQ(empty.str(), "\n");
}

}  // namespace
