#include "core/scanengine/rest/tests/test_recognizer.h"

#include <memory>
#include <set>

#include <json/reader.h>

#include "arch/component_registry.h"
#include "common/base64.h"
#include "id/recognizer_engine.h"

namespace rest_testing {
namespace {

using namespace tolvex_internal;

const std::set<std::string>& Fields() {
  static const std::set<std::string> fields = {"full_mrz", "name", "photo", "rfid_mrz", "rfid_photo"};
  return fields;
}

class Collection : public DocumentFieldQueries {
 public:
  const std::set<std::string>& GetSupportedOutputFields(const std::string&) const override { return Fields(); }
  const std::set<std::string>& GetSupportedForensicFields(const std::string&) const override { return none_; }

 private:
  std::set<std::string> none_;
};

StringField Text(const std::string& name, const std::string& value, double confidence) {
  StringField field;
  field.is_accepted = true;
  field.confidence = confidence;
  field.name = name;
  field.field.value = qz::ocr::OcrString(value);
  return field;
}

MinQuad2d Rectangle(double width, double height) { return MinQuad2d{{0, 0}, {width, 0}, {width, height}, {0, height}}; }

class Session : public TolvexRecognizerSession {
 public:
  RecognitionResult ProcessSnapshot(const PixImg& image, const MinRect&,
                                    const std::map<std::string, const PixImg*>& layers) override {
    RecognitionResult result;
    {
      std::lock_guard<std::mutex> lock(ScriptMutex());
      result.document_type = Script().document_type;
      result.text_fields["full_mrz"] = Text("full_mrz", Script().full_mrz, 0.75);
    }
    MatchResult page;
    page.name = "page";
    page.score = 0.5 + 0.125 * static_cast<double>(++frames_);
    page.accepted = true;
    page.quadrangle = Rectangle(image.width, image.height);
    page.size = MinSize{image.width / 2, image.height / 2};
    std::string names;
    for (const auto& [name, pixels] : layers) names += (names.empty() ? "" : ",") + name;
    page.attributes["layers"] = names;
    result.match_results.push_back(page);

    StringField name = Text("name", "ANNA MARIA", 0.5);
    name.field.attributes["CorrespondingRawFieldNames"] = "name_raw";
    result.text_fields["name"] = name;
    qz::ocr::ImageField photo;
    photo.is_accepted = true;
    photo.confidence = 0.25;
    photo.name = "photo";
    photo.image = qz::utils::SimpleImage(image);
    result.image_fields["photo"] = photo;
    SegmentationResult segmentation;
    segmentation.has_fields = true;
    segmentation.image_quadrangles["photo"] = Rectangle(10, 20);
    segmentation.template_quadrangles["photo"] = Rectangle(10, 20);
    result.segmentation_results.push_back(segmentation);
    ForensicCheckField check;
    check.is_accepted = true;
    check.confidence = 1.0;
    check.name = "check_1000000006001";
    check.value = "passed";
    result.forensic_check_fields[check.name] = check;
    result.seen_templates.insert("page");
    return result;
  }

  RecognitionResult ProcessData(const char* base64_text) override {
    const std::vector<std::uint8_t> bytes = qz::common::DecodeBase64(base64_text);
    const std::string packet(bytes.begin(), bytes.end());
    {
      std::lock_guard<std::mutex> lock(ScriptMutex());
      Script().packets.push_back(packet);
    }
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(packet.data(), packet.data() + packet.size(), &root, &errors)) {
      throw std::runtime_error("chip packet is no JSON: " + errors);
    }
    RecognitionResult result;
    result.document_type = root["doc_type"].asString();
    MatchResult chip;
    chip.name = result.document_type + ":rfid";
    chip.score = 1.0;
    chip.accepted = true;
    chip.quadrangle = Rectangle(1, 1);
    chip.size = MinSize{1, 1};
    result.match_results.push_back(chip);
    const Json::Value& fields = root["physical_fields"];
    if (fields.isMember("rfid_mrz")) result.text_fields["rfid_mrz"] = Text("rfid_mrz", fields["rfid_mrz"]["value"].asString(), 1.0);
    return result;
  }

  ProcessingState GetProcessingState() override { return {}; }
  void Reset() override { frames_ = 0; }

 private:
  int frames_ = 0;
};

class Recognizer : public TolvexRecognizerEngine {
 public:
  Recognizer(const qz::yajl::Node&, const qz::arch::FilePath&) {
    defaults_.document_collection = std::make_shared<Collection>();
  }
  DocumentInfo GetDocumentInfo(const std::string& document_type) const override {
    DocumentInfo info;
    info.name = document_type;
    info.description = document_type;
    info.has_rfid = document_type == "mrz.mrp" ? 1 : 0;
    info.template_names = {"page"};
    return info;
  }
  std::set<std::string> GetSupportedOutputFields(const std::string&) const override { return Fields(); }
  std::set<std::string> GetSupportedForensicFields(const std::string&) const override { return {}; }
  const InternalSessionSettings& GetDefaultSessionSettings() const override { return defaults_; }
  std::unique_ptr<TolvexRecognizerSession> SpawnSession(const InternalSessionSettings&,
                                                        ResultReporterInterface*) const override {
    return std::make_unique<Session>();
  }

 private:
  InternalSessionSettings defaults_;
};

}  // namespace

RecognizerScript& Script() {
  static RecognizerScript script;
  return script;
}

std::mutex& ScriptMutex() {
  static std::mutex mutex;
  return mutex;
}

void RegisterTestRecognizer() { qz::arch::RegisterImpl<TolvexRecognizerEngine, Recognizer>(kTolvexEngineType); }

}  // namespace rest_testing
