// The MRZ language model: the sample bundle's Doc 9303 types, type
// detection, parsing and composition, and loading errors and cycles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mrz/mrz_language_model.h"
#include "mrz/mrz_type_matching.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::shared_ptr<MrzLanguageModel> SampleModel(const SampleBundle& bundle, bool lazy = true) {
  return bundle.Path("engines/mrz/mrz_types.json", lazy).GetComponent<MrzLanguageModel>();
}

Lines Texts(const std::vector<OcrString>& lines) {
  Lines out;
  for (const OcrString& line : lines) out.push_back(Text(line));
  return out;
}

TEST(MrzLanguageModel, SpecimensDetectedParsedAndComposedBack) {
  const SampleBundle bundle;
  const auto model = SampleModel(bundle);
  EXPECT_EQ(model->GetTypeNames(), (std::set<std::string>{"mrz.mrp", "mrz.mrva", "mrz.mrvb", "mrz.td1", "mrz.td2"}));
  EXPECT_EQ(Text(model->GetDocTypes().at("mrz.mrp")), "passport");
  EXPECT_EQ(SampleModel(bundle), model) << "one model per path";

  const struct {
    const Lines& lines;
    const char* type;
  } cases[] = {{kTd3, "mrz.mrp"}, {kTd1, "mrz.td1"}, {kTd2, "mrz.td2"}};
  for (const auto& c : cases) {
    const std::vector<OcrString> lines = NoisyLines(c.lines);
    const MrzTypeMatch match = model->DetectMrzType(lines);
    EXPECT_EQ(match.type, c.type);
    // Every position's best reading (0.9) fits its pattern: the probability
    // is 0.9 to the number of cells; certain cells give 1.
    std::size_t cells = 0;
    for (const std::string& line : c.lines) cells += line.size();
    EXPECT_NEAR(match.probability / std::pow(0.9, static_cast<double>(cells)), 1.0, 1e-4);
    std::vector<OcrString> certain;
    for (const std::string& line : c.lines) certain.emplace_back(line);
    EXPECT_EQ(model->DetectMrzType(certain).probability, 1.0f);

    OcrFieldCollection fields;
    model->ParseLines(fields, lines, c.type);
    std::vector<OcrString> composed;
    OcrFieldCollection recomposed = fields;
    model->ComposeLines(composed, recomposed, c.type);
    EXPECT_EQ(Texts(composed), c.lines);
    ASSERT_EQ(composed.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t k = 0; k < lines[i].cells.size(); ++k) {
        EXPECT_EQ(composed[i].cells[k].variants.size(), lines[i].cells[k].variants.size());
        EXPECT_EQ(composed[i].cells[k].quad.a.x, lines[i].cells[k].quad.a.x);
      }
    }
    EXPECT_EQ(Text(recomposed.at("mrz_line1")), c.lines[0]);
  }
  OcrFieldCollection td3;
  model->ParseLines(td3, NoisyLines(kTd3), "mrz.mrp");
  EXPECT_EQ(Text(td3.at("mrz_number")), "L898902C3");
  EXPECT_EQ(Text(td3.at("mrz_name")), "ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
  EXPECT_EQ(td3.at("mrz_number").confidence.entries.size(), 1u);
  EXPECT_EQ(td3.at("mrz_number").confidence.entries[0].class_name, "decomposer");
}

// A scratch model of the given type files; steps name "pp.json", a "clone"
// postprocessor.
class ScratchModel {
 public:
  explicit ScratchModel(const std::string& name) : bundle_(name) {
    qz::id::RegisterEngineComponents();
    bundle_.Write("m/pp.json", R"({"mclass": "Postprocessor", "type": "clone", "settings": {"cloning_map": {}}})");
  }
  void Type(const std::string& file, const std::string& type, const Lines& pattern, const Lines& layout,
            const std::string& legend, const std::string& steps = "[]") const {
    const auto array = [](const Lines& lines) {
      std::string out = "[";
      for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", \"" : "\"") + lines[i] + "\"";
      return out + "]";
    };
    bundle_.Write("m/" + file, R"({"__type__": ")" + type + R"(", "pattern": )" + array(pattern) +
                                   R"(, "layout": )" + array(layout) + R"(, "layout_legend": )" + legend +
                                   R"(, "postprocessing": )" + steps + R"(, "doc_type": ")" + type + "\"}");
  }
  std::shared_ptr<MrzLanguageModel> Load(const std::string& types, bool lazy = true,
                                         const std::string& name = "model.json") const {
    bundle_.Write("m/" + name, R"({"mrz_types": )" + types + "}");
    return bundle_.Path("m/" + name, lazy).GetComponent<MrzLanguageModel>();
  }
  ScratchBundle& bundle() { return bundle_; }

 private:
  ScratchBundle bundle_;
};

TEST(MrzLanguageModel, TablesFromTheTypeFiles) {
  ScratchModel scratch("mrz_model_tables");
  // Read in text order: "a" comes last and replaces "b" although it sorts
  // first; its legend key "TT" replaces "T".
  scratch.Type("b.json", "t", {"BBBBB"}, {"PPTTT"}, R"({"P": "p", "T": "q"})",
               R"([{"field": ["p", "q"], "postprocessor": "pp.json"}, {"field": "*", "postprocessor": "pp.json"}])");
  scratch.Type("a.json", "t", {"AAAAA"}, {"PPTTT"}, R"({"P": "a", "T": "x", "TT": "b"})");
  const auto model = scratch.Load(R"({"b": "b.json", "a": "a.json"})");
  EXPECT_EQ(model->GetPostprocessingSteps().at("t").size(), 0u);
  EXPECT_EQ(model->DetectMrzType({Noisy("BBBBB")}).type, "");
  const MrzTypeMatch match = model->DetectMrzType({Noisy("AAAAA")});
  EXPECT_EQ(match.type, "t");
  EXPECT_NEAR(match.probability, std::pow(0.9, 5.0), 1e-6);
  OcrFieldCollection fields{{"stale", FieldOf("x")}};
  model->ParseLines(fields, {Noisy("BBCDE")}, "t");
  EXPECT_EQ(Contents(fields), (Lines{"a=BB", "b=CDE"}));
  EXPECT_EQ(fields.at("b").confidence.entries.size(), 1u);
  EXPECT_EQ(ErrorOf([&] { model->ParseLines(fields, {Noisy("BBCDE")}, "u"); }), "map::at");
  EXPECT_EQ(fields.size(), 2u);

  // Steps keep their fields and order.
  const auto steps = scratch.Load(R"({"b": "b.json"})", true, "b_only.json");
  const auto& list = steps->GetPostprocessingSteps().at("t");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->fields, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(list[1]->fields, (std::vector<std::string>{"*"}));
  EXPECT_EQ(list[0]->postprocessor.Get()->GetName(), "clone");
}

TEST(MrzLanguageModel, DetectionRules) {
  ScratchModel scratch("mrz_model_detect");
  for (const auto& [file, type] : {std::pair<std::string, std::string>{"x.json", "x.two"},
                                   {"y.json", "mrz.rus.passport"}}) {
    scratch.Type(file, type, {"@@@@@@@@@@@@@@", "*****"}, {"AAAAAAAAAAAAAA", "BBBBB"}, R"({"A": "a", "B": "b"})");
  }
  const auto model = scratch.Load(R"({"x": "x.json", "y": "y.json"})");
  const auto detect = [&](const Lines& lines) { return model->DetectMrzType(NoisyLines(lines)).type; };
  // Equal scores: the name that sorts first.
  EXPECT_EQ(detect({"IVANOV<<IVAN<<", "1234567890UTO1"}), "mrz.rus.passport");
  // PRRUS without RUS at cells 10 to 12 of the second line: the Russian type
  // cannot win, also when that line is too short to hold them.
  EXPECT_EQ(detect({"PRRUSIVANOV<<<", "1234567890UTO1"}), "x.two");
  EXPECT_EQ(detect({"PRRUSIVANOV<<<", "12345"}), "x.two");
  EXPECT_EQ(detect({"PRRUSIVANOV<<<", "1234567890RUS1"}), "mrz.rus.passport");
  // A later line shorter than its pattern.
  EXPECT_THROW(detect({"IVANOV<<IVAN<<", "123"}), std::out_of_range);
  EXPECT_EQ(model->DetectMrzType({}).type, "");
  // Three lines against two-line types, a first line of another length, a
  // digit where the pattern wants a letter.
  const MrzTypeMatch none = model->DetectMrzType(NoisyLines({"IVANOV<<IVAN<<", "12345", "x"}));
  EXPECT_EQ(none.type, "");
  EXPECT_EQ(none.probability, 0.0f);
  EXPECT_EQ(detect({"IVANOV<<IVAN", "12345"}), "");
  EXPECT_EQ(detect({"IVANOV<<IVAN<7", "12345"}), "");
}

TEST(MrzLanguageModel, LowScoresAreNoType) {
  ScratchModel scratch("mrz_model_low");
  scratch.Type("x.json", "x7", {"*******"}, {"AAAAAAA"}, R"({"A": "a"})");
  scratch.Type("y.json", "x8", {"********"}, {"AAAAAAAA"}, R"({"A": "a"})");
  const auto model = scratch.Load(R"({"x": "x.json", "y": "y.json"})");
  const auto line = [](std::size_t cells) {
    OcrString string;
    for (std::size_t i = 0; i < cells; ++i) string.cells.push_back(OcrCell{{{'A', 1e-30f, 0.0f}}, {}, {}, 1e-30f});
    return std::vector<OcrString>{string};
  };
  // 8 x ln(1e-30) = -552.6: no type. 7 x ln(1e-30) = -483.6: the type, with
  // a probability below what a float holds.
  EXPECT_EQ(model->DetectMrzType(line(8)).type, "");
  const MrzTypeMatch low = model->DetectMrzType(line(7));
  EXPECT_EQ(low.type, "x7");
  EXPECT_EQ(low.probability, 0.0f);
}

TEST(MrzLanguageModel, LoadingErrorsAndCycles) {
  ScratchModel scratch("mrz_model_errors");
  scratch.Type("x.json", "x", {"**"}, {"AA"}, R"({"A": "a"})");
  scratch.bundle().Write("m/no_layout.json", R"({"__type__": "y", "pattern": ["**"], "layout_legend": {},
                                                 "postprocessing": [], "doc_type": ""})");
  EXPECT_NE(ErrorOf([&] { scratch.Load(R"({"x": "x.json", "y": "no_layout.json"})"); }).find("no such child: layout"),
            std::string::npos);
  scratch.Type("bad_step.json", "z", {"**"}, {"AA"}, R"({"A": "a"})",
               R"([{"field": "a", "postprocessor": "missing.json"}])");
  // Loaded with the model unless lazy; a lazy step fails on first use.
  EXPECT_NE(ErrorOf([&] { scratch.Load(R"({"z": "bad_step.json"})", false, "eager.json"); }), "<no exception>");
  const auto lazy = scratch.Load(R"({"z": "bad_step.json"})", true, "lazy.json");
  EXPECT_NE(ErrorOf([&] { lazy->GetPostprocessingSteps().at("z")[0]->postprocessor.Get(); }), "<no exception>");

  // A step whose postprocessor is an "mrz_postprocessor" of the same model,
  // and a step that names the model file itself: the cache's cycle guard.
  qz::id::RegisterEngineComponents();
  ScratchModel cycle("mrz_model_cycle");
  cycle.bundle().Write("m/self.json", R"({"mclass": "Postprocessor", "type": "mrz_postprocessor",
                                          "settings": {"language_model": "model.json"}})");
  cycle.Type("s.json", "s", {"**"}, {"AA"}, R"({"A": "a"})", R"([{"field": "*", "postprocessor": "self.json"}])");
  EXPECT_NE(ErrorOf([&] { cycle.Load(R"({"s": "s.json"})", false); }).find("Configuration cycle"),
            std::string::npos);
  ScratchModel direct("mrz_model_direct");
  direct.Type("s.json", "s", {"**"}, {"AA"}, R"({"A": "a"})", R"([{"field": "*", "postprocessor": "model.json"}])");
  EXPECT_NE(ErrorOf([&] { direct.Load(R"({"s": "s.json"})", false); }).find("Configuration cycle"),
            std::string::npos);
}

}  // namespace
