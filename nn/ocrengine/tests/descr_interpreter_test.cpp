// The descriptor interpreter against a NumPy brute-force radius search over
// the same pins (make_models.py), its fallback and ordering rules, and the
// pins files it refuses.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/ocrengine/cell_descriptor.h"
#include "nn/ocrengine/ocr_interpreter_descr.h"
#include "nn/ocrengine/tests/engine_support.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Node;

struct Expected {
  std::uint16_t code;
  float confidence;
  float score;
};

// queries.expected: "<interpreter> <query> <hits> (<code> <confidence> <score>)*".
std::vector<std::vector<Expected>> ExpectedOf(const std::string& interpreter) {
  std::vector<std::vector<Expected>> all;
  for (const std::string& line : testing::ReadLines(testing::Fixture("queries.expected"))) {
    std::istringstream in(line);
    std::string name;
    int query = 0, hits = 0;
    in >> name >> query >> hits;
    if (name != interpreter) continue;
    std::vector<Expected> expected(static_cast<std::size_t>(hits));
    for (Expected& e : expected) in >> e.code >> e.confidence >> e.score;
    all.push_back(expected);
  }
  return all;
}

void ExpectVariants(const OcrCell& cell, const std::vector<Expected>& expected, const std::string& what) {
  ASSERT_EQ(cell.variants.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cell.variants[i].value, expected[i].code) << what << " " << i;
    EXPECT_NEAR(cell.variants[i].confidence, expected[i].confidence, 1e-5) << what << " " << i;
    EXPECT_NEAR(cell.variants[i].score, expected[i].score, 1e-5) << what << " " << i;
  }
}

OcrCell CellOf(const std::vector<float>& descriptor) {
  OcrCell cell;
  SetCellDescriptor(cell, descriptor);
  cell.confidence = 0.75f;
  cell.variants = {{'?', 1.0f, 0.0f}};
  return cell;
}

class DescrInterpreter : public ::testing::Test {
 protected:
  std::unique_ptr<OcrInterpreter> Load(const std::string& file) const {
    return OcrInterpreter::Create(bundle_.Fixtures() / file);
  }
  OcrInterpreterDescr Make(const std::string& settings) const {
    return OcrInterpreterDescr(Node(settings).root, bundle_.Fixtures());
  }

  Bundle bundle_;
};

TEST_F(DescrInterpreter, AnswersAsABruteForceRadiusSearch) {
  const std::vector<float> queries = testing::ReadArray<float>(testing::Fixture("queries.f32"));
  ASSERT_EQ(queries.size() % 16, 0u);
  const std::size_t count = queries.size() / 16;
  for (const char* name :
       {"interpreter_l2", "interpreter_l1", "interpreter_max", "interpreter_quantised", "interpreter_u8"}) {
    const std::unique_ptr<OcrInterpreter> interpreter = Load(std::string(name) + ".json");
    const std::vector<std::vector<Expected>> expected = ExpectedOf(name);
    ASSERT_EQ(expected.size(), count) << name;
    const bool bytes = std::string(name) == "interpreter_u8";
    for (std::size_t q = 0; q < count; ++q) {
      std::vector<float> descriptor(queries.begin() + static_cast<std::ptrdiff_t>(16 * q),
                                    queries.begin() + static_cast<std::ptrdiff_t>(16 * q + 16));
      // Byte pins are compared with the descriptor times 255, saturated.
      if (bytes) {
        for (float& v : descriptor) v *= 255.0f;
      }
      OcrCell cell = CellOf(descriptor);
      interpreter->InterpretCell(cell, q % 2 == 1, {});
      ExpectVariants(cell, expected[q], std::string(name) + " query " + std::to_string(q));
      // The descriptor and the cell's own fields stay.
      EXPECT_EQ(GetCellDescriptor(cell), descriptor);
      EXPECT_EQ(cell.confidence, 0.75f);
    }
  }
}

TEST_F(DescrInterpreter, JsonAndMessagePinsAgreeAndStringsMatchCells) {
  const std::string settings = R"({"variants": 3, "radius": 0.35, "pins_descriptors_path": ")";
  const OcrInterpreterDescr json = Make(settings + R"(pins.json"})");
  const OcrInterpreterDescr message = Make(settings + R"(pins.pb"})");
  EXPECT_EQ(json.GetPinCount(), 37u);
  EXPECT_EQ(message.GetPinCount(), 37u);
  const std::vector<float> queries = testing::ReadArray<float>(testing::Fixture("queries.f32"));
  OcrString serial;
  for (std::size_t q = 0; q < queries.size() / 16; ++q) {
    serial.cells.push_back(CellOf(std::vector<float>(queries.begin() + static_cast<std::ptrdiff_t>(16 * q),
                                                     queries.begin() + static_cast<std::ptrdiff_t>(16 * q + 16))));
  }
  OcrString parallel = serial;
  OcrString other = serial;
  json.InterpretString(serial, false);
  json.InterpretString(parallel, true);
  message.InterpretString(other, false);
  for (std::size_t i = 0; i < serial.cells.size(); ++i) {
    ASSERT_EQ(serial.cells[i].variants.size(), parallel.cells[i].variants.size());
    ASSERT_EQ(serial.cells[i].variants.size(), other.cells[i].variants.size());
    for (std::size_t j = 0; j < serial.cells[i].variants.size(); ++j) {
      EXPECT_EQ(serial.cells[i].variants[j].value, parallel.cells[i].variants[j].value);
      EXPECT_EQ(serial.cells[i].variants[j].confidence, parallel.cells[i].variants[j].confidence);
      EXPECT_EQ(serial.cells[i].variants[j].value, other.cells[i].variants[j].value);
      EXPECT_EQ(serial.cells[i].variants[j].score, other.cells[i].variants[j].score);
    }
  }
}

TEST_F(DescrInterpreter, JsonKeysComeInNumericOrderAndEqualDistancesKeepIt) {
  // Keys "100", "20", "3" in the file; pins 3, 3, 20, 100 in the index, all
  // at distance sqrt(0.5) from (0.5, 0.5).
  const OcrInterpreterDescr interpreter = Make(R"({"variants": 0, "pins_descriptors_path": "pins_order.json"})");
  EXPECT_EQ(interpreter.GetPinCount(), 4u);
  EXPECT_EQ(interpreter.GetMaxVariants(), 4u);
  OcrCell cell = CellOf({0.5f, 0.5f});
  interpreter.InterpretCell(cell, false, {});
  ASSERT_EQ(cell.variants.size(), 4u);
  const std::uint16_t codes[] = {3, 3, 20, 100};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cell.variants[i].value, codes[i]);
    EXPECT_FLOAT_EQ(cell.variants[i].confidence, 0.25f);
  }
  // Codes outside the allowed set are passed over and do not count.
  const OcrInterpreterDescr two = Make(R"({"variants": 2, "pins_descriptors_path": "pins_order.json"})");
  OcrCell restricted = CellOf({0.5f, 0.5f});
  two.InterpretCell(restricted, false, {20, 100});
  ASSERT_EQ(restricted.variants.size(), 2u);
  EXPECT_EQ(restricted.variants[0].value, 20);
  EXPECT_EQ(restricted.variants[1].value, 100);
  // One variant: the nearest.
  const OcrInterpreterDescr one = Make(R"({"variants": 1, "pins_descriptors_path": "pins_order.json"})");
  OcrCell nearest = CellOf({0.9f, 0.2f});
  one.InterpretCell(nearest, false, {});
  ASSERT_EQ(nearest.variants.size(), 1u);
  EXPECT_EQ(nearest.variants[0].value, 20);
  EXPECT_EQ(nearest.variants[0].confidence, 1.0f);
}

TEST_F(DescrInterpreter, CellsWithoutHitsFallBack) {
  const std::string far = R"({"variants": 3, "radius": 0.5, "pins_descriptors_path": ")";
  const struct {
    const char* pins;
    std::set<std::uint16_t> allowed;
    int code;  // -1: no variant
  } cases[] = {
      {"pins_order.json", {}, 3},      {"pins_space.json", {}, 32},  {"pins_mark.json", {}, 0x20DD},
      {"pins_mark.json", {65}, 0x20DD}, {"pins_space.json", {65}, -1}, {"pins_space.json", {32}, 32},
  };
  for (const auto& c : cases) {
    const OcrInterpreterDescr interpreter = Make(far + c.pins + R"("})");
    OcrCell cell = CellOf({100.0f, 100.0f});
    interpreter.InterpretCell(cell, false, c.allowed);
    if (c.code < 0) {
      EXPECT_TRUE(cell.variants.empty()) << c.pins;
      continue;
    }
    ASSERT_EQ(cell.variants.size(), 1u) << c.pins;
    EXPECT_EQ(cell.variants[0].value, c.code) << c.pins;
    EXPECT_EQ(cell.variants[0].score, -1.0f);
    EXPECT_EQ(cell.variants[0].confidence, 1.0f);
  }
}

TEST_F(DescrInterpreter, BytePinsAndByteQueries) {
  // Pin [300, -1, 12.9, 1e20] as bytes: 44, 255, 12, 0; the query
  // [300.7, -3, 12.9, 0] as bytes: 255, 0, 12, 0.
  const OcrInterpreterDescr interpreter =
      Make(R"({"variants": 1, "metric": 1, "radius": -1, "desc_type": "uint8", "pins_descriptors_path": "pins_bytes.json"})");
  OcrCell exact = CellOf({44.0f, 255.0f, 12.0f, 0.0f});
  interpreter.InterpretCell(exact, false, {});
  ASSERT_EQ(exact.variants.size(), 1u);
  EXPECT_EQ(exact.variants[0].score, 0.0f);
  OcrCell saturated = CellOf({300.7f, -3.0f, 12.9f, 0.0f});
  interpreter.InterpretCell(saturated, false, {});
  ASSERT_EQ(saturated.variants.size(), 1u);
  EXPECT_EQ(saturated.variants[0].value, 66);
  EXPECT_EQ(saturated.variants[0].score, -(211.0f + 255.0f));
}

TEST_F(DescrInterpreter, PinsOfAnotherLengthAreNeverFound) {
  const OcrInterpreterDescr interpreter = Make(R"({"variants": 0, "radius": -1, "pins_descriptors_path": "pins_mixed.json"})");
  EXPECT_EQ(interpreter.GetMaxVariants(), 2u);
  OcrCell cell = CellOf({0.0f, 0.0f});
  interpreter.InterpretCell(cell, false, {});
  ASSERT_EQ(cell.variants.size(), 1u);
  EXPECT_EQ(cell.variants[0].value, 65);
}

TEST_F(DescrInterpreter, SettingsErrors) {
  EXPECT_EQ(ErrorOf([&] { Make(R"({"variants": 1, "metric": 3})"); }), "Not implemented metric\n");
  EXPECT_EQ(ErrorOf([&] { Make(R"({"variants": 1, "metric": 0})"); }), "Not implemented metric\n");
  EXPECT_EQ(ErrorOf([&] { Make(R"({"variants": 1, "desc_type": "int8"})"); }), "Unexpected descriptor type\n");
  const std::string missing = ErrorOf([&] { Make("{}"); });
  EXPECT_NE(missing.find("no such child: variants"), std::string::npos) << missing;
  EXPECT_THROW(Make(R"({"variants": 1, "pins_descriptors_path": "pins"})"), std::out_of_range);
  EXPECT_NE(ErrorOf([&] { Make(R"({"variants": 1, "num_of_trees": -1})"); }).find("num_of_trees"), std::string::npos);
  // Pins with a JSON key that is not a number.
  EXPECT_THROW(Make(R"({"variants": 1, "pins_descriptors_path": "descr.json"})"), std::invalid_argument);
}

TEST_F(DescrInterpreter, WithoutPinsNothingIsInterpreted) {
  const OcrInterpreterDescr interpreter = Make(R"({"variants": 3})");
  EXPECT_EQ(interpreter.GetPinCount(), 0u);
  OcrCell cell = CellOf({1.0f});
  EXPECT_EQ(ErrorOf([&] { interpreter.InterpretCell(cell, false, {}); }),
            "Pins information for cell recognition is empty");
  const OcrInterpreterDescr pinned = Make(R"({"variants": 3, "pins_descriptors_path": "pins.json"})");
  OcrCell empty;
  EXPECT_THROW(pinned.InterpretCell(empty, false, {}), std::out_of_range);
}

struct BadPins {
  const char* file;
  const char* message;  // a prefix, or the whole text when it ends in "\n"
};

TEST_F(DescrInterpreter, PinsMessagesAreCheckedBeforeUse) {
  const BadPins cases[] = {
      {"truncated.pb", "Pins file "},
      {"short_components.pb", "Pins file "},
      {"short_codes.pb", "Pins file "},
      {"huge_count.pb", "Pins file "},
      {"short_offsets.pb", "Pins file "},
      {"no_real32.pb", "No real32 descriptors in .pb found\n"},
      {"no_uint8.pb", "No uint8 descriptors in .pb found\n"},
  };
  for (const BadPins& c : cases) {
    const std::string error =
        ErrorOf([&] { Make(std::string(R"({"variants": 1, "pins_descriptors_path": "pins_bad/)") + c.file + R"("})"); });
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.file << ": " << error;
  }
  EXPECT_EQ(ErrorOf([&] { Make(R"({"variants": 1, "desc_type": "uint8", "pins_descriptors_path": "pins.pb"})"); }),
            "No uint8 descriptors in .pb found\n");
  EXPECT_EQ(Make(R"({"variants": 1, "pins_descriptors_path": "pins_bad/empty_count.pb"})").GetPinCount(), 0u);
  // Unpacked floats are read like packed ones; codes keep their low 16 bits.
  const OcrInterpreterDescr unpacked = Make(R"({"variants": 1, "pins_descriptors_path": "pins_bad/unpacked.pb"})");
  OcrCell cell = CellOf({0.5f, 1.5f});
  unpacked.InterpretCell(cell, false, {});
  ASSERT_EQ(cell.variants.size(), 1u);
  EXPECT_EQ(cell.variants[0].value, 67);
  EXPECT_EQ(cell.variants[0].score, 0.0f);
}

TEST(DescrProvider, ViewsThePinsAndCannotGrow) {
  std::vector<PinInfo> pins(2);
  pins[0].descriptors_ = {1.0f, 2.0f};
  pins[1].type_ = kByteDescriptors;
  pins[1].uint_descriptors_ = {3, 4, 5};
  IndexingDescriptorProvider provider(pins);
  EXPECT_EQ(provider.GetDescriptors(0)->width, 8);
  EXPECT_EQ(provider.GetDescriptors(1)->width, 3);
  EXPECT_EQ(provider.GetDescriptors(1)->p_zero_line, pins[1].uint_descriptors_.data());
  EXPECT_THROW(provider.GetDescriptors(2), std::out_of_range);
  EXPECT_EQ(ErrorOf([&] { provider.ResizeToAtLeast(3); }),
            "Not allowed to call ResizeToAtLeast in OcrengineDescr descriptor provider");
  std::vector<PinInfo> empty(1);
  const std::regex wrap(
      R"(Call of \[piximg::WrapSolidBuffer<uint8_t>\(.*\)\] from \[.*IndexingDescriptorProvider.*\] failed with error CONTRACT_VIOLATION)");
  const std::string error = ErrorOf([&] { IndexingDescriptorProvider bad(empty); });
  EXPECT_TRUE(std::regex_match(error, wrap)) << error;
}

}  // namespace
}  // namespace qz::ocr
