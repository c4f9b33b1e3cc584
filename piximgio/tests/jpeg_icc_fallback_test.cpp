// A CMYK JPEG whose embedded ICC profile is malformed, or one the transform
// cannot evaluate, decodes by the plain CMYK formula, exactly as the same
// file without a profile; a usable profile changes the pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piximgio/tests/icc_builder.h"
#include "piximgio/tests/io_test_util.h"

namespace {

using icc_test::Bytes;
using icc_test::Sig;

// The file with the profile in one APP2 "ICC_PROFILE" marker after SOI.
Bytes WithProfile(const Bytes& jpeg, const Bytes& profile) {
  Bytes marker = {0xFF, 0xE2, 0, 0};
  const std::string tag = "ICC_PROFILE";
  marker.insert(marker.end(), tag.begin(), tag.end());
  marker.insert(marker.end(), {0, 1, 1});
  marker.insert(marker.end(), profile.begin(), profile.end());
  const std::size_t length = marker.size() - 2;
  marker[2] = std::uint8_t(length >> 8);
  marker[3] = std::uint8_t(length);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), marker.begin(), marker.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes Profile(int grid, int outputs, bool acsp = true) {
  icc_test::LutSpec spec;
  spec.grid = grid;
  spec.outputs = outputs;
  spec.grid_fn = [outputs](const double* in, double* out) {
    for (int o = 0; o < outputs; ++o) out[o] = 0.2 + 0.6 * in[o % 4];
  };
  icc_test::ProfileSpec ps;
  ps.tags = {{Sig("wtpt"), icc_test::XyzTag(0.9642, 1, 0.8249)}, {Sig("A2B1"), icc_test::LutTag(spec)}};
  Bytes b = icc_test::BuildProfile(ps);
  if (!acsp) b[36] = 'x';
  return b;
}

TEST(JpegIccFallback, MalformedProfilesGiveThePlainFormula) {
  const Bytes plain_file = piximgio_test::ReadBytes(piximgio_test::DataPath("cmyk_plain.jpg"));
  ASSERT_FALSE(plain_file.empty());
  piximgio_test::Decoded plain;
  piximgio_test::DecodeBytes(plain_file, plain);
  ASSERT_EQ(plain.result, 0);
  ASSERT_EQ(plain.image->channels, 3);

  Bytes counts_beyond_tag = Profile(3, 3);
  counts_beyond_tag[icc_test::Get32(counts_beyond_tag, icc_test::DirectoryField(1, 1)) + 48] = 0xFF;
  const struct {
    const char* name;
    Bytes profile;
  } cases[] = {
      {"signature not acsp", Profile(3, 3, false)},
      {"one grid point", Profile(1, 3)},
      {"17 outputs", Profile(2, 17)},
      {"table counts beyond the tag", counts_beyond_tag},
      {"cut in its header", {}},  // made below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes profile = c.profile;
    if (profile.empty()) {
      profile = Profile(3, 3);
      profile.resize(90);
    }
    piximgio_test::Decoded decoded;
    piximgio_test::DecodeBytes(WithProfile(plain_file, profile), decoded);
    ASSERT_EQ(decoded.result, 0) << decoded.log;
    EXPECT_TRUE(piximgio_test::SamePicture(piximgio_test::PictureOf(plain.image.get()),
                                           piximgio_test::PictureOf(decoded.image.get())));
  }

  piximgio_test::Decoded managed;
  piximgio_test::DecodeBytes(WithProfile(plain_file, Profile(3, 3)), managed);
  ASSERT_EQ(managed.result, 0);
  EXPECT_FALSE(piximgio_test::SamePicture(piximgio_test::PictureOf(plain.image.get()),
                                          piximgio_test::PictureOf(managed.image.get())));
}

}  // namespace
