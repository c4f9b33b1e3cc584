#include "fixture_cases.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace matmul_test {

std::string FixtureCase::Name() const {
  std::ostringstream s;
  s << kind << " rows " << rows << " n " << n << " k " << k << " kc " << kc << " seed " << seed;
  return s.str();
}

std::vector<FixtureCase> LoadCases() {
  std::ifstream in(QZ_MODULE_DIR "/tests/data/cases.txt");
  if (!in) throw std::runtime_error(QZ_MODULE_DIR "/tests/data/cases.txt not found");
  std::vector<FixtureCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    FixtureCase c;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      const std::string key = word.substr(0, eq);
      const std::string value = word.substr(eq + 1);
      const auto integer = [&] { return std::strtoll(value.c_str(), nullptr, 10); };
      if (key == "kind") c.kind = value;
      else if (key == "rows") c.rows = integer();
      else if (key == "n") c.n = integer();
      else if (key == "k") c.k = integer();
      else if (key == "kc") c.kc = integer();
      else if (key == "pad") c.pad = integer();
      else if (key == "opad") c.opad = integer();
      else if (key == "bias") c.bias = integer() != 0;
      else if (key == "seed") c.seed = integer();
      else if (key == "lz") c.lz = integer();
      else if (key == "rz") c.rz = integer();
      else if (key == "llev") c.llev = integer();
      else if (key == "rlev") c.rlev = integer();
      else if (key == "levels") c.levels = integer();
      else if (key == "bias_scale") c.bias_scale = integer();
      else if (key == "ls") c.ls = std::strtof(value.c_str(), nullptr);
      else if (key == "rs") c.rs = std::strtof(value.c_str(), nullptr);
      else if (key == "e0") c.expected[0] = static_cast<std::uint64_t>(integer());
      else if (key == "e1") c.expected[1] = static_cast<std::uint64_t>(integer());
      else if (key == "e2") c.expected[2] = static_cast<std::uint64_t>(integer());
    }
    cases.push_back(c);
  }
  return cases;
}

const std::vector<std::uint8_t>& ExpectedBlob() {
  static const std::vector<std::uint8_t> blob = [] {
    std::ifstream in(QZ_MODULE_DIR "/tests/data/expected.bin", std::ios::binary);
    if (!in) throw std::runtime_error(QZ_MODULE_DIR "/tests/data/expected.bin not found");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return blob;
}

}  // namespace matmul_test
