// Single-byte Cyrillic encodings against glibc's iconv tables, the escape
// encoding's letter table, and the printable rendering.

#include "common/byte_buffers.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qz::common;

// The UTF-8 text of one byte in an iconv code page; false when iconv has no
// character for it.
bool IconvByte(const char* code_page, std::uint8_t byte, std::string& utf8) {
  iconv_t cd = iconv_open("UTF-8", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_ptr = in;
  char* out_ptr = out;
  std::size_t in_left = 1, out_left = sizeof(out);
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return false;
  utf8.assign(out, sizeof(out) - out_left);
  return true;
}

template <typename Exception>
std::string ErrorText(const std::vector<std::uint8_t>& bytes, int format) {
  try {
    DecodeByteBuffer(bytes, format);
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(ByteBuffers, CodePagesAgreeWithIconvOnEveryByte) {
  const struct {
    int format;
    const char* iconv_name;
  } kPages[] = {{Windows1251, "CP1251"}, {Koi8R, "KOI8-R"}, {Iso8859_5, "ISO-8859-5"}};
  for (const auto& page : kPages) {
    for (int byte = 0; byte < 256; ++byte) {
      // KOI8-R's 0x95 is deliberately the bullet U+2022, not U+2219.
      if (page.format == Koi8R && byte == 0x95) continue;
      std::string expected;
      if (!IconvByte(page.iconv_name, static_cast<std::uint8_t>(byte), expected)) {
        EXPECT_EQ(ErrorText<std::runtime_error>({static_cast<std::uint8_t>(byte)}, page.format),
                  "Byte buffer isn't encoded in this format")
            << page.iconv_name << " " << byte;
        continue;
      }
      EXPECT_EQ(DecodeByteBuffer({static_cast<std::uint8_t>(byte)}, page.format), expected)
          << page.iconv_name << " " << byte;
    }
  }
}

TEST(ByteBuffers, NamedCodePageCases) {
  EXPECT_EQ(ErrorText<std::runtime_error>({0x98}, Windows1251), "Byte buffer isn't encoded in this format");
  EXPECT_EQ(DecodeByteBuffer({0xC0}, Windows1251), "\xD0\x90");       // А
  EXPECT_EQ(DecodeByteBuffer({0x95}, Koi8R), "\xE2\x80\xA2");         // U+2022
  EXPECT_EQ(DecodeByteBuffer({0x85}, Iso8859_5), "\xC2\x85");         // U+0085
  EXPECT_EQ(DecodeByteBuffer({'O', 'K', 0xF1}, Koi8R), "OK\xD0\xAF");  // Я
  // The shared step accepts any table.
  std::uint16_t table[128] = {};
  table[0] = 0x263A;
  EXPECT_EQ(DecodeSingleByteCodepage({0x80, 'x'}, table), "\xE2\x98\xBA"
                                                          "x");
}

TEST(ByteBuffers, Utf8FormatCopiesBytesUnchecked) {
  const std::vector<std::uint8_t> not_utf8 = {0xC3, 0x28, 0xFF};
  EXPECT_EQ(DecodeByteBuffer(not_utf8, Utf8), std::string("\xC3\x28\xFF"));
}

TEST(ByteBuffers, UnknownFormatsAreRefused) {
  for (int format : {0, 1, 3, 64, -2}) {
    EXPECT_EQ(ErrorText<std::invalid_argument>({0x41}, format), "Unsupported format") << format;
  }
}

std::string Utf8Of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(ByteBuffers, CyrillicEscapesCoverTheAlphabetInOrder) {
  // Capitals from 0x40 and small letters from 0x70 in alphabetical order, Ё/ё
  // after Е/е, 0x7F skipped: the expected letters are listed plainly here.
  const char* kCapitals = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  const char* kSmall = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  std::vector<std::uint8_t> capitals, small;
  for (int b = 0x40; b <= 0x60; ++b) capitals.insert(capitals.end(), {0x84, static_cast<std::uint8_t>(b)});
  for (int b = 0x70; b <= 0x91; ++b) {
    if (b != 0x7F) small.insert(small.end(), {0x84, static_cast<std::uint8_t>(b)});
  }
  EXPECT_EQ(DecodeByteBuffer(capitals, CyrillicEscapes), kCapitals);
  EXPECT_EQ(DecodeByteBuffer(small, CyrillicEscapes), kSmall);
  // A, Ё, о among plain letters.
  EXPECT_EQ(DecodeByteBuffer({0x41, 0x84, 0x46, 0x84, 0x80}, CyrillicEscapes), "A" + Utf8Of(0x401) + Utf8Of(0x43E));
}

TEST(ByteBuffers, CyrillicEscapeErrors) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } kCases[] = {
      {"escape at the end", {0x84}, "Byte buffer contains unreadable symbol"},
      {"escape at the end after text", {0x41, 0x84}, "Byte buffer contains unreadable symbol"},
      {"0x7F after the escape", {0x84, 0x7F}, "Byte buffer contains non-cyrillic symbols"},
      {"Latin letter after the escape", {0x84, 0x61}, "Byte buffer contains non-cyrillic symbols"},
      {"beyond я", {0x84, 0x92}, "Byte buffer contains non-cyrillic symbols"},
      {"below А", {0x84, 0x3F}, "Byte buffer contains non-cyrillic symbols"},
      {"high byte other than the escape", {0x85}, "Byte buffer contains non-cyrillic symbols"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ErrorText<std::runtime_error>(c.bytes, CyrillicEscapes), c.message) << c.name;
  }
}

TEST(ByteBuffers, PrintableRendering) {
  const std::vector<std::uint8_t> bytes = {0x41, 0x0A, 0x42, 0x7F, 0x20, 0xC3};
  EXPECT_EQ(ByteBufferToPrintable(bytes, 8, 32), "A B   ");
  EXPECT_EQ(ByteBufferToPrintable(bytes, 8, '?'), "A?B? ?");
  EXPECT_EQ(ByteBufferToPrintable(bytes, 0, 32), "AB ");
  try {
    ByteBufferToPrintable(bytes, 2, 32);
    ADD_FAILURE() << "mode 2 accepted a line feed";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Print ByteBuffer: non-printing character \n");
  }
  EXPECT_EQ(ByteBufferToPrintable({0x20, 0x7E}, 2, 0), " ~");
}

TEST(ByteBuffers, SmallHelpers) {
  EXPECT_EQ(StringToByteBuffer(std::string("a\0b", 3)), (std::vector<std::uint8_t>{'a', 0, 'b'}));
  EXPECT_EQ(MakeByteBuffer(3), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_TRUE(MakeByteBuffer(0).empty());
  EXPECT_THROW(MakeByteBuffer(-1), std::length_error);
}

}  // namespace
