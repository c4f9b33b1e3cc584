#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_document.h"
#include "recognizer/session/forensic_validation.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

using Attributes = std::map<std::string, std::string>;

// The check attribute file of the test bundle, read as the bundle's
// forensics configuration reads it.
qz::id::ForensicCheckTable LoadRegistry() {
  const Bundle bundle = Bundle::Folder();
  const qz::yajl::Document document = qz::yajl::LoadDocument(bundle.Path("forensics/check_attributes.json", false));
  const qz::yajl::Node root(document);
  qz::id::ForensicCheckTable table;
  std::vector<std::string> fields, attributes;
  root.GetKeys(fields);
  for (const std::string& field : fields) {
    auto& entry = table[field];
    root.Child(field).GetKeys(attributes);
    for (const std::string& attribute : attributes) root.Child(field).Child(attribute).ToVector(entry[attribute]);
  }
  return table;
}

std::map<std::string, ForensicCheckField> One(const std::string& name, const std::string& verdict,
                                              const Attributes& attributes) {
  return {{name, ForensicCheckField(name, verdict, true, false, attributes, 1.0)}};
}

constexpr char kPhoto[] = "check_1000000006001";
constexpr char kResolution[] = "check_1000000010001";

TEST(ValidateForensicFields, CasesPassOrFailWithTheirExactMessages) {
  const qz::id::ForensicCheckTable registry = LoadRegistry();
  const SessionOptions zones_on = {{"enableForensicZones", "true"}};
  const SessionOptions zones_off = {{"enableForensicZones", "false"}};
  const std::string file = "\":/data/forensics/check_attributes.json\"";
  const struct {
    const char* what;
    std::string name;
    std::string verdict;
    Attributes attributes;
    SessionOptions options;
    std::string message;  // empty: accepted
  } cases[] = {
      {"registered, no attributes", "check_1000000009001", "passed", {}, {}, ""},
      {"unregistered field", "check_1000000000000", "passed", {}, {},
       "Forensic field \"check_1000000000000\" is not registered in " + file},
      {"undefined with reason", kPhoto, "undefined", {{"reason", "glare"}}, {}, ""},
      {"undefined without reason", kPhoto, "undefined", {}, {},
       "Forensic field's (\"check_1000000006001\") is \"undefined\" but hasn't \"reason\" attribute"},
      {"the resolution check may be undefined without reason", kResolution, "undefined", {}, {}, ""},
      {"letter case: not undefined", kPhoto, "Undefined", {}, {}, ""},
      {"raw field names always pass", kPhoto, "passed", {{"CorrespondingRawFieldNames", "a,b"}}, {}, ""},
      {"zones with the option", kPhoto, "failed", {{"checked_zones", "{}"}, {"focus_zones", "x"}}, zones_on, ""},
      {"zones without the option", kPhoto, "failed", {{"checked_zones", "{}"}}, {},
       "Forensic field's (\"check_1000000006001\") attribute \"checked_zones\" is forbidden when enableForensicZones "
       "is false"},
      {"zones with the option false", kPhoto, "failed", {{"focus_zones", "{}"}}, zones_off,
       "Forensic field's (\"check_1000000006001\") attribute \"focus_zones\" is forbidden when enableForensicZones "
       "is false"},
      {"verbose beside its base", kPhoto, "failed", {{"reason", "glare"}, {"reason_verbose", "anything"}}, {}, ""},
      {"verbose without its base, though registered", kPhoto, "failed", {{"reason_verbose", "x"}}, {},
       "Forensic field's (\"check_1000000006001\") attribute \"reason_verbose\" doesn't have base attribute"},
      {"unregistered attribute", kPhoto, "failed", {{"colour", "red"}}, {},
       "Forensic field's (\"check_1000000006001\") attribute \"colour\" is not registered in " + file},
      {"reason must be registered too", kResolution, "failed", {{"reason", "glare"}}, {},
       "Forensic field (\"check_1000000010001\") attribute's (\"reason\") value \"glare\" is not registered in " + file},
      {"value in letter case", kPhoto, "failed", {{"reason", "Glare"}}, {},
       "Forensic field (\"check_1000000006001\") attribute's (\"reason\") value \"Glare\" is not registered in " + file},
      {"dynamic values", kPhoto, "failed", {{"detail", "whatever"}}, {}, ""},
      {"an empty list allows nothing", kPhoto, "failed", {{"closed", ""}}, {},
       "Forensic field (\"check_1000000006001\") attribute's (\"closed\") value \"\" is not registered in " + file},
  };
  for (const auto& c : cases) {
    const auto fields = One(c.name, c.verdict, c.attributes);
    const std::string message = ErrorOf([&] { ValidateForensicFields(fields, c.options, registry); });
    EXPECT_EQ(message, c.message.empty() ? "<no exception>" : c.message) << c.what;
  }
}

TEST(ValidateForensicFields, EmptyResultsPassAndAnEmptyRegistryRefusesTheFirstField) {
  EXPECT_NO_THROW(ValidateForensicFields({}, {}, {}));
  std::map<std::string, ForensicCheckField> fields = One("check_2", "passed", {});
  fields.merge(One("check_1", "passed", {}));
  EXPECT_EQ(ErrorOf([&] { ValidateForensicFields(fields, {}, {}); }),
            "Forensic field \"check_1\" is not registered in \":/data/forensics/check_attributes.json\"");
}

}  // namespace
}  // namespace tolvex_internal::testing
