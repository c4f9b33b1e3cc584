#pragma once
// Builds ICC profile bytes for the colour tests: tags of the types the
// parser reads, and a profile around them. Values are given in 0..1 (table
// entries) or as reals (s15Fixed16Number fields).

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace icc_test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Sig(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}
inline void PutS15(Bytes& b, double v) { Put32(b, std::uint32_t(std::int32_t(std::lround(v * 65536.0)))); }

inline Bytes XyzTag(double x, double y, double z) {
  Bytes b;
  Put32(b, Sig("XYZ "));
  Put32(b, 0);
  PutS15(b, x);
  PutS15(b, y);
  PutS15(b, z);
  return b;
}

inline Bytes CurveTag(const std::vector<std::uint16_t>& entries) {
  Bytes b;
  Put32(b, Sig("curv"));
  Put32(b, 0);
  Put32(b, std::uint32_t(entries.size()));
  for (std::uint16_t e : entries) Put16(b, e);
  return b;
}

// A tag of a type without a class of its own.
inline Bytes OpaqueTag(std::uint32_t type, std::size_t payload) {
  Bytes b;
  Put32(b, type);
  Put32(b, 0);
  for (std::size_t i = 0; i < payload; ++i) b.push_back(std::uint8_t(i * 7));
  return b;
}

// A lut8Type (precision 1) or lut16Type (precision 2) tag. The grid function
// receives the grid coordinates in 0..1, first input first, and fills the
// outputs; tables give each curve's entries in 0..1.
struct LutSpec {
  int precision = 2;
  int inputs = 4;
  int outputs = 3;
  int grid = 3;
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::vector<double>> input_tables;  // one per input; default identity (2 entries)
  std::vector<std::vector<double>> output_tables;  // one per output; default identity
  std::function<void(const double* in, double* out)> grid_fn;
};

inline std::vector<double> IdentityTable(int n) {
  std::vector<double> t(n);
  for (int i = 0; i < n; ++i) t[i] = double(i) / (n - 1);
  return t;
}

inline Bytes LutTag(const LutSpec& spec) {
  const int top = spec.precision == 2 ? 65535 : 255;
  auto put = [&](Bytes& b, double v) {
    const std::uint32_t q = std::uint32_t(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * top));
    if (spec.precision == 2)
      Put16(b, q);
    else
      b.push_back(std::uint8_t(q));
  };
  const int table_entries = spec.precision == 2 ? 2 : 256;
  auto tables = [&](const std::vector<std::vector<double>>& given, int count, int entries) {
    std::vector<std::vector<double>> t = given;
    while (int(t.size()) < count) t.push_back(IdentityTable(entries));
    return t;
  };
  const auto in_tables = tables(spec.input_tables, spec.inputs,
                                spec.input_tables.empty() ? table_entries : int(spec.input_tables[0].size()));
  const auto out_tables = tables(spec.output_tables, spec.outputs,
                                 spec.output_tables.empty() ? table_entries : int(spec.output_tables[0].size()));
  Bytes b;
  Put32(b, spec.precision == 2 ? Sig("mft2") : Sig("mft1"));
  Put32(b, 0);
  b.push_back(std::uint8_t(spec.inputs));
  b.push_back(std::uint8_t(spec.outputs));
  b.push_back(std::uint8_t(spec.grid));
  b.push_back(0);
  for (double e : spec.matrix) PutS15(b, e);
  if (spec.precision == 2) {
    Put16(b, in_tables.empty() ? 0 : std::uint32_t(in_tables[0].size()));
    Put16(b, out_tables.empty() ? 0 : std::uint32_t(out_tables[0].size()));
  }
  for (const auto& t : in_tables)
    for (double v : t) put(b, v);
  std::size_t points = 1;
  for (int i = 0; i < spec.inputs; ++i) points *= std::size_t(spec.grid);
  std::vector<double> in(spec.inputs), out(spec.outputs);
  for (std::size_t p = 0; p < points; ++p) {
    std::size_t rest = p;
    for (int i = spec.inputs - 1; i >= 0; --i) {
      in[i] = double(rest % spec.grid) / (spec.grid - 1);
      rest /= spec.grid;
    }
    if (spec.grid_fn)
      spec.grid_fn(in.data(), out.data());
    else
      for (int o = 0; o < spec.outputs; ++o) out[o] = 0.5;
    for (double v : out) put(b, v);
  }
  for (const auto& t : out_tables)
    for (double v : t) put(b, v);
  return b;
}

struct TagEntry {
  std::uint32_t signature;
  Bytes body;
  int shares = -1;  // index of an earlier entry whose body this entry points to
};

struct ProfileSpec {
  std::uint32_t version = 0x02100000;
  std::uint32_t device_class = Sig("prtr");
  std::uint32_t color_space = Sig("CMYK");
  std::uint32_t pcs = Sig("Lab ");
  std::uint32_t intent = 0;
  std::array<double, 3> illuminant{0.9642, 1.0, 0.8249};
  std::vector<TagEntry> tags;
};

// Offsets of the directory fields of entry i (signature, offset, size).
inline std::size_t DirectoryField(int i, int field) { return 132 + 12 * std::size_t(i) + 4 * std::size_t(field); }

inline Bytes BuildProfile(const ProfileSpec& spec) {
  Bytes data;
  const std::size_t start = 128 + 4 + 12 * spec.tags.size();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
  for (const TagEntry& t : spec.tags) {
    if (t.shares >= 0) {
      places.push_back(places[t.shares]);
      continue;
    }
    while ((start + data.size()) % 4) data.push_back(0);
    places.emplace_back(std::uint32_t(start + data.size()), std::uint32_t(t.body.size()));
    data.insert(data.end(), t.body.begin(), t.body.end());
  }
  Bytes b;
  Put32(b, std::uint32_t(start + data.size()));
  Put32(b, Sig("none"));
  Put32(b, spec.version);
  Put32(b, spec.device_class);
  Put32(b, spec.color_space);
  Put32(b, spec.pcs);
  for (int i = 0; i < 6; ++i) Put16(b, 1);
  Put32(b, Sig("acsp"));
  for (int i = 0; i < 4; ++i) Put32(b, 0);  // platform, flags, manufacturer, model
  Put32(b, 0);  // device attributes, 64 bits
  Put32(b, 0);
  Put32(b, spec.intent);
  for (double v : spec.illuminant) PutS15(b, v);
  Put32(b, 0);  // creator
  b.resize(128, 0);
  Put32(b, std::uint32_t(spec.tags.size()));
  for (std::size_t i = 0; i < spec.tags.size(); ++i) {
    Put32(b, spec.tags[i].signature);
    Put32(b, places[i].first);
    Put32(b, places[i].second);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace icc_test
