// ICC profile parsing: the committed profile made by make_icc_profiles.py,
// the big-endian reader, and malformed profiles, each of which must fail the
// parse and leave the profile empty, without asking for the memory its
// counts claim.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "piximgio/icc/icc_lut.h"
#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_profile.h"
#include "piximgio/icc/icc_signature.h"
#include "piximgio/tests/icc_builder.h"
#include "piximgio/tests/io_test_util.h"

namespace {

using icc_test::Bytes;
using icc_test::Sig;
using piximgio::MinIccMemoryStream;
using piximgio::MinIccProfile;

int Parse(MinIccProfile& profile, const Bytes& bytes) {
  MinIccMemoryStream stream;
  if (!stream.SetBuffer(bytes.data(), bytes.size())) return -100;
  return profile.ParseProfile(stream);
}

bool IsEmpty(const MinIccProfile& p) {
  return p.Directory().empty() && p.version == 0 && p.color_space == 0 && p.pcs == 0 &&
         p.file_signature == 0 && p.illuminant[0] == 0.0f && p.LookUpTag(Sig("A2B0")) == nullptr;
}

TEST(IccMemoryStream, CountsOnlyWholeBigEndianValues) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  MinIccMemoryStream s;
  ASSERT_TRUE(s.SetBuffer(bytes, sizeof bytes));
  std::uint32_t v[2] = {};
  EXPECT_EQ(s.ReadBigEndian32(v, 2), 1);  // the second value is cut short
  EXPECT_EQ(v[0], 0x12345678u);
  EXPECT_EQ(s.Position(), 7u);  // the partial value is passed over
  EXPECT_EQ(s.ReadBigEndian16(reinterpret_cast<std::uint16_t*>(v), 1), 0);
  EXPECT_EQ(s.Seek(2, 0), 2);
  std::uint16_t h = 0;
  EXPECT_EQ(s.ReadBigEndian16(&h, 1), 1);
  EXPECT_EQ(h, 0x5678);
  EXPECT_EQ(s.Seek(8, 0), -1);  // beyond the length
  EXPECT_EQ(s.Seek(-1, 0), -1);
  EXPECT_EQ(s.Seek(-3, 2), 4);
  EXPECT_EQ(s.Seek(5, 9), 0);  // unknown origin rewinds
  MinIccMemoryStream empty;
  EXPECT_FALSE(empty.SetBuffer(nullptr, 4));
  EXPECT_EQ(empty.ReadBytes(v, 4), 0);
  EXPECT_EQ(empty.Seek(0, 0), -1);
}

TEST(IccProfile, ReadsTheCommittedLut16Profile) {
  const Bytes bytes = piximgio_test::ReadBytes(piximgio_test::DataPath("icc_cmyk_lut16.icc"));
  ASSERT_FALSE(bytes.empty());
  MinIccProfile p;
  ASSERT_EQ(Parse(p, bytes), 0);
  EXPECT_EQ(p.version, 0x02100000u);
  EXPECT_EQ(p.device_class, Sig("prtr"));
  EXPECT_EQ(p.color_space, piximgio::kIccSpaceCmyk);
  EXPECT_EQ(p.pcs, piximgio::kIccSpaceLab);
  EXPECT_EQ(p.creation_date[0], 2024);
  EXPECT_NEAR(p.illuminant[0], 0.9642f, 1e-4);
  EXPECT_NEAR(p.illuminant[2], 0.8249f, 1e-4);
  ASSERT_EQ(p.Directory().size(), 4u);

  const piximgio::MinIccTag* desc = p.LookUpTag(Sig("desc"));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->TypeSignature(), Sig("desc"));
  EXPECT_FALSE(desc->IsUsable());
  EXPECT_FALSE(desc->IsMBB());
  EXPECT_STREQ(desc->ClassName(), "MinIccTagUnknown");

  const auto* white = dynamic_cast<const piximgio::MinIccTagXYZ*>(p.LookUpTag(Sig("wtpt")));
  ASSERT_NE(white, nullptr);
  EXPECT_NEAR(white->triples[0].y, 1.0f, 1e-6);

  // A2B0 and A2B1 share one offset: one object, read once.
  const piximgio::MinIccTag* a2b0 = p.LookUpTag(Sig("A2B0"));
  ASSERT_NE(a2b0, nullptr);
  EXPECT_EQ(a2b0, p.LookUpTag(Sig("A2B1")));
  const auto* lut = dynamic_cast<const piximgio::MinIccTagLut16*>(a2b0);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->TypeSignature(), Sig("mft2"));
  EXPECT_TRUE(lut->UsesLegacyLabEncoding());
  EXPECT_EQ(lut->input_channels, 4);
  EXPECT_EQ(lut->output_channels, 3);
  EXPECT_EQ(lut->input_space, piximgio::kIccSpaceCmyk);
  EXPECT_EQ(lut->output_space, piximgio::kIccSpaceLab);
  ASSERT_EQ(lut->curves_b.size(), 4u);
  ASSERT_EQ(lut->curves_a.size(), 3u);
  EXPECT_EQ(lut->curves_b[0]->Count(), 256u);
  EXPECT_NEAR(lut->curves_b[0]->table[128], std::pow(128.0 / 255.0, 1.8), 1e-4);
  ASSERT_NE(lut->clut, nullptr);
  EXPECT_EQ(lut->clut->grid_point_count, 625u);
  EXPECT_EQ(lut->clut->stride[3], 3u);
  EXPECT_EQ(lut->clut->stride[0], 375u);
  EXPECT_EQ(p.LookUpTag(Sig("B2A0")), nullptr);
}

TEST(IccProfile, CmykTableMatrixIsResetToIdentity) {
  icc_test::LutSpec spec;
  spec.matrix = {2, 0.5, 0, 0, 3, 0, 0, 0, 4};
  icc_test::ProfileSpec ps;
  ps.tags = {{Sig("A2B0"), icc_test::LutTag(spec)}};
  MinIccProfile p;
  ASSERT_EQ(Parse(p, icc_test::BuildProfile(ps)), 0);
  const auto* lut = dynamic_cast<const piximgio::MinIccTagLut*>(p.LookUpTag(Sig("A2B0")));
  ASSERT_NE(lut, nullptr);
  const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(lut->e, identity);
  EXPECT_EQ(lut->matrix, nullptr);
}

TEST(IccProfile, XyzInputTableGetsItsMatrix) {
  icc_test::LutSpec spec;
  spec.inputs = 3;
  spec.matrix = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  icc_test::ProfileSpec ps;
  ps.color_space = Sig("XYZ ");
  ps.tags = {{Sig("A2B0"), icc_test::LutTag(spec)}};
  MinIccProfile p;
  ASSERT_EQ(Parse(p, icc_test::BuildProfile(ps)), 0);
  const auto* lut = dynamic_cast<const piximgio::MinIccTagLut*>(p.LookUpTag(Sig("A2B0")));
  ASSERT_NE(lut, nullptr);
  ASSERT_NE(lut->matrix, nullptr);
  EXPECT_EQ(lut->matrix->e[4], 3.0f);
  EXPECT_TRUE(lut->m_as_b);
  ASSERT_EQ(lut->curves_m.size(), 3u);  // the input tables moved to set M
  ASSERT_EQ(lut->curves_b.size(), 3u);
  EXPECT_TRUE(lut->curves_b[0]->IsIdentity());
  EXPECT_EQ(lut->curves_b[0]->Count(), 0u);
}

TEST(IccProfile, EmptyDirectoryAndOpaqueTags) {
  icc_test::ProfileSpec none;
  MinIccProfile p;
  ASSERT_EQ(Parse(p, icc_test::BuildProfile(none)), 0);
  EXPECT_TRUE(p.Directory().empty());
  EXPECT_EQ(p.LookUpTag(Sig("A2B0")), nullptr);

  icc_test::ProfileSpec ps;
  ps.tags = {{Sig("A2B0"), icc_test::OpaqueTag(Sig("mAB "), 40)},
             {Sig("rTRC"), icc_test::OpaqueTag(Sig("para"), 12)}};
  MinIccProfile q;
  ASSERT_EQ(Parse(q, icc_test::BuildProfile(ps)), 0);
  const auto* tag = dynamic_cast<const piximgio::MinIccTagUnknown*>(q.LookUpTag(Sig("A2B0")));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->TypeSignature(), Sig("mAB "));
  EXPECT_EQ(tag->body.size(), 44u);  // size - 4: the reserved field, then the payload
  EXPECT_FALSE(tag->IsUsable());
  EXPECT_FALSE(tag->IsMBB());
}

TEST(IccProfile, CurvesOfNoneOneAndManyEntries) {
  icc_test::ProfileSpec ps;
  ps.tags = {{Sig("kTRC"), icc_test::CurveTag({})},
             {Sig("gTRC"), icc_test::CurveTag({563})},
             {Sig("bTRC"), icc_test::CurveTag({0, 21845, 43690, 65535})}};
  MinIccProfile p;
  ASSERT_EQ(Parse(p, icc_test::BuildProfile(ps)), 0);
  auto curve = [&](const char (&s)[5]) {
    return dynamic_cast<piximgio::MinIccTagCurve*>(p.LookUpTag(Sig(s)));
  };
  ASSERT_NE(curve("kTRC"), nullptr);
  EXPECT_EQ(curve("kTRC")->Count(), 0u);
  EXPECT_TRUE(curve("kTRC")->IsIdentity());
  EXPECT_EQ(curve("kTRC")->Evaluate(0.3f), 0.3f);
  EXPECT_FLOAT_EQ(curve("gTRC")->table[0], 563.0f / 65535.0f);
  EXPECT_FALSE(curve("gTRC")->IsIdentity());
  EXPECT_TRUE(curve("bTRC")->IsIdentity());
}

// Each malformed profile must fail the parse and leave the profile empty.
struct Malformed {
  const char* name;
  std::function<Bytes()> make;
};

Bytes WithLut(const icc_test::LutSpec& spec) {
  icc_test::ProfileSpec ps;
  ps.tags = {{Sig("wtpt"), icc_test::XyzTag(0.9642, 1, 0.8249)}, {Sig("A2B0"), icc_test::LutTag(spec)}};
  return icc_test::BuildProfile(ps);
}

Bytes Good() { return WithLut(icc_test::LutSpec{}); }

const Malformed kMalformed[] = {
    {"signature_not_acsp",
     [] {
       Bytes b = Good();
       b[36] = 'x';
       return b;
     }},
    {"header_cut_short",
     [] {
       Bytes b = Good();
       b.resize(100);
       return b;
     }},
    {"tag_count_beyond_data",
     [] {
       Bytes b = Good();
       icc_test::Set32(b, 128, 0x10000000);
       return b;
     }},
    {"tag_offset_below_128",
     [] {
       Bytes b = Good();
       icc_test::Set32(b, icc_test::DirectoryField(0, 1), 64);
       return b;
     }},
    {"tag_size_zero",
     [] {
       Bytes b = Good();
       icc_test::Set32(b, icc_test::DirectoryField(0, 2), 0);
       return b;
     }},
    {"tag_beyond_data",
     [] {
       Bytes b = Good();
       icc_test::Set32(b, icc_test::DirectoryField(1, 1), std::uint32_t(b.size() + 16));
       return b;
     }},
    {"xyz_size_below_8",
     [] {
       Bytes b = Good();
       icc_test::Set32(b, icc_test::DirectoryField(0, 2), 4);
       return b;
     }},
    {"curve_count_beyond_tag",
     [] {
       icc_test::ProfileSpec ps;
       Bytes curve = icc_test::CurveTag({1, 2, 3});
       icc_test::Set32(curve, 8, 0x7FFFFFFF);
       ps.tags = {{Sig("kTRC"), curve}};
       return icc_test::BuildProfile(ps);
     }},
    {"lut16_table_counts_beyond_tag",
     [] {
       Bytes b = Good();
       const std::size_t lut = icc_test::Get32(b, icc_test::DirectoryField(1, 1));
       b[lut + 48] = 0xFF;  // input table entries: 65280 or more
       return b;
     }},
    {"lut_without_input_channels",
     [] {
       icc_test::LutSpec s;
       s.inputs = 0;
       return WithLut(s);
     }},
    {"lut_with_17_input_channels",
     [] {
       Bytes b = Good();
       const std::size_t lut = icc_test::Get32(b, icc_test::DirectoryField(1, 1));
       b[lut + 8] = 17;
       return b;
     }},
    {"lut_with_one_grid_point",
     [] {
       icc_test::LutSpec s;
       s.grid = 1;
       return WithLut(s);
     }},
    {"lut_grid_product_overflows",
     [] {
       Bytes b = Good();
       const std::size_t lut = icc_test::Get32(b, icc_test::DirectoryField(1, 1));
       b[lut + 8] = 16;  // 16 inputs of 255 points: far beyond 64 bits
       b[lut + 10] = 255;
       icc_test::Set32(b, icc_test::DirectoryField(1, 2), 0xFFFFFFF0u);
       return b;
     }},
    {"lut8_tables_beyond_tag",
     [] {
       icc_test::LutSpec s;
       s.precision = 1;
       Bytes b = WithLut(s);
       icc_test::Set32(b, icc_test::DirectoryField(1, 2), 300);  // room for one table only
       return b;
     }},
    {"lut_grid_cut_short",
     [] {
       Bytes b = Good();
       b.resize(b.size() - 10);
       return b;
     }},
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class IccMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(IccMalformed, FailsAndLeavesTheProfileEmpty) {
  MinIccProfile p;
  ASSERT_EQ(Parse(p, Good()), 0);  // a full profile first: the failure must reset it
  EXPECT_EQ(Parse(p, GetParam().make()), -1);
  EXPECT_TRUE(IsEmpty(p));
}

INSTANTIATE_TEST_SUITE_P(Cases, IccMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IccProfile, GoodProfileOfTheMalformedTableParses) {
  MinIccProfile p;
  EXPECT_EQ(Parse(p, Good()), 0);
  EXPECT_NE(p.LookUpTag(Sig("A2B0")), nullptr);
}

TEST(IccProfile, FailedParseResetsAFilledProfile) {
  MinIccProfile p;
  ASSERT_EQ(Parse(p, Good()), 0);
  Bytes bad = Good();
  bad[36] = 'x';
  EXPECT_EQ(Parse(p, bad), -1);
  EXPECT_TRUE(IsEmpty(p));
}

}  // namespace
