// Base64 against the RFC 4648 test vectors and coreutils' base64, and the
// decoder's rules for text it cannot read.

#include "common/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/byte_string.h"
#include "testing/temp_dir.h"

namespace {

using qz::common::ByteBufferToBase64;
using qz::common::DecodeBase64;
using qz::common::EncodeBase64;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Encode(const std::string& text) {
  return EncodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Base64, EncodingIntoACallersStorage) {
  std::mt19937 rng(7);
  for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 1000u, 1001u, 1002u}) {
    std::vector<unsigned char> data(size);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    const std::string text = EncodeBase64(data.data(), size);
    ASSERT_EQ(qz::common::Base64Length(size), text.size()) << size;
    std::string out(text.size() + 2, '#');
    qz::common::EncodeBase64To(data.data(), size, out.data());
    EXPECT_EQ(out, text + "##") << "exactly the characters of the text, size " << size;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } kVectors[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : kVectors) {
    EXPECT_EQ(Encode(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(ByteBufferToBase64(Bytes(v.plain)), v.encoded) << v.plain;
    EXPECT_EQ(DecodeBase64(v.encoded), Bytes(v.plain)) << v.encoded;
  }
}

// Runs coreutils' base64 on a file and returns its output without the final
// line end.
std::string CoreutilsBase64(const std::string& args, const std::vector<std::uint8_t>& input) {
  const qz_testing::TempDir temp;
  const std::filesystem::path path =
      temp.Write("input", std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  std::string output;
  FILE* pipe = ::popen(("base64 " + args + " " + path.string()).c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(Base64, AgreesWithCoreutilsOnRandomBuffersOfEveryTailLength) {
  std::mt19937 rng(4648);
  for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u, 65536u}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string expected = CoreutilsBase64("-w0", bytes);
    ASSERT_EQ(ByteBufferToBase64(bytes), expected) << size;
    EXPECT_EQ(DecodeBase64(expected), bytes) << size;
  }
}

TEST(Base64, PaddingByTailLength) {
  // 4 * ceil(n / 3) characters; "==" after one leftover byte, "=" after two.
  EXPECT_EQ(Encode("\xff"), "/w==");
  EXPECT_EQ(Encode("\xff\xfe"), "//4=");
  EXPECT_EQ(Encode("\xff\xfe\xfd"), "//79");
}

TEST(Base64, UnreadableTextGivesEmptyResult) {
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"line break after a valid group", "Zm9v\n"},
      {"line break inside (as base64 without -w0 writes it)", "Zm9v\nYmFy"},
      {"blank", "Zm9v YmFy"},
      {"URL-safe minus", "Zm9-"},
      {"URL-safe underscore", "Zm9_"},
      {"byte 0x80", std::string("Zm9v\x80"
                                "AAA")},
      {"byte 0xFF", std::string("\xff"
                                "m9v")},
      {"NUL byte", std::string("Zm9v\0AAA", 8)},
  };
  for (const auto& c : kCases) EXPECT_TRUE(DecodeBase64(c.text).empty()) << c.name;
}

TEST(Base64, IncompleteLastGroupEmitsNothing) {
  EXPECT_TRUE(DecodeBase64("Zm").empty());
  // Six valid characters: the first group's three bytes only.
  EXPECT_EQ(DecodeBase64("Zm9vYm"), Bytes("foo"));
  // ... but an invalid character in that tail still empties the result.
  EXPECT_TRUE(DecodeBase64("Zm9vY!").empty());
}

TEST(Base64, PaddingOnlySuppressesTheBytesItStandsFor) {
  // "=" decodes as zero bits; in the first two positions it emits normally.
  EXPECT_EQ(DecodeBase64("=AAA"), (std::vector<std::uint8_t>{0, 0, 0}));
  // Padding in the middle of a longer text ends only its own group.
  EXPECT_EQ(DecodeBase64("Zg==Zg=="), Bytes("ff"));
  // A group whose third character is "=" but fourth is not: the middle byte
  // is left out, the last one is emitted.
  EXPECT_EQ(DecodeBase64("QUI="), Bytes("AB"));
  EXPECT_EQ(DecodeBase64("QU=D"), (std::vector<std::uint8_t>{0x41, 0x03}));
}

TEST(ByteString, Base64OfTheBytes) {
  const unsigned char data[] = {'f', 'o', 'o', 'b'};
  EXPECT_STREQ(qz::common::ByteString(data, 4).GetBase64String().GetCStr(), "Zm9vYg==");
  EXPECT_STREQ(qz::common::ByteString(data, 0).GetBase64String().GetCStr(), "");
  EXPECT_STREQ(qz::common::ByteString().GetBase64String().GetCStr(), "");
}

}  // namespace
