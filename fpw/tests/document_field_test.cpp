// The configured document field: resolution and scale, alphabets, workflows
// by path or inline, paddings and the lead spectrum type.

#include <gtest/gtest.h>

#include "fpw/document_field.h"
#include "fpw/tests/test_support.h"

namespace qz::fpw {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Json;

const std::string kDummy = R"("workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"})";

std::unique_ptr<DocumentField> Configure(const std::string& members, const Bundle& bundle = Bundle(),
                                         const std::string& folder = "templates") {
  const Json config("{" + members + "}");
  auto field = std::make_unique<DocumentField>();
  field->Configure(config.root, bundle.Path(folder), {"doc", "tpl", "name"});
  return field;
}

TEST(DocumentField, DefaultsAndIdentity) {
  const DocumentField blank;
  EXPECT_EQ(blank.GetPpmm(), 10.0f);
  EXPECT_EQ(blank.GetScale(), 1.0f);
  EXPECT_EQ(blank.GetLeadSpectrumType(), "vis");
  EXPECT_EQ(blank.GetWorkflow(), nullptr);

  auto field = Configure(kDummy);
  EXPECT_EQ(field->GetPpmm(), 10.0f);
  EXPECT_EQ(field->GetScale(), 1.0f);
  EXPECT_EQ(field->GetLeadSpectrumType(), "vis");
  EXPECT_TRUE(field->GetCustomAlphabet().empty());
  EXPECT_EQ(field->GetFieldPaddings(), FieldPaddings(0.0f, 0.0f));
  EXPECT_EQ(field->GetFieldInfo().document_name, "doc");
  EXPECT_EQ(field->GetFieldInfo().template_name, "tpl");
  EXPECT_EQ(field->GetName(), "name");
  field->SetName("other");
  EXPECT_EQ(field->GetName(), "other");

  const auto set = Configure(kDummy + R"(, "ppmm": 12, "scale": 1.5, "lead_spectrum_type": "ir")");
  EXPECT_EQ(set->GetPpmm(), 12.0f);
  EXPECT_EQ(set->GetScale(), 1.5f);
  EXPECT_EQ(set->GetLeadSpectrumType(), "ir");
}

TEST(DocumentField, ResolutionAndScaleMustBePositiveFiniteNumbers) {
  struct Case {
    const char* members;
    const char* error;
  };
  const Case cases[] = {
      {R"("ppmm": 0)", "DocumentField::Configure: \"ppmm\" of field name must be a positive finite number"},
      {R"("ppmm": -3.5)", "DocumentField::Configure: \"ppmm\" of field name must be a positive finite number"},
      {R"("scale": 1e39)", "DocumentField::Configure: \"scale\" of field name must be a positive finite number"},
      {R"("ppmm": "10")", "[config][ppmm]: node not a double"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Configure(kDummy + ", " + c.members); }), c.error) << c.members;
}

TEST(DocumentField, Alphabets) {
  EXPECT_EQ(Configure(kDummy + R"(, "custom_alphabet": "BAAB")")->GetCustomAlphabet(),
            std::vector<std::uint16_t>({0x41, 0x42}));
  // From a file relative to the field's folder; a character above U+FFFF
  // gives its two surrogates.
  EXPECT_EQ(Configure(kDummy + R"(, "custom_alphabet_file": "../alphabets/latin.json")")->GetCustomAlphabet(),
            std::vector<std::uint16_t>({0x58, 0x59, 0x5A, 0xE9, 0xD83D, 0xDE00}));
  // The inline alphabet wins and the file is never opened.
  EXPECT_EQ(Configure(kDummy + R"(, "custom_alphabet": "C", "custom_alphabet_file": "missing.json")")
                ->GetCustomAlphabet(),
            std::vector<std::uint16_t>({0x43}));
  EXPECT_NE(ErrorOf([] { Configure(kDummy + R"(, "custom_alphabet_file": "missing.json")"); }), "<no exception>");

  DocumentField field;
  field.SetCustomAlphabet({0x42, 0x41, 0x42});
  EXPECT_EQ(field.GetCustomAlphabet(), std::vector<std::uint16_t>({0x42, 0x41, 0x42}));
}

TEST(DocumentField, WorkflowsByPathAreSharedAndInlineOnesPrivate) {
  const Bundle bundle;
  const auto first = Configure(R"("workflow": "padded.json")", bundle, "workflows");
  const auto second = Configure(R"("workflow": ":/workflows/padded.json")", bundle);
  EXPECT_EQ(first->GetWorkflow(), second->GetWorkflow());
  EXPECT_EQ(first->GetFieldPaddings(), FieldPaddings(0.25f, 0.5f));
  EXPECT_NE(Configure(kDummy, bundle)->GetWorkflow(), Configure(kDummy, bundle)->GetWorkflow());
  const auto inline_padded = Configure(
      R"("workflow": {"mclass": "FieldProcessingWorkflow", "type": "test_padded", "settings": {"paddings": [0.1, 0.1]}})",
      bundle);
  EXPECT_EQ(inline_padded->GetFieldPaddings(), FieldPaddings(0.1f, 0.1f));
}

TEST(DocumentField, WorkflowErrors) {
  EXPECT_EQ(ErrorOf([] { Configure(R"("ppmm": 8)"); }),
            "[config][workflow]: calling MaybeChild(type) from non-existing node");
  const Json config(R"({"workflow": "../workflows/padded.json"})");
  DocumentField field;
  EXPECT_NE(ErrorOf([&] { field.Configure(config.root, qz::arch::FilePath(), {}); })
                .find("FilePath::GetComponent<T>: ComponentStorage is expired or has never been created"),
            std::string::npos);
}

}  // namespace
}  // namespace qz::fpw

namespace qz::fpw {
namespace {

TEST(DocumentField, FieldsOfATemplateFile) {
  const Bundle bundle;
  const qz::arch::FilePath file = bundle.Path("templates/template.json");
  const qz::yajl::Document document = qz::yajl::LoadDocument(file);
  const qz::yajl::Node fields = qz::yajl::Node(document).Child("fields");
  DocumentField number, name;
  number.Configure(fields.Child("number"), file.GetDirectory(), {"doc", "tpl", "number"});
  name.Configure(fields.Child("name"), file.GetDirectory(), {"doc", "tpl", "name"});
  EXPECT_EQ(number.GetPpmm(), 12.0f);
  EXPECT_EQ(number.GetFieldPaddings(), FieldPaddings(0.25f, 0.5f));
  EXPECT_EQ(number.GetCustomAlphabet().size(), 6u);
  EXPECT_EQ(name.GetWorkflow()->GetName(), "dummy");
  EXPECT_EQ(name.GetLeadSpectrumType(), "ir");
}

}  // namespace
}  // namespace qz::fpw
