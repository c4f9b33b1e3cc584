// The slot engine: the level schedule, group runs (skipping, write-back,
// terminal flags, cache entries, zone merging, failure atomicity) and the
// formatter slot run, with the real "dummy", "clone" and "renaming"
// postprocessors and the test counters.

#include <gtest/gtest.h>

#include "common/json_document.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/postprocessing/postprocessor_slots.h"
#include "recognizer/postprocessing/tests/test_support.h"

namespace tolvex_internal {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::MakeRecord;
using testing::Text;
using Options = std::map<std::string, std::string>;
using Images = std::map<std::string, qz::ocr::ImageField>;

// A slot node with an inline component of that type and settings.
std::string Slot(const std::string& type, const std::string& inputs, const std::string& outputs,
                 const std::string& settings = "{}", const std::string& extra = "") {
  return R"({"postprocessor": {"mclass": "Postprocessor", "type": ")" + type + R"(", "settings": )" + settings +
         R"(}, "input_fields": )" + inputs + (outputs.empty() ? "" : R"(, "output_fields": )" + outputs) + extra +
         "}";
}

std::string ImageSlot(const std::string& output, const std::string& inputs) {
  return R"({"postprocessor": {"mclass": "ImagePostprocessor", "type": "pp_test_image_counter", "settings": {"output": ")" +
         output + R"("}}, "input_fields": )" + inputs + R"(, "output_fields": [")" + output + R"("]})";
}

template <typename T = qz::ocr::Postprocessor>
PostprocessorSlotList<T> List(const std::vector<std::string>& slots) {
  static const Bundle bundle = Bundle::Folder();
  std::string text = "[";
  for (std::size_t i = 0; i < slots.size(); ++i) text += (i == 0 ? "" : ",") + slots[i];
  text += "]";
  const qz::yajl::Document document(text, "");
  PostprocessorSlotList<T> list;
  ReadPostprocessorSlots(list, bundle.Path(""), qz::yajl::Node(document), "");
  return list;
}

SlotLevels Levels(const PostprocessorSlotList<qz::ocr::Postprocessor>& list) {
  SlotLevels levels;
  BuildSlotLevels(list.slots, levels);
  return levels;
}

TEST(SlotLevelsTest, FollowReadersWritersAndBarriers) {
  struct Case {
    const char* what;
    std::vector<std::string> slots;
    SlotLevels levels;
  };
  const std::vector<Case> cases = {
      {"a writer before its reader; an independent slot shares the first level",
       {Slot("dummy", R"(["X"])", R"(["Y"])"), Slot("dummy", R"(["Y"])", ""), Slot("dummy", R"(["Z"])", "")},
       {{0, 2}, {1}}},
      {"two readers of one field never share a level",
       {Slot("dummy", R"(["X"])", R"([])"), Slot("dummy", R"(["X"])", R"([])")},
       {{0}, {1}}},
      {"__all__ runs after every earlier slot and before every later one with inputs",
       {Slot("dummy", R"(["A"])", R"(["B"])"), Slot("dummy", R"(["C"])", R"([])"), Slot("dummy", R"(["__all__"])", ""),
        Slot("dummy", R"(["D"])", ""), Slot("dummy", R"([])", R"(["E"])")},
       {{0, 1, 4}, {2}, {3}}},
      {"__all__ beside another input is an ordinary input",
       {Slot("dummy", R"(["A"])", R"([])"), Slot("dummy", R"(["__all__", "B"])", "")},
       {{0, 1}}},
      {"a later writer does not push an earlier reader",
       {Slot("dummy", R"(["X"])", R"([])"), Slot("dummy", R"([])", R"(["X"])")},
       {{0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Levels(List(c.slots)), c.levels) << c.what;
}

struct GroupState {
  StringFieldMap fields;
  Images images;
  StringFieldMap cache;
  Options options;
  std::set<std::string> required;

  template <typename T>
  void Apply(const PostprocessorSlotList<T>& list) {
    RunPostprocessorSlots(options, list, options, nullptr, fields, images, required, cache);
  }
  std::string TextOf(const std::string& name) const { return Text(fields.at(name).field); }
};

TEST(GroupRun, RunsInDependencyOrderAndWritesOutputsBack) {
  GroupState run;
  run.fields = {{"name", MakeRecord("name", "ANNA", 0.8f)}};
  const auto list = List({Slot("renaming", R"(["copy"])", R"(["copy", "renamed"])",
                               R"({"renaming": {"copy": "renamed"}})"),
                          Slot("clone", R"(["name"])", R"(["copy"])", R"({"cloning_map": {"name": "copy"}})")});
  run.Apply(list);
  // A reader is never ordered after a later-configured writer: the renaming
  // ran first, without its input, and the copy stays.
  ASSERT_EQ(run.fields.count("copy"), 1u);
  EXPECT_EQ(run.fields.count("renamed"), 0u);
  GroupState chained;
  chained.fields = {{"name", MakeRecord("name", "ANNA", 0.8f)}};
  chained.Apply(List({Slot("clone", R"(["name"])", R"(["copy"])", R"({"cloning_map": {"name": "copy"}})"),
                      Slot("renaming", R"(["copy"])", R"(["copy", "renamed"])",
                           R"({"renaming": {"copy": "renamed"}})")}));
  EXPECT_EQ(chained.fields.count("copy"), 0u) << "an input the component removed leaves the fields";
  EXPECT_EQ(chained.TextOf("renamed"), "ANNA");
  EXPECT_EQ(chained.TextOf("name"), "ANNA");
  const StringField& renamed = chained.fields.at("renamed");
  EXPECT_EQ(renamed.name, "renamed");
  EXPECT_FLOAT_EQ(renamed.confidence, 0.8f);
  EXPECT_EQ(renamed.field.confidence.entries.back().type_name, "clone");
}

TEST(GroupRun, SkipsSlotsWithMissingInputsOrUnwantedOutputs) {
  const auto insert = [](const std::string& output) {
    return R"({"insert_fields": {")" + output + R"(": "x"}})";
  };
  const auto list =
      List({Slot("dummy", R"(["absent"])", R"(["a"])", insert("a")),
            Slot("dummy", R"(["absent"])", R"(["b"])", insert("b"), R"(, "allow_incomplete_inputs": true)"),
            Slot("dummy", R"(["name"])", R"(["c"])", insert("c")),
            R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy", "settings": {"insert_fields": {"t": "x"}}},
                "input_table_fields": [{"table_name": "name"}], "output_fields": ["t"]})",
            Slot("dummy", R"([])", R"(["d"])", insert("d"))});
  GroupState run;
  run.fields = {{"name", MakeRecord("name", "N")}};
  run.Apply(list);
  EXPECT_EQ(run.fields.count("a"), 0u);
  EXPECT_EQ(run.fields.count("b"), 1u) << "incomplete inputs allowed";
  EXPECT_EQ(run.fields.count("c"), 1u);
  EXPECT_EQ(run.fields.count("t"), 0u) << "table inputs count as missing";
  EXPECT_EQ(run.fields.count("d"), 1u) << "no inputs, no required set";

  GroupState wanted;
  wanted.fields = {{"name", MakeRecord("name", "N")}};
  wanted.required = {"d", "name"};
  wanted.Apply(list);
  EXPECT_EQ(wanted.fields.count("c"), 0u) << "no output of the slot is required";
  EXPECT_EQ(wanted.fields.count("d"), 1u);
}

TEST(GroupRun, OutputsAreTerminalOnlyWhenEveryInputIs) {
  const auto list = List({Slot("clone", R"(["a", "b"])", R"(["both"])", R"({"cloning_map": {"a": "both"}})"),
                          Slot("clone", R"(["a"])", R"(["only_a"])", R"({"cloning_map": {"a": "only_a"}})"),
                          Slot("dummy", R"([])", R"(["free"])", R"({"insert_fields": {"free": "x"}})")});
  GroupState run;
  run.fields = {{"a", MakeRecord("a", "A", 1.0f, true)}, {"b", MakeRecord("b", "B", 1.0f, false)}};
  run.Apply(list);
  EXPECT_FALSE(run.fields.at("both").is_terminal);
  EXPECT_TRUE(run.fields.at("only_a").is_terminal);
  EXPECT_TRUE(run.fields.at("free").is_terminal);
  EXPECT_TRUE(run.fields.at("a").is_terminal);
  EXPECT_FALSE(run.fields.at("b").is_terminal);
}

TEST(GroupRun, AnEmptyListRebuildsTheRecords) {
  GroupState run;
  run.fields = {{"a", MakeRecord("a", "A", 0.5f, true)}, {"b", MakeRecord("b", "B", 0.5f, true)}};
  run.fields.at("a").is_accepted = false;
  run.fields.at("a").confidence = 0.9;
  run.fields.at("b").field.confidence.entries.clear();
  run.cache = {{"b", MakeRecord("b", "cached", 1.0f, false)}};
  run.Apply(List({}));
  EXPECT_TRUE(run.fields.at("a").is_accepted) << "the field's own flag";
  EXPECT_DOUBLE_EQ(run.fields.at("a").confidence, 0.5);
  EXPECT_TRUE(run.fields.at("a").is_terminal);
  EXPECT_FALSE(run.fields.at("b").is_terminal) << "the cache record's flag wins";
  EXPECT_DOUBLE_EQ(run.fields.at("b").confidence, 0.0) << "an empty trail is no confidence";
}

TEST(GroupRun, AFailingSlotLeavesTheCallersMapsAsTheyWere) {
  const auto list = List({Slot("dummy", R"(["a"])", R"(["made"])", R"({"insert_fields": {"made": "x"}})"),
                          Slot("pp_test_counter", R"(["a"])", R"(["n"])", R"({"output": "n"})"),
                          Slot("pp_test_throw", R"(["made"])", R"(["z"])")});
  GroupState run;
  run.fields = {{"a", MakeRecord("a", "A", 0.5f)}};
  run.cache = {{"old_cached", MakeRecord("old_cached", "7")}};
  EXPECT_EQ(ErrorOf([&] { run.Apply(list); }), "pp_test_throw failed");
  ASSERT_EQ(run.fields.size(), 1u);
  EXPECT_EQ(run.fields.at("a").field.confidence.entries.size(), 1u);
  EXPECT_EQ(run.cache.size(), 1u);
}

TEST(GroupRun, CacheEntriesLiveAsLongAsTheCallersMap) {
  const auto list = List({Slot("pp_test_counter", R"(["a"])", R"(["n"])", R"({"output": "n"})"),
                          Slot("pp_test_counter", R"(["n"])", R"(["n"])", R"({"output": "n"})")});
  GroupState run;
  run.fields = {{"a", MakeRecord("a", "A")}};
  run.Apply(list);
  // The second slot saw the first one's entry.
  EXPECT_EQ(run.TextOf("n"), "2");
  EXPECT_EQ(run.fields.count("n_cached"), 0u);
  EXPECT_EQ(Text(run.cache.at("n_cached").field), "2");
  run.Apply(list);
  EXPECT_EQ(run.TextOf("n"), "4");
  run.cache.clear();
  run.Apply(list);
  EXPECT_EQ(run.TextOf("n"), "2");

  // A skipped slot leaves its entry alone.
  GroupState skipped;
  skipped.cache = {{"n_cached", MakeRecord("n_cached", "5")}};
  skipped.Apply(list);
  EXPECT_EQ(Text(skipped.cache.at("n_cached").field), "5");
}

TEST(GroupRun, ImageSlotsSeeAndKeepTheImageFields) {
  const auto list = List<qz::ocr::ImagePostprocessor>({ImageSlot("seen", R"(["photo"])")});
  GroupState run;
  run.images["photo"].name = "photo";
  run.Apply(list);
  EXPECT_EQ(run.TextOf("seen"), "1");
  EXPECT_EQ(run.fields.at("seen").field.attributes.at("images"), "1");
  EXPECT_EQ(run.fields.count("photo"), 0u) << "an input only among the images is not copied in";
  EXPECT_EQ(run.images.count("photo"), 1u);
}

TEST(GroupRun, MergesCheckedZonesOfInputsIntoOutputs) {
  const auto list_making = [](const std::string& text) {
    return List({Slot("dummy", R"(["a", "b"])", R"(["out"])", R"({"insert_fields": {"out": ")" + text + R"("}})"),
                 Slot("clone", R"(["a", "k"])", R"(["kept"])", R"({"cloning_map": {"k": "kept"}})")});
  };
  const auto list = list_making("x");
  const auto with_zones = [](const std::string& name, const std::string& zones) {
    StringField record = MakeRecord(name, name);
    if (!zones.empty()) record.field.attributes["checked_zones"] = zones;
    return record;
  };
  GroupState run;
  run.options = {{"enableForensicZones", "true"}};
  run.fields = {{"a", with_zones("a", R"({"f":{"rects":[[1,2,3,4]]}})")},
                {"b", with_zones("b", R"({"f":{"rects":[[1,2,3,4],[0,0,1,1]]},"e":{"rects":[]}})")},
                {"k", with_zones("k", R"({"own":{"rects":[[9,9,9,9]]}})")}};
  const GroupState start = run;
  run.Apply(list);
  EXPECT_EQ(run.fields.at("out").field.attributes.at("checked_zones"), R"({"f":{"rects":[[1,2,3,4],[0,0,1,1]]}})");
  EXPECT_EQ(run.fields.at("kept").field.attributes.at("checked_zones"), R"({"own":{"rects":[[9,9,9,9]]}})");

  GroupState off = start;
  off.options.clear();
  off.Apply(list);
  EXPECT_EQ(off.fields.at("out").field.attributes.count("checked_zones"), 0u);

  GroupState undefined = start;
  undefined.Apply(list_making("undefined"));
  EXPECT_EQ(undefined.fields.at("out").field.attributes.count("checked_zones"), 0u);

  // A short rectangle is refused as it is read, never compared past its end.
  GroupState short_rect = start;
  short_rect.fields["a"] = with_zones("a", R"({"f":{"rects":[[1,2]]}})");
  EXPECT_EQ(ErrorOf([&] { short_rect.Apply(list); }), "Invalid rect size");
  EXPECT_EQ(short_rect.fields.count("out"), 0u);
}

TEST(MergeCheckedZonesTest, MergesZoneByZone) {
  EXPECT_EQ(MergeCheckedZones({R"({"a":{"rects":[[1,2,3,4]]}})",
                               R"({"b":{"rects":[[5,6,7,8]]},"a":{"rects":[[1,2,3,4],[0,0,1,1]]}})"}),
            R"({"a":{"rects":[[1,2,3,4],[0,0,1,1]]},"b":{"rects":[[5,6,7,8]]}})");
  EXPECT_EQ(MergeCheckedZones({}), "");
  EXPECT_EQ(MergeCheckedZones({"", R"({"a":{"rects":[]}})"}), "");
  EXPECT_EQ(ErrorOf([] { MergeCheckedZones({R"({"a":{"rects":[[1,2,3,4],[1,2,3,4,5]]}})"}); }),
            "Invalid rect size");
}

TEST(FormatterSlot, NamedAndAllFieldsForms) {
  const auto list = List({Slot("renaming", R"(["a"])", R"(["a", "b"])", R"({"renaming": {"a": "b"}})"),
                          Slot("dummy", R"(["__all__"])", "", R"({"insert_fields": {"new": "x"}})"),
                          Slot("dummy", R"(["missing"])", R"(["m"])", R"({"insert_fields": {"m": "x"}})")});
  qz::ocr::OcrFieldCollection fields{{"a", testing::MakeField("A")}, {"c", testing::MakeField("C")}};
  std::set<std::string> allowed;
  RunFormatterSlot(list, fields, 0, {}, allowed, nullptr);
  EXPECT_EQ(fields.count("a"), 0u) << "an output that was an input and was removed is erased";
  EXPECT_EQ(Text(fields.at("b")), "A");
  EXPECT_EQ(allowed, std::set<std::string>({"b"}));
  RunFormatterSlot(list, fields, 2, {}, allowed, nullptr);
  EXPECT_EQ(fields.count("m"), 0u);
  EXPECT_EQ(allowed, std::set<std::string>({"b"}));
  RunFormatterSlot(list, fields, 1, {}, allowed, nullptr);
  EXPECT_EQ(allowed, std::set<std::string>({"b", "c", "new"}));
  EXPECT_EQ(fields.at("c").confidence.entries.back().type_name, "dummy");
}

}  // namespace
}  // namespace tolvex_internal
