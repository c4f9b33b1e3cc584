// "renaming": fields moved to new names, in order, without losing a field
// that no other name holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::vector<std::string> Renamed(const std::string& table, OcrFieldCollection fields, bool remove = true) {
  const std::string settings =
      "{\"renaming\": " + table + (remove ? std::string("}") : std::string(", \"remove_old_keys\": false}"));
  Make("renaming", settings)->Postprocess(fields, {});
  return Contents(fields);
}

using Names = std::vector<std::string>;

TEST(Renaming, MovesFieldsWhole) {
  OcrField a(OcrString("A"), ConfidenceInfo({ConfidenceEntry("c", "t", 0.5f, 0.25f)}), {{"k", "v"}}, false, true);
  OcrFieldCollection fields{{"a", a}, {"z", Field("Z")}};
  Make("renaming", R"({"renaming": {"a": "b", "missing": "m"}})")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Names{"b=A", "z=Z"}));
  const OcrField& b = fields.at("b");
  EXPECT_EQ(Trail(b), Names{"c/t/0.5/0.25"});
  EXPECT_EQ(b.attributes.at("k"), "v");
  EXPECT_FALSE(b.is_accepted);
  EXPECT_TRUE(b.is_terminal);
}

TEST(Renaming, Table) {
  const OcrFieldCollection ab{{"A", Field("a")}, {"B", Field("b")}};
  const struct {
    const char* table;
    bool remove;
    Names expected;
  } cases[] = {
      {"{}", true, {"A=a", "B=b"}},
      {R"({"A": "B"})", true, {"B=a"}},
      {R"({"A": "B"})", false, {"A=a", "B=a"}},
      // C receives B after B received A.
      {R"({"A": "B", "B": "C"})", true, {"C=a"}},
      {R"({"A": "B", "B": "C"})", false, {"A=a", "B=a", "C=a"}},
      // A field renamed onto itself stays.
      {R"({"A": "A"})", true, {"A=a", "B=b"}},
      // A swap exchanges the fields.
      {R"({"A": "B", "B": "A"})", true, {"A=b", "B=a"}},
      {R"({"A": "B", "B": "A"})", false, {"A=b", "B=a"}},
      // A cycle through a missing name is a chain: nothing comes back to A.
      {R"({"A": "X", "X": "A"})", true, {"B=b", "X=a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Renamed(c.table, ab, c.remove), c.expected) << c.table << " " << c.remove;
  const OcrFieldCollection abc{{"A", Field("a")}, {"B", Field("b")}, {"C", Field("c")}};
  EXPECT_EQ(Renamed(R"({"A": "B", "B": "C", "C": "A"})", abc), (Names{"A=c", "B=a", "C=b"}));
  OcrFieldCollection empty;
  EXPECT_EQ(Renamed(R"({"A": "B"})", empty), Names{});
}

TEST(Renaming, ConfigurationErrors) {
  const struct {
    const char* settings;
    const char* error;
  } cases[] = {
      {"{}", "[config][settings][renaming]: non-object nodes has no key-childs"},
      {R"({"renaming": ["a"]})", "[config][settings][renaming]: non-object nodes has no key-childs"},
      {R"({"renaming": {"a": 1}})", "[config][settings][renaming][a]: node not a string"},
      {R"({"renaming": {}, "remove_old_keys": "no"})", "[config][settings][remove_old_keys]: node not a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Make("renaming", c.settings); }), c.error) << c.settings;
}

}  // namespace
