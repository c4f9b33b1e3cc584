// The verdicts of the document-number checkers as the recognizer reports
// them: every check field they write, on every path (each reason, "passed"
// and "failed"), passes the forensic-field validation against a check
// attribute file that registers the check field and the checkers' reasons.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/testing/number_checkers.h"
#include "recognizer/session/forensic_validation.h"

namespace tolvex_internal::testing {
namespace {

constexpr char kCheck[] = "check_1000000049001";

// The check attribute file: the check field and the reasons it may carry.
constexpr char kCheckAttributes[] = R"({"check_1000000049001": {"reason": [
    "DPI is too low", "not all comparison fields are presented", "comparison fields are not accepted",
    "unexpected number length", "no current date", "no input fields",
    "field lengths are not as expected", "no __document_type__ in options"]}})";

qz::id::ForensicCheckTable Registry() {
  const qz::yajl::Document document(kCheckAttributes, "check_attributes");
  const qz::yajl::Node root(document);
  qz::id::ForensicCheckTable table;
  std::vector<std::string> fields, attributes;
  root.GetKeys(fields);
  for (const std::string& field : fields) {
    root.Child(field).GetKeys(attributes);
    for (const std::string& attribute : attributes) root.Child(field).Child(attribute).ToVector(table[field][attribute]);
  }
  return table;
}

qz::ocr::OcrField Field(const std::string& text, bool accepted = true) {
  return qz::ocr::OcrField(qz::ocr::OcrString(text), qz::ocr::ConfidenceInfo(), accepted, false);
}

TEST(NumberCheckVerdicts, PassTheForensicFieldValidation) {
  const qz::id::ForensicCheckTable registry = Registry();
  std::map<std::string, int> seen;  // verdict/reason -> count
  qz::id::RegisterEngineComponents();
  for (const std::string& key : NumberCheckerKeys()) {
    const auto checker = MakeNumberChecker(key, kCheck);
    const std::vector<std::string> numbers = {"", "1", "1234567890", "12345678Z", "20-12345678-6", "B072RRE2I55",
                                              "110105200001011238", "RSSMRA80A01H501U", "00-012345", "1234567897"};
    // The resolution check failed, an input missing, an input not
    // accepted, then numbers of every kind with and without the option.
    std::vector<qz::ocr::OcrFieldCollection> collections;
    collections.push_back({{"check_1000000010001", Field("failed")}});
    collections.push_back({{"check_1000000010001", Field("passed")}});
    for (const bool accepted : {false, true}) {
      for (const std::string& number : numbers) {
        collections.push_back({{"check_1000000010001", Field("passed")},
                               {"number", Field(number, accepted)},
                               {"birth", Field("01.01.2000", accepted)},
                               {"issue", Field("01.06.2016", accepted)},
                               {"gender", Field("M")},
                               {"names", Field("MARIO")},
                               {"surname", Field("ROSSI")},
                               {"authority", Field("DVLA")},
                               {"big", Field("XX123456789YYY")},
                               {"signature", Field("failed")}});
      }
    }
    for (auto& fields : collections) {
      for (const bool with_date : {false, true}) {
        auto run = fields;
        checker->Postprocess(run, with_date ? std::map<std::string, std::string>{{"currentDate", "01.01.2020"}}
                                            : std::map<std::string, std::string>{});
        const qz::ocr::OcrField& check = run.at(kCheck);
        const std::string verdict = qz::ocr::OcrString::GetBestString(check.value);
        const std::map<std::string, ForensicCheckField> reported = {
            {kCheck, ForensicCheckField(kCheck, verdict, check.is_accepted, check.is_terminal, check.attributes,
                                        check.confidence.GetCumulativeConfidence())}};
        EXPECT_NO_THROW(ValidateForensicFields(reported, {}, registry)) << key << " " << verdict;
        const auto reason = check.attributes.find("reason");
        ++seen[verdict + (reason == check.attributes.end() ? "" : "/" + reason->second)];
      }
    }
  }
  // Every verdict and reason occurred.
  for (const char* outcome :
       {"passed", "failed", "undefined/DPI is too low", "undefined/not all comparison fields are presented",
        "undefined/comparison fields are not accepted", "undefined/unexpected number length",
        "undefined/no current date", "failed/unexpected number length", "undefined/no input fields"}) {
    EXPECT_GT(seen[outcome], 0) << outcome;
  }
}

}  // namespace
}  // namespace tolvex_internal::testing
