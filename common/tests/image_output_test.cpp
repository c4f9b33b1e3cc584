#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/exceptions.h"
#include "common/image_impl.h"
#include "common/json_emitter.h"
#include "common/serializer.h"
#include "common/tests/image_test_util.h"
#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/output_stream.h"
#include "testing/temp_dir.h"

namespace {

using qz::common::BaseException;
using qz::common::Image;
using qz::common::ImageImpl;
using qz::common::Rectangle;
using namespace qz::common::testing;

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
  return v;
}

// Decodes an encoded image held in memory through the image-file layer.
PixImg DecodeInMemory(const std::vector<std::uint8_t>& bytes) {
  char path[64];
  std::snprintf(path, sizeof path, "mem://%p.%lu", static_cast<const void*>(bytes.data()),
                static_cast<unsigned long>(bytes.size()));
  PixImg img{};
  EXPECT_EQ(qz::utils::LoadImage(img, path), 0);
  return img;
}

// The markers of a JPEG stream up to the start of scan: code -> payload.
struct JpegMarkers {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> segments;
  const std::vector<std::uint8_t>* Find(int code) const {
    for (const auto& [c, payload] : segments)
      if (c == code) return &payload;
    return nullptr;
  }
};

JpegMarkers ParseJpeg(const std::vector<std::uint8_t>& bytes) {
  JpegMarkers markers;
  EXPECT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8) << "SOI";
  std::size_t pos = 2;
  while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
    const int code = bytes[pos + 1];
    const std::size_t length = (static_cast<std::size_t>(bytes[pos + 2]) << 8) | bytes[pos + 3];
    if (length < 2 || pos + 2 + length > bytes.size()) break;
    markers.segments.emplace_back(
        code, std::vector<std::uint8_t>(bytes.begin() + pos + 4, bytes.begin() + pos + 2 + length));
    if (code == 0xDA) break;
    pos += 2 + length;
  }
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes.back(), 0xD9) << "EOI";
  return markers;
}

// The standard tables of the JPEG specification (Annex K), scaled for
// quality 90 as the IJG library scales them (factor 200 - 2 q percent),
// in zig-zag order as DQT carries them.
std::array<int, 64> Quality90Table(bool chroma) {
  static const int kLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  static const int kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  static const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  std::array<int, 64> table{};
  for (int k = 0; k < 64; ++k) {
    const int base = (chroma ? kChroma : kLuma)[kZigZag[k]];
    table[k] = std::max(1, std::min(255, (base * 20 + 50) / 100));
  }
  return table;
}

std::vector<std::uint8_t> JpegOf(const Image& image) {
  const std::string text = image.GetBase64String().GetCStr();
  EXPECT_EQ(text.size() % 4, 0u);
  return qz::common::DecodeBase64(text);
}

TEST(ImageOutput, Base64IsABaselineQuality90Jpeg) {
  struct Case {
    const char* what;
    int channels;
  };
  for (const Case c : {Case{"grey", 1}, Case{"RGB", 3}, Case{"four channels", 4}}) {
    auto image = MakeImage(21, 13, c.channels, Pattern(21 * 13 * c.channels));
    const std::vector<std::uint8_t> jpeg = JpegOf(*image);
    const JpegMarkers markers = ParseJpeg(jpeg);
    const auto* sof = markers.Find(0xC0);
    ASSERT_NE(sof, nullptr) << c.what << ": baseline (SOF0)";
    EXPECT_EQ(markers.Find(0xC2), nullptr) << c.what;
    EXPECT_EQ((*sof)[0], 8) << c.what;
    EXPECT_EQ(((*sof)[1] << 8) | (*sof)[2], 13) << c.what;
    EXPECT_EQ(((*sof)[3] << 8) | (*sof)[4], 21) << c.what;
    EXPECT_EQ((*sof)[5], c.channels) << c.what;
    // Every quantisation table is one of the two q90 tables, 8-bit precision.
    int tables = 0;
    for (const auto& [code, payload] : markers.segments) {
      if (code != 0xDB) continue;
      for (std::size_t pos = 0; pos + 65 <= payload.size(); pos += 65, ++tables) {
        EXPECT_EQ(payload[pos] >> 4, 0) << c.what;
        std::array<int, 64> table{};
        for (int k = 0; k < 64; ++k) table[k] = payload[pos + 1 + k];
        const bool chroma = (payload[pos] & 0x0F) == 1;
        EXPECT_EQ(table, Quality90Table(chroma)) << c.what << " table " << (payload[pos] & 0x0F);
      }
    }
    EXPECT_GE(tables, 1) << c.what;
    if (c.channels == 3) {
      EXPECT_EQ(tables, 2) << "luma and chroma";
    }
    // The image-file layer reads it back at the same size; it takes four
    // components for CMYK and gives RGB for them.
    PixImg decoded = DecodeInMemory(jpeg);
    EXPECT_EQ(decoded.width, 21);
    EXPECT_EQ(decoded.height, 13);
    EXPECT_EQ(decoded.channels, c.channels == 4 ? 3 : c.channels);
    piximg::FreeImage(decoded);
  }
}

TEST(ImageOutput, Base64LengthAndCopyAgree) {
  auto image = MakeImage(9, 7, 3, Pattern(9 * 7 * 3));
  const int length = image->GetRequiredBase64BufferLength();
  EXPECT_EQ(length % 4, 0);
  std::vector<char> buffer(length + 1, '#');
  EXPECT_EQ(image->CopyBase64ToBuffer(buffer.data(), length), length);
  EXPECT_EQ(buffer[length], '#') << "no terminating NUL is written";
  EXPECT_EQ(std::string(buffer.data(), length), image->GetBase64String().GetCStr());
  EXPECT_EQ(ThrownEngineError([&] { image->CopyBase64ToBuffer(buffer.data(), length - 1); }),
            "InvalidArgumentException: Image::CopyBase64ToBuffer: buffer_length is not large enough");
  EXPECT_EQ(ThrownEngineError([&] { image->CopyBase64ToBuffer(nullptr, length); }),
            "InvalidArgumentException: Image::CopyBase64ToBuffer: out_buffer is null");
}

// The encode-once text of the interface is the length-then-copy pair's text,
// with the pair's refusals.
TEST(ImageOutput, EncodeBase64JpegIsThePairsTextEncodedOnce) {
  auto image = MakeImage(9, 7, 3, Pattern(9 * 7 * 3));
  const int length = image->GetRequiredBase64BufferLength();
  std::string pair(static_cast<std::size_t>(length), '#');
  image->CopyBase64ToBuffer(pair.data(), length);
  EXPECT_EQ(qz::common::EncodeBase64Jpeg(*image), pair);
  ImageImpl empty;
  EXPECT_EQ(ThrownEngineError([&] { qz::common::EncodeBase64Jpeg(empty); }),
            "InvalidArgumentException: Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG");
  image->SetLayer("ir", *MakeImage(9, 7, 3, Pattern(9 * 7 * 3)));
  EXPECT_EQ(ThrownEngineError([&] { qz::common::EncodeBase64Jpeg(*image); }),
            "NotSupportedException: Image::GetRequiredBase64BufferLength: not supported when Image has layers");
}

// The text is the Base64 of exactly what the encoder writes into the plain
// growable sink, also when the output outgrows the sink's head start (noise
// compresses to well over an eighth of its bytes).
TEST(ImageOutput, Base64StringIsTheEncodersJpeg) {
  const struct {
    int width, height, channels;
    bool noise;
  } kCases[] = {{1, 1, 3, false}, {33, 17, 3, false}, {31, 9, 1, false}, {160, 120, 3, true}, {97, 61, 1, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "x" << c.channels);
    const std::size_t n = static_cast<std::size_t>(c.width) * c.height * c.channels;
    std::vector<std::uint8_t> samples = Pattern(n);
    unsigned seed = 11;
    if (c.noise)
      for (auto& v : samples) v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    auto image = MakeImage(c.width, c.height, c.channels, samples);
    qz::image_io::ExtensibleBufferOutputStream plain;
    ASSERT_EQ(piximgio::EncodeToStream(&Record(*image), piximgio::ENC_JPEG, &plain), 0);
    if (c.noise) {
      EXPECT_GT(plain.GetSize(), static_cast<std::int64_t>(n / 8 + 4096));
    }
    EXPECT_EQ(image->GetBase64String().GetCStr(),
              qz::common::EncodeBase64(plain.GetData(), static_cast<std::size_t>(plain.GetSize())));
  }
}

TEST(ImageOutput, RefusalsOfEmptyAndLayeredImages) {
  ImageImpl empty;
  char text[8];
  unsigned char bytes[8];
  EXPECT_EQ(ThrownEngineError([&] { empty.GetRequiredBase64BufferLength(); }),
            "InvalidArgumentException: Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG");
  EXPECT_EQ(ThrownEngineError([&] { empty.CopyBase64ToBuffer(text, 8); }),
            "InvalidArgumentException: Image::CopyBase64ToBuffer: can't Encode Image to JPEG");
  EXPECT_EQ(ThrownEngineError([&] { empty.GetBase64String(); }),
            "InternalException: Image::GetBase64String (internal): can't Encode Image");
  EXPECT_EQ(ThrownEngineError([&] { empty.CopyToBuffer(bytes, 8); }),
            "InvalidStateException: Image::CopyToBuffer: Image is not allocated");
  EXPECT_EQ(ThrownEngineError([&] { empty.Save("never.png"); }),
            "InvalidStateException: Image::Save: Image is not allocated");

  auto layered = MakeImage(2, 2, 1, Pattern(4));
  layered->SetLayer("ir", *MakeImage(2, 2, 1, Pattern(4)));
  EXPECT_EQ(ThrownEngineError([&] { layered->CopyToBuffer(bytes, 8); }),
            "NotSupportedException: Image::CopyToBuffer: not supported when Image has layers");
  EXPECT_EQ(ThrownEngineError([&] { layered->Save("never.png"); }),
            "NotSupportedException: Image::Save: not supported when Image has layers");
  EXPECT_EQ(ThrownEngineError([&] { layered->GetRequiredBase64BufferLength(); }),
            "NotSupportedException: Image::GetRequiredBase64BufferLength: not supported when Image has layers");
  EXPECT_EQ(ThrownEngineError([&] { layered->CopyBase64ToBuffer(text, 8); }),
            "NotSupportedException: Image::CopyBase64ToBuffer: not supported when Image has layers");
  EXPECT_NE(std::string(layered->GetBase64String().GetCStr()), "") << "renders the image's own pixels";
}

TEST(ImageOutput, CopyToBufferUsesTheImagesStride) {
  auto image = MakeImage(5, 3, 3, Pattern(45));
  const int required = image->GetRequiredBufferLength();
  ASSERT_EQ(required, 3 * 16);
  EXPECT_EQ(ThrownEngineError([&] { image->CopyToBuffer(nullptr, required - 1); }),
            "InvalidArgumentException: Image::CopyToBuffer: buffer_length is not large enough");
  EXPECT_EQ(ThrownEngineError([&] { image->CopyToBuffer(nullptr, required); }),
            "InvalidArgumentException: Image::CopyToBuffer: buffer is null");
  std::vector<std::uint8_t> buffer(required + 4, 0xAB);
  EXPECT_EQ(image->CopyToBuffer(buffer.data(), required), required);
  const std::vector<std::uint8_t> samples = Pattern(45);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(buffer[y * 16 + x], samples[y * 15 + x]);
  for (int i = required; i < required + 4; ++i) EXPECT_EQ(buffer[i], 0xAB) << "nothing past the length";
}

TEST(ImageOutput, CopyToBufferRefusesBottomUpRecords) {
  auto owner = MakeImage(3, 2, 1, Pattern(6));
  ImageImpl view;
  ASSERT_EQ(piximg::GetRegion(*view.GetPixImgImpl(), *owner->GetPixImgImpl(), 0, 0, 3, 2, true), 0);
  std::vector<std::uint8_t> buffer(64, 0xAB);
  EXPECT_EQ(ThrownEngineError([&] { view.CopyToBuffer(buffer.data(), 64); }),
            "NotSupportedException: Image::CopyToBuffer: bottom-up images are not supported");
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xAB));
}

TEST(ImageOutput, SaveFollowsTheExtension) {
  const qz_testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  auto image = MakeImage(6, 4, 3, Pattern(72));
  const std::string png = (dir / "frame.PNG").string();
  image->Save(png.c_str());
  PixImg back{};
  ASSERT_EQ(qz::utils::LoadImage(back, png.c_str()), 0);
  EXPECT_EQ(Samples(back), Samples(*image)) << "PNG is lossless";
  piximg::FreeImage(back);
  const std::string bmp = (dir / "frame.bmp").string();
  const std::string webp = (dir / "frame.webp").string();
  EXPECT_EQ(ThrownEngineError([&] { image->Save(bmp.c_str()); })
                .rfind("InvalidArgumentException: Call of [SaveMinImage(image_filename, &piximg_)]", 0),
            0u);
  const std::string webp_error = ThrownEngineError([&] { image->Save(webp.c_str()); });
  EXPECT_EQ(webp_error.rfind("InvalidStateException: ", 0), 0u) << webp_error;
  EXPECT_NE(webp_error.find("failed with error BAD_STATE"), std::string::npos) << webp_error;
  EXPECT_FALSE(std::filesystem::exists(bmp));
}

TEST(ImageOutput, ForceMemoryOwnerDetachesAShallowCrop) {
  auto image = MakeImage(4, 4, 1, Pattern(16));
  std::unique_ptr<Image> view(image->CloneCroppedShallow(Rectangle(1, 1, 2, 2)));
  EXPECT_FALSE(view->IsMemoryOwner());
  view->ForceMemoryOwner();
  EXPECT_TRUE(view->IsMemoryOwner());
  const std::vector<std::uint8_t> before = Samples(*image);
  view->GetUnsafeBufferPtr()[0] = static_cast<std::uint8_t>(before[5] + 1);
  EXPECT_EQ(Samples(*image), before);
}

std::string SerializeToText(Image& image, std::set<std::string> excluded = {}) {
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    qz::common::SerializerImplBase serializer(emitter, std::move(excluded));
    image.Serialize(serializer);
  }
  return out.str();
}

TEST(ImageOutput, SerializeWritesTheJsonImageObjectWithPngData) {
  auto image = MakeImage(3, 2, 3, Pattern(18));
  const std::string text = SerializeToText(*image);
  const std::string prefix =
      R"({"obj":"Image","scalar_type":"TYP_UINT8","height":2,"width":3,"channels":3,"data":")";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string data = text.substr(prefix.size(), text.size() - prefix.size() - 2);
  EXPECT_EQ(text.substr(text.size() - 2), "\"}");
  const std::vector<std::uint8_t> png = qz::common::DecodeBase64(data);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  PixImg decoded = DecodeInMemory(png);
  EXPECT_EQ(Samples(decoded), Pattern(18));
  piximg::FreeImage(decoded);

  EXPECT_EQ(SerializeToText(*image, {"Image"}), "{}");
}

TEST(ImageOutput, SerializeOfALayeredImage) {
  auto image = MakeImage(2, 2, 1, Pattern(4));
  image->SetLayer("uv", *MakeImage(2, 2, 3, Pattern(12)));
  image->SetLayer("ir", *MakeImage(2, 2, 1, Pattern(4)));
  const std::string text = SerializeToText(*image);
  const std::string start = R"({"default":{"obj":"Image","scalar_type":"TYP_UINT8","height":2,"width":2,"channels":1,"data":")";
  EXPECT_EQ(text.rfind(start, 0), 0u) << text;
  const std::string tail =
      R"("},"ir":{"obj":"Image","scalar_type":"TYP_UINT8","height":2,"width":2,"channels":1},)"
      R"("uv":{"obj":"Image","scalar_type":"TYP_UINT8","height":2,"width":2,"channels":3}})";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ImageOutput, SerializeRefusesForeignSerializersAndUnknownTypes) {
  struct Foreign : qz::common::Serializer {};
  Foreign foreign;
  auto image = MakeImage(2, 2, 1, Pattern(4));
  EXPECT_EQ(ThrownEngineError([&] { image->Serialize(foreign); }),
            "InvalidArgumentException: Image::Serialize: Failed to cast internal representation of Serializer");
  ImageImpl odd;
  odd.GetPixImgImpl()->scalar_type = 12;
  std::ostringstream out;
  qz::yajl::Emitter emitter(&out);
  qz::common::SerializerImplBase serializer(emitter);
  EXPECT_EQ(ThrownEngineError([&] { odd.Serialize(serializer); }),
            "InternalException: Image::Serialize: Unexpected scalar type");
  odd.GetPixImgImpl()->scalar_type = 0;
  EXPECT_EQ(out.str(), R"({"obj":"Image"})") << "the object is still closed";
}

}  // namespace
