// The engine and interpreter registries: keys, configuration errors, files
// resolved against their directory, configuration cycles, and the slots an
// engine does not implement.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "nn/ocrengine/ocr_engine.h"
#include "nn/ocrengine/ocr_engine_sequence.h"
#include "nn/ocrengine/ocr_interpreter.h"
#include "nn/ocrengine/tests/engine_support.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Node;

TEST(OcrEngineRegistry, TheModuleRegistersItsKeys) {
  const Bundle bundle;
  for (const char* key : {"native", "descr", "sequence"}) {
    EXPECT_TRUE(arch::GetRegistry<OcrEngine>().Contains(key)) << key;
  }
  EXPECT_TRUE(arch::GetRegistry<OcrInterpreter>().Contains("descr"));
}

struct ConfigError {
  const char* config;
  const char* message;
};

TEST(OcrEngineRegistry, ConfigurationErrorsHaveTheirTexts) {
  const Bundle bundle;
  const ConfigError cases[] = {
      {R"({"type": "native", "settings": {}})", R"(Trying to configure OcrEngine native without specified "mclass")"},
      {R"({"mclass": "OcrInterpreter", "type": "native", "settings": {}})",
       "Trying to configure OcrEngine with a config of mclass OcrInterpreter"},
      {R"({"mclass": "OcrEngine", "type": "foo"})", "OcrEngine foo is not registered"},
      {R"({"mclass": "OcrInterpreter", "type": "descr", "settings": {"variants": 1}})",
       "Trying to configure OcrEngine with a config of mclass OcrInterpreter"},
  };
  for (const ConfigError& c : cases) {
    const Node node(c.config);
    EXPECT_EQ(ErrorOf([&] { OcrEngine::CreateFromConfig(node.root, bundle.Fixtures()); }), c.message) << c.config;
  }
  const Node interpreter(R"({"type": "descr", "settings": {"variants": 1}})");
  EXPECT_EQ(ErrorOf([&] { OcrInterpreter::CreateFromConfig(interpreter.root, bundle.Fixtures()); }),
            R"(Trying to configure OcrInterpreter descr without specified "mclass")");
  const Node unknown(R"({"mclass": "OcrInterpreter", "type": "native"})");
  EXPECT_EQ(ErrorOf([&] { OcrInterpreter::CreateFromConfig(unknown.root, bundle.Fixtures()); }),
            "OcrInterpreter native is not registered");
}

TEST(OcrEngineRegistry, TheDescrNodeMakesAnInterpreter) {
  const Bundle bundle;
  const Node node(R"({"mclass": "OcrInterpreter", "type": "descr",
                      "settings": {"variants": 2, "pins_descriptors_path": "pins.json"}})");
  const std::unique_ptr<OcrInterpreter> interpreter = OcrInterpreter::CreateFromConfig(node.root, bundle.Fixtures());
  EXPECT_EQ(interpreter->GetName(), "descr");
  const std::unique_ptr<OcrInterpreter> from_file = OcrInterpreter::Create(bundle.Fixtures() / "interpreter_l2.json");
  EXPECT_EQ(from_file->GetName(), "descr");
}

TEST(OcrEngineRegistry, FilesResolveAgainstTheirOwnDirectory) {
  const Bundle bundle;
  // sequence_nested.json names sub/native_here.json, whose network path
  // (../glyphs/nn_info.json) only exists relative to sub/.
  const std::unique_ptr<OcrEngine> engine = OcrEngine::Create(bundle.Fixtures() / "sequence_nested.json");
  EXPECT_EQ(engine->GetName(), "sequence");
  EXPECT_EQ(engine->Create(Node(R"({"recognizers": []})").root, bundle.Fixtures())->GetName(), "sequence");
}

TEST(OcrEngineRegistry, ASequenceThatNamesItselfIsAConfigurationCycle) {
  const Bundle bundle;
  for (const char* file : {"sequence_self.json", "sequence_a.json"}) {
    const std::string error = ErrorOf([&] { OcrEngine::Create(bundle.Fixtures() / file); });
    EXPECT_EQ(error.rfind("Configuration cycle: \"", 0), 0u) << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

TEST(OcrEngineRegistry, SlotsAnEngineLacksThrowWithItsName) {
  const Bundle bundle;
  const std::unique_ptr<OcrEngine> native = OcrEngine::Create(bundle.Fixtures() / "native.json");
  testing::Image cell;
  testing::MakeImage(cell, 8, 8, 1, [](int, int, int) { return 0; });
  PixImg output{};
  EXPECT_EQ(ErrorOf([&] { native->RecognizeCell(output, cell.img); }),
            "OcrEngine::RecognizeCell not implemented for ocrengine native");
  const OcrEngineSequence sequence(Node(R"({"recognizers": []})").root, bundle.Fixtures());
  EXPECT_EQ(ErrorOf([&] { sequence.LogCellImage(output, cell.img); }),
            "OcrEngine::LogCellImage not implemented for ocrengine sequence");
  EXPECT_EQ(ErrorOf([&] { sequence.RecognizeCell(output, cell.img); }),
            "OcrEngine::RecognizeCell not implemented for ocrengine sequence");
}

}  // namespace
}  // namespace qz::ocr
