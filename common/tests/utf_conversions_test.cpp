// UTF-8 / UTF-16 / UTF-32 conversions against glibc's iconv, and the
// exception each kind of malformed input raises.

#include "common/utf_conversions.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include <utf8cpp/utf8.h>

namespace {

using namespace qz::common;

// Converts with iconv; false when iconv refuses the input.
bool Iconv(const char* to, const char* from, const std::string& input, std::string& output) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = input;
  output.assign(input.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char* out_ptr = output.data();
  std::size_t out_left = output.size();
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return false;
  output.resize(output.size() - out_left);
  return true;
}

std::vector<std::uint16_t> IconvUtf16(const std::string& utf8) {
  std::string raw;
  EXPECT_TRUE(Iconv("UTF-16LE", "UTF-8", utf8, raw));
  std::vector<std::uint16_t> units(raw.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                          (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
  }
  return units;
}

// Random text over all planes, written through iconv from UTF-32 so that the
// sample does not depend on the code under test.
std::string RandomUtf8(std::mt19937& rng, int length) {
  std::string utf32;
  for (int i = 0; i < length; ++i) {
    std::uint32_t cp;
    switch (rng() % 4) {
      case 0: cp = rng() % 0x80; break;
      case 1: cp = 0x80 + rng() % (0x800 - 0x80); break;
      case 2: cp = 0x800 + rng() % (0x10000 - 0x800); break;
      default: cp = 0x10000 + rng() % (0x110000 - 0x10000); break;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x41;
    for (int b = 0; b < 4; ++b) utf32.push_back(static_cast<char>(cp >> (8 * b)));
  }
  std::string utf8;
  EXPECT_TRUE(Iconv("UTF-8", "UTF-32LE", utf32, utf8));
  return utf8;
}

TEST(UtfConversions, AgreeWithIconvOnRandomText) {
  std::mt19937 rng(3629);
  for (int round = 0; round < 200; ++round) {
    const std::string utf8 = RandomUtf8(rng, 1 + round % 40);
    const std::vector<std::uint16_t> units = IconvUtf16(utf8);
    ASSERT_EQ(Utf8ToUtf16(utf8), units);
    ASSERT_EQ(Utf16ToUtf8(units), utf8);
    const std::wstring wide = Utf8ToWide(utf8);
    ASSERT_EQ(std::vector<std::uint16_t>(wide.begin(), wide.end()), units);
    ASSERT_EQ(WideToUtf8(wide), utf8);
    std::string utf32;
    ASSERT_TRUE(Iconv("UTF-32LE", "UTF-8", utf8, utf32));
    ASSERT_EQ(Utf8ToUtf32(utf8), std::u32string(reinterpret_cast<const char32_t*>(utf32.data()), utf32.size() / 4));
    ASSERT_TRUE(IsValidUtf8(std::vector<std::uint8_t>(utf8.begin(), utf8.end())));
  }
}

TEST(UtfConversions, CharactersAboveTheBasicPlaneBecomeSurrogatePairs) {
  const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(Utf8ToUtf16(grinning), (std::vector<std::uint16_t>{0xD83D, 0xDE00}));
  EXPECT_EQ(Utf8ToWide(grinning), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}), grinning);
  EXPECT_EQ(Utf8ToUtf32(grinning), std::u32string(1, U'\U0001F600'));
}

TEST(UtfConversions, WideElementsCountByTheirLow16Bits) {
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0x10041)}), "A");
}

TEST(UtfConversions, Utf16BufferIsCutAtTheFirstNul) {
  const std::uint16_t units[] = {0x41, 0x00, 0x42};
  EXPECT_EQ(Utf16BufferToUtf8(units, 3), "A");
  EXPECT_EQ(Utf16BufferToUtf8(units, 1), "A");
  EXPECT_EQ(Utf16BufferToUtf8(nullptr, 0), "");
  EXPECT_EQ(Utf16CharToUtf8(0x0401), "\xD0\x81");
}

template <typename Exception>
void ExpectUtf8Failure(const std::string& bytes, const char* name) {
  EXPECT_THROW(Utf8ToUtf16(bytes), Exception) << name;
  EXPECT_THROW(Utf8ToWide(bytes), Exception) << name;
  EXPECT_THROW(Utf8ToUtf32(bytes), Exception) << name;
  EXPECT_FALSE(IsValidUtf8(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) << name;
  std::string ignored;
  EXPECT_FALSE(Iconv("UTF-16LE", "UTF-8", bytes, ignored)) << name << " (iconv accepts it)";
}

TEST(UtfConversions, MalformedUtf8RaisesTheLibrarysException) {
  ExpectUtf8Failure<utf8::invalid_utf8>("\x80", "lone continuation byte");
  ExpectUtf8Failure<utf8::invalid_utf8>("\xC0\x80", "overlong NUL");
  ExpectUtf8Failure<utf8::invalid_utf8>("\xE0\x80\xAF", "overlong slash");
  ExpectUtf8Failure<utf8::invalid_utf8>("\xC3\x28", "lead without continuation");
  ExpectUtf8Failure<utf8::invalid_utf8>("\xF8\x88\x80\x80\x80", "five-byte lead");
  ExpectUtf8Failure<utf8::invalid_utf8>("\xFF", "byte 0xFF");
  ExpectUtf8Failure<utf8::invalid_code_point>("\xED\xA0\x80", "surrogate D800");
  ExpectUtf8Failure<utf8::invalid_code_point>("\xF4\x90\x80\x80", "U+110000");
  ExpectUtf8Failure<utf8::not_enough_room>("A\xE2\x82", "sequence cut off by the end");
  EXPECT_TRUE(IsValidUtf8({}));
}

TEST(UtfConversions, InvalidUtf16RaisesInvalidUtf16) {
  const std::vector<std::vector<std::uint16_t>> kInvalid = {
      {0xDE00},          // lone trail surrogate
      {0xD83D, 0x0041},  // lead not followed by a trail
      {0x0041, 0xD83D},  // lead at the end
  };
  for (const auto& units : kInvalid) {
    EXPECT_THROW(Utf16ToUtf8(units), utf8::invalid_utf16);
    EXPECT_THROW(WideToUtf8(std::wstring(units.begin(), units.end())), utf8::invalid_utf16);
    EXPECT_THROW(Utf16BufferToUtf8(units.data(), units.size()), utf8::invalid_utf16);
  }
  EXPECT_THROW(Utf16CharToUtf8(0xD800), utf8::invalid_utf16);
  EXPECT_THROW(Utf16CharToUtf8(0xDFFF), utf8::invalid_utf16);
}

TEST(UtfConversions, ValidityAgreesWithIconvOnRandomBytes) {
  // Short strings over a byte alphabet rich in lead and continuation bytes.
  const std::uint8_t kAlphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  std::mt19937 rng(20);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(1 + rng() % 5, '\0');
    for (char& b : bytes) b = static_cast<char>(kAlphabet[rng() % sizeof(kAlphabet)]);
    std::string ignored;
    const bool iconv_ok = Iconv("UTF-16LE", "UTF-8", bytes, ignored);
    ASSERT_EQ(IsValidUtf8(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), iconv_ok)
        << ::testing::PrintToString(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
}

}  // namespace
