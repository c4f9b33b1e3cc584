// The ICC colour transform against a reference written from the definition
// of a lut16/lut8 evaluation (piecewise-linear curves, quadrilinear grid,
// legacy Lab encoding, PCS adjustment through CIE XYZ in double), and the
// statuses by which the module refuses what it cannot evaluate.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "piximgio/icc/color_conversions.h"
#include "piximgio/icc/icc_cmm.h"
#include "piximgio/icc/icc_lut.h"
#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_profile.h"
#include "piximgio/tests/icc_builder.h"
#include "piximgio/tests/io_test_util.h"

namespace {

using icc_test::Bytes;
using icc_test::Sig;
using piximgio::MinIccCmm;
using piximgio::MinIccProfile;

std::unique_ptr<MinIccProfile> ParseBytes(const Bytes& bytes) {
  piximgio::MinIccMemoryStream stream;
  auto p = std::make_unique<MinIccProfile>();
  if (!stream.SetBuffer(bytes.data(), bytes.size()) || p->ParseProfile(stream) != 0) return nullptr;
  return p;
}

// A module with the profile as its input stage; the status of AddProfile,
// then of Prepare.
struct Module {
  MinIccCmm cmm{piximgio::kIccNotSet, piximgio::kIccNotSet, true};
  int add = -100;
  int prepare = -100;
};

void Build(Module& m, const Bytes& bytes, std::uint32_t intent) {
  std::unique_ptr<MinIccProfile> p = ParseBytes(bytes);
  ASSERT_NE(p, nullptr);
  m.add = m.cmm.AddProfile(p.get(), intent, 0, 0, true);
  if (m.add == 0) p.release();
  if (m.add == 0) m.prepare = m.cmm.Prepare(true);
}

// ---- reference evaluation ------------------------------------------------------

double Quantize(double v, int precision) {
  const double top = precision == 2 ? 65535.0 : 255.0;
  return std::round(std::fmin(std::fmax(v, 0.0), 1.0) * top) / top;
}

double RefCurve(const std::vector<double>& table, double x, int precision) {
  x = std::fmin(std::fmax(x, 0.0), 1.0);
  const double p = x * (table.size() - 1);
  const std::size_t i = std::min<std::size_t>(std::size_t(p), table.size() - 2);
  const double u = p - double(i);
  return Quantize(table[i], precision) * (1 - u) + Quantize(table[i + 1], precision) * u;
}

// Quadrilinear interpolation, summing over the 16 corners of the cell.
std::array<double, 3> RefGrid(const icc_test::LutSpec& spec, const double in[4]) {
  const int n = spec.grid - 1;
  int base[4];
  double u[4];
  for (int d = 0; d < 4; ++d) {
    const double p = std::fmin(std::fmax(in[d], 0.0), 1.0) * n;
    base[d] = std::min(int(p), n - 1);
    u[d] = p - base[d];
  }
  std::array<double, 3> out{};
  for (int k = 0; k < 16; ++k) {
    double corner[4], w = 1;
    for (int d = 0; d < 4; ++d) {
      const int bit = (k >> d) & 1;
      corner[d] = double(base[d] + bit) / n;
      w *= bit ? u[d] : 1 - u[d];
    }
    double g[3];
    spec.grid_fn(corner, g);
    for (int c = 0; c < 3; ++c) out[c] += w * Quantize(g[c], spec.precision);
  }
  return out;
}

std::array<double, 3> RefTable(const icc_test::LutSpec& spec, const double inks[4]) {
  double x[4];
  for (int d = 0; d < 4; ++d)
    x[d] = spec.input_tables.empty() ? std::fmin(std::fmax(inks[d], 0.0), 1.0)
                                     : RefCurve(spec.input_tables[d], inks[d], spec.precision);
  std::array<double, 3> v = RefGrid(spec, x);
  if (!spec.output_tables.empty())
    for (int c = 0; c < 3; ++c) v[c] = RefCurve(spec.output_tables[c], v[c], spec.precision);
  return v;
}

// CIE Lab <-> XYZ (D50) in double, on the version-4 Lab encoding.
std::array<double, 3> LabEncodingToXyz(const std::array<double, 3>& e) {
  const double L = 100 * e[0], a = 255 * e[1] - 128, b = 255 * e[2] - 128;
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  auto inv = [](double f) { return f > 6.0 / 29 ? f * f * f : (f - 16.0 / 116) * 108.0 / 841; };
  return {inv(fx) * 0.9642, inv(fy) * 1.0, inv(fz) * 0.8249};
}

std::array<double, 3> XyzToLabEncoding(const std::array<double, 3>& xyz) {
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : t * 841.0 / 108 + 16.0 / 116; };
  const double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
  return {(116 * fy - 16) / 100, (500 * (fx - fy) + 128) / 255, (200 * (fy - fz) + 128) / 255};
}

double Clip01(double v) { return std::fmin(std::fmax(v, 0.0), 1.0); }

icc_test::LutSpec CurvedSpec(int precision) {
  icc_test::LutSpec spec;
  spec.precision = precision;
  spec.grid = 4;
  std::vector<double> gamma(precision == 2 ? 200 : 256), root(precision == 2 ? 64 : 256);
  for (std::size_t i = 0; i < gamma.size(); ++i) gamma[i] = std::pow(double(i) / (gamma.size() - 1), 1.8);
  for (std::size_t i = 0; i < root.size(); ++i) root[i] = std::sqrt(double(i) / (root.size() - 1));
  spec.input_tables.assign(4, gamma);
  spec.output_tables.assign(3, root);
  spec.grid_fn = [](const double* in, double* out) {
    out[0] = 0.9 - 0.5 * in[0] * in[1] - 0.3 * in[3] + 0.05 * std::sin(4 * in[2]);
    out[1] = 0.5 + 0.3 * in[1] - 0.2 * in[0] * in[2];
    out[2] = 0.45 + 0.35 * in[2] * (1 - in[3]) - 0.1 * in[0];
  };
  return spec;
}

Bytes CmykProfile(const icc_test::LutSpec& spec, std::array<double, 3> white = {0.9642, 1.0, 0.8249},
                  std::uint32_t version = 0x02100000) {
  icc_test::ProfileSpec ps;
  ps.version = version;
  ps.tags = {{Sig("wtpt"), icc_test::XyzTag(white[0], white[1], white[2])},
             {Sig("A2B0"), icc_test::LutTag(spec)},
             {Sig("A2B1"), {}, 1}};
  return icc_test::BuildProfile(ps);
}

std::vector<std::array<float, 4>> SampleInks() {
  std::vector<std::array<float, 4>> inks = {
      {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0.5f, 1}, {-0.3f, 1.4f, 0.25f, 0.75f}, {0.999999f, 1e-7f, 1, 0.5f}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < 300; ++i) inks.push_back({unit(rng), unit(rng), unit(rng), unit(rng)});
  return inks;
}

TEST(IccTransform, Lut16MatchesTheReferenceEvaluation) {
  const icc_test::LutSpec spec = CurvedSpec(2);
  Module m;
  Build(m, CmykProfile(spec), 1);
  ASSERT_EQ(m.add, 0);
  ASSERT_EQ(m.prepare, 0);
  for (const auto& ink : SampleInks()) {
    const double in[4] = {ink[0], ink[1], ink[2], ink[3]};
    const std::array<double, 3> table = RefTable(spec, in);
    float out[3] = {-1, -1, -1};
    ASSERT_EQ(m.cmm.TransformPixel(out, ink.data()), 0);
    // A lut16 with a Lab PCS leaves the module in the version-4 encoding.
    for (int c = 0; c < 3; ++c)
      ASSERT_NEAR(out[c], Clip01(table[c] * 65535.0 / 65280.0), 2e-5)
          << "ink " << ink[0] << " " << ink[1] << " " << ink[2] << " " << ink[3] << " channel " << c;
  }
}

TEST(IccTransform, Lut8AbsoluteIntentScalesByMediaWhiteOverIlluminant) {
  const icc_test::LutSpec spec = CurvedSpec(1);
  const std::array<double, 3> white = {0.9505, 1.0, 1.0890};
  Module m;
  Build(m, CmykProfile(spec, white), 3);
  ASSERT_EQ(m.add, 0);
  ASSERT_EQ(m.prepare, 0);
  const piximgio::MinIccXform& stage = m.cmm.Transform(0);
  ASSERT_TRUE(stage.AdjustsPcs());
  EXPECT_NEAR(stage.PcsScale()[2], 1.0890 / 0.8249, 1e-4);
  for (const auto& ink : SampleInks()) {
    const double in[4] = {ink[0], ink[1], ink[2], ink[3]};
    std::array<double, 3> xyz = LabEncodingToXyz(RefTable(spec, in));  // lut8: no legacy scaling
    for (int c = 0; c < 3; ++c) xyz[c] *= white[c] / std::array<double, 3>{0.9642, 1.0, 0.8249}[c];
    const std::array<double, 3> want = XyzToLabEncoding(xyz);
    float out[3];
    ASSERT_EQ(m.cmm.TransformPixel(out, ink.data()), 0);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[c], want[c], 2e-4) << "channel " << c;
  }
}

TEST(IccTransform, PerceptualIntentOfVersion2AppliesTheBlackPointScale) {
  const icc_test::LutSpec spec = CurvedSpec(2);
  Module m;
  Build(m, CmykProfile(spec), 0);
  ASSERT_EQ(m.prepare, 0);
  const double scale[3] = {0.99651527, 0.99652690, 0.99652082};
  const double offset[3] = {0.0016800256, 0.0017365766, 0.0014350219};
  for (const auto& ink : SampleInks()) {
    const double in[4] = {ink[0], ink[1], ink[2], ink[3]};
    std::array<double, 3> v = RefTable(spec, in);
    for (double& c : v) c *= 65535.0 / 65280.0;
    std::array<double, 3> xyz = LabEncodingToXyz(v);
    for (int c = 0; c < 3; ++c) xyz[c] = (xyz[c] * 32768 / 65535 * scale[c] + offset[c]) * 65535 / 32768;
    const std::array<double, 3> want = XyzToLabEncoding(xyz);
    float out[3];
    ASSERT_EQ(m.cmm.TransformPixel(out, ink.data()), 0);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[c], Clip01(want[c]), 2e-4);
  }
  // A version-4 profile is not adjusted.
  Module v4;
  Build(v4, CmykProfile(spec, {0.9642, 1.0, 0.8249}, 0x04200000), 0);
  ASSERT_EQ(v4.prepare, 0);
  EXPECT_FALSE(v4.cmm.Transform(0).AdjustsPcs());
}

TEST(IccTransform, CornerZeroOfTheCommittedProfileIsItsWhite) {
  const Bytes bytes = piximgio_test::ReadBytes(piximgio_test::DataPath("icc_cmyk_lut16.icc"));
  Module m;
  Build(m, bytes, 3);
  ASSERT_EQ(m.prepare, 0);
  EXPECT_FALSE(m.cmm.Transform(0).AdjustsPcs());  // media white equals the illuminant
  const float none[4] = {0, 0, 0, 0};
  float out[3];
  ASSERT_EQ(m.cmm.TransformPixel(out, none), 0);
  // The grid's corner 0 (0.95, 0.5, 0.5) in the legacy encoding, made version 4.
  EXPECT_NEAR(out[0], std::round(0.95 * 65535) / 65535 * 65535 / 65280, 1e-6);
  EXPECT_NEAR(out[1], std::round(0.5 * 65535) / 65535 * 65535 / 65280, 1e-6);
}

TEST(IccTransform, IdentityCurvesAreDroppedAndAGammaIsApplied) {
  icc_test::LutSpec spec;
  spec.grid_fn = [](const double* in, double* out) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  };
  Module identity;
  Build(identity, CmykProfile(spec), 1);
  ASSERT_EQ(identity.prepare, 0);
  const auto& stage = static_cast<const piximgio::MinIccXform4DLut&>(identity.cmm.Transform(0));
  EXPECT_FALSE(stage.AppliesInputCurves());
  EXPECT_FALSE(stage.AppliesOutputCurves());

  piximgio::MinIccTagCurve unit_gamma, gamma;
  unit_gamma.SetTable({256.0f / 65535.0f});
  gamma.SetTable({563.0f / 65535.0f});
  EXPECT_TRUE(unit_gamma.IsIdentity());
  EXPECT_FALSE(gamma.IsIdentity());
  EXPECT_FLOAT_EQ(gamma.Evaluate(0.5f), std::pow(0.5f, 2.19921875f));
  EXPECT_EQ(gamma.Evaluate(-1.0f), 0.0f);
  EXPECT_EQ(gamma.Evaluate(2.0f), 1.0f);
}

TEST(IccTransform, StatusesOfWhatCannotBeEvaluated) {
  const icc_test::LutSpec good = CurvedSpec(2);
  {
    SCOPED_TRACE("RGB profile: no stage");
    icc_test::ProfileSpec ps;
    ps.color_space = Sig("RGB ");
    ps.tags = {{Sig("A2B0"), icc_test::LutTag(good)}};
    Module m;
    Build(m, icc_test::BuildProfile(ps), 3);
    EXPECT_EQ(m.add, 4);
  }
  {
    SCOPED_TRACE("lutAtoBType table: the stage cannot evaluate it");
    icc_test::ProfileSpec ps;
    ps.tags = {{Sig("wtpt"), icc_test::XyzTag(0.9642, 1, 0.8249)},
               {Sig("A2B0"), icc_test::OpaqueTag(Sig("mAB "), 64)}};
    Module m;
    Build(m, icc_test::BuildProfile(ps), 3);
    EXPECT_EQ(m.add, 0);
    EXPECT_EQ(m.prepare, 5);
  }
  {
    SCOPED_TRACE("absolute intent without a media white");
    icc_test::ProfileSpec ps;
    ps.tags = {{Sig("A2B0"), icc_test::LutTag(good)}};
    Module m;
    Build(m, icc_test::BuildProfile(ps), 3);
    EXPECT_EQ(m.prepare, 3);
  }
  {
    SCOPED_TRACE("media white of another type");
    icc_test::ProfileSpec ps;
    ps.tags = {{Sig("wtpt"), icc_test::CurveTag({1, 2})}, {Sig("A2B0"), icc_test::LutTag(good)}};
    Module m;
    Build(m, icc_test::BuildProfile(ps), 3);
    EXPECT_EQ(m.prepare, 3);
  }
  {
    SCOPED_TRACE("zero illuminant with a differing media white");
    icc_test::ProfileSpec ps;
    ps.illuminant = {0.9642, 0.0, 0.8249};
    ps.tags = {{Sig("wtpt"), icc_test::XyzTag(0.95, 1, 1.08)}, {Sig("A2B0"), icc_test::LutTag(good)}};
    Module m;
    Build(m, icc_test::BuildProfile(ps), 3);
    EXPECT_EQ(m.prepare, 3);
  }
  for (int outputs : {1, 4, 17}) {
    SCOPED_TRACE(testing::Message() << outputs << " outputs: not the three PCS values");
    icc_test::LutSpec spec;
    spec.outputs = outputs;
    spec.grid_fn = [outputs](const double*, double* out) {
      for (int i = 0; i < outputs; ++i) out[i] = 0.5;
    };
    Module m;
    Build(m, CmykProfile(spec), 1);
    EXPECT_EQ(m.add, 0);
    EXPECT_EQ(m.prepare, 5);
  }
  {
    SCOPED_TRACE("three inputs");
    icc_test::LutSpec spec;
    spec.inputs = 3;
    Module m;
    Build(m, CmykProfile(spec), 1);
    EXPECT_EQ(m.prepare, 5);
  }
  {
    SCOPED_TRACE("transform kind 1");
    std::unique_ptr<MinIccProfile> p = ParseBytes(CmykProfile(good));
    MinIccCmm cmm;
    EXPECT_EQ(cmm.AddProfile(p.get(), 3, 0, 1, true), 11);
    EXPECT_EQ(cmm.AddProfile(nullptr, 3, 0, 0, true), 3);
    EXPECT_EQ(cmm.TransformCount(), 0u);
  }
}

TEST(IccTransform, ModuleWithoutStagesLeavesThePixel) {
  MinIccCmm empty;
  float out[3] = {7, 8, 9};
  const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(empty.TransformPixel(out, in), 4);  // no apply chain yet
  EXPECT_EQ(empty.Prepare(true), 0);
  EXPECT_EQ(empty.TransformPixel(out, in), 4);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 9);
}

TEST(IccTransform, SpacesOfTheChain) {
  Module m;
  Build(m, CmykProfile(CurvedSpec(2)), 1);
  ASSERT_EQ(m.prepare, 0);
  EXPECT_EQ(m.cmm.SourceSpace(), piximgio::kIccSpaceCmyk);
  EXPECT_EQ(m.cmm.DestinationSpace(), piximgio::kIccSpaceLab);
  EXPECT_EQ(m.cmm.ModuleDestinationSpace(), piximgio::kIccSpaceLab);
  // A second input-side profile must start from the first one's PCS.
  std::unique_ptr<MinIccProfile> second = ParseBytes(CmykProfile(CurvedSpec(2)));
  MinIccCmm cmm;
  ASSERT_EQ(cmm.AddProfile(ParseBytes(CmykProfile(CurvedSpec(2))).release(), 1, 0, 0, true), 0);
  EXPECT_EQ(cmm.AddProfile(second.get(), 1, 0, 2, true), 4);  // (Lab, Lab) chains, but kind 2 has no stage
}

// The grid's quadrilinear value, bit for bit as its definition gives it: the
// weight of each of the 16 corners is the float product of its axis factors
// (u or 1 - u) taken from axis 0 to axis 3, and each output is the float sum
// of weight times entry over the corners in order, for three outputs (the
// PCS) and for any other count.
TEST(IccTransform, GridInterpolationFollowsItsDefinitionExactly) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float edges[] = {-0.25f, 0.0f, 0.5f, 1.0f, 1.25f, 0.999999f};
  for (const int outputs : {3, 2, 5})
    for (const int g : {2, 3, 17}) {
      SCOPED_TRACE(std::to_string(outputs) + " outputs, " + std::to_string(g) + " points");
      piximgio::MinIccCLUT clut(4, outputs);
      ASSERT_TRUE(clut.SetGrid(g));
      for (float& e : clut.entries) e = unit(rng);
      clut.Prepare();
      for (int n = 0; n < 3000; ++n) {
        float in[4];
        for (int d = 0; d < 4; ++d) in[d] = n < 1296 ? edges[(n >> (2 * d)) % 6] : unit(rng) * 1.2f - 0.1f;
        std::uint32_t base = 0;
        float u[4];
        for (int d = 0; d < 4; ++d) {
          const float x = in[d] < 0.0f ? 0.0f : (in[d] > 1.0f ? 1.0f : in[d]);
          const float p = float(g - 1) * x;
          std::uint32_t i = std::uint32_t(p);
          u[d] = i >= std::uint32_t(g - 1) ? 1.0f : p - float(i);
          if (i >= std::uint32_t(g - 1)) i = std::uint32_t(g - 2);
          base += i * clut.stride[d];
        }
        float got[8];
        clut.Interpolate4D(got, in);
        for (int c = 0; c < outputs; ++c) {
          float sum = 0.0f;
          for (int k = 0; k < 16; ++k) {
            float w = 1.0f;
            std::uint32_t offset = 0;
            for (int d = 0; d < 4; ++d) {
              w *= (k >> d) & 1 ? u[d] : 1.0f - u[d];
              if ((k >> d) & 1) offset += clut.stride[d];
            }
            sum += w * clut.entries[base + offset + std::uint32_t(c)];
          }
          ASSERT_EQ(got[c], sum) << "input " << n << " output " << c;
        }
      }
    }
}

}  // namespace
