#include "core/scanengine/rest/answer_sections.h"

#include <cstring>
#include <map>
#include <sstream>

#include "common/base64.h"
#include "common/image.h"
#include "common/projective_transform.h"

namespace api {
namespace {

using qz::yajl::Emitter;

void WritePoint(Emitter& emitter, const qz::common::Point& point) {
  Emitter::ScopedArray pair(emitter);
  emitter.Double(point.x);
  emitter.Double(point.y);
}

void WriteQuad(Emitter& emitter, const std::string& key, const qz::common::Quadrangle& quad) {
  emitter.Key(key);
  Emitter::ScopedArray points(emitter);
  for (int i = 0; i < 4; ++i) WritePoint(emitter, quad[i]);
}

void WriteAttributes(Emitter& emitter, qz::common::StringsMapIterator it, const qz::common::StringsMapIterator& end,
                     std::int64_t count) {
  if (count <= 0) return;
  emitter.Key("attributes");
  Emitter::ScopedObject attributes(emitter);
  for (; it != end; ++it) emitter.Field(it.GetKey(), it.GetValue());
}

void WriteBaseInfo(Emitter& emitter, const qz::id::IdBaseFieldInfo& info) {
  emitter.Field("is_rejected", !info.GetIsAccepted());
  emitter.Field("confidence", info.GetConfidence());
}

qz::geo::ProjectiveTransformD TemplateTransform(const qz::id::IdTemplateDetectionResult& detection) {
  qz::geo::ProjectiveTransformD transform;
  const qz::common::Quadrangle& q = detection.GetQuadrangle();
  const qz::quad2<double> quad{{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
  if (!qz::geo::IsNondegenerateQuad(quad)) return transform;
  const qz::size2<double> size{static_cast<double>(detection.GetTemplateSize().width),
                               static_cast<double>(detection.GetTemplateSize().height)};
  transform = qz::geo::ProjectiveTransformD(quad, size, qz::pnt2<double>{0.0, 0.0});
  transform.Invert();
  return transform;
}

void WriteTransform(Emitter& emitter, const qz::geo::ProjectiveTransformD& transform) {
  emitter.Key("template_transform");
  Emitter::ScopedArray values(emitter);
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 3; ++column) emitter.Double(transform[row][column]);
  }
}

void WriteTemplates(Emitter& emitter, const FrameHistory& frames) {
  // The latest frame that saw a template gives its entry; within a frame the
  // first detection of a name.
  struct Kept {
    std::size_t frame;
    const qz::id::IdTemplateDetectionResult* detection;
  };
  std::map<std::string, Kept> kept;
  for (std::size_t f = frames.size(); f-- > 0;) {
    for (const qz::id::IdTemplateDetectionResult& detection : frames[f]) kept.try_emplace(detection.GetName(), Kept{f, &detection});
  }
  emitter.Key("templates");
  Emitter::ScopedObject templates(emitter);
  if (kept.empty()) {
    emitter.Key("none");
    Emitter::ScopedObject none(emitter);
    emitter.Field("frame_index", 0);
    WriteQuad(emitter, "template_quad",
              qz::common::Quadrangle({0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}));
    emitter.Key("template_size");
    {
      Emitter::ScopedArray size(emitter);
      emitter.Int(1);
      emitter.Int(1);
    }
    WriteTransform(emitter, qz::geo::ProjectiveTransformD());
    return;
  }
  for (const auto& [name, entry] : kept) {
    const qz::id::IdTemplateDetectionResult& detection = *entry.detection;
    emitter.Key(name);
    Emitter::ScopedObject object(emitter);
    emitter.Field("confidence", detection.GetConfidence());
    emitter.Field("is_rejected", !detection.GetIsAccepted());
    emitter.Field("frame_index", static_cast<int>(entry.frame));
    WriteQuad(emitter, "template_quad", detection.GetQuadrangle());
    emitter.Key("template_size");
    {
      Emitter::ScopedArray size(emitter);
      emitter.Int(detection.GetTemplateSize().width);
      emitter.Int(detection.GetTemplateSize().height);
    }
    WriteTransform(emitter, TemplateTransform(detection));
    WriteAttributes(emitter, detection.AttributesBegin(), detection.AttributesEnd(), detection.GetAttributesCount());
  }
}

void WriteSegmentation(Emitter& emitter, const qz::id::IdResult& result) {
  emitter.Key("templates_segmentation");
  Emitter::ScopedObject segmentation(emitter);
  const std::int64_t count = result.GetTemplateSegmentationResultsCount();
  for (std::int64_t i = 0; i < count; ++i) {
    const qz::id::IdTemplateSegmentationResult& segment = result.GetTemplateSegmentationResult(static_cast<int>(i));
    emitter.Field("is_rejected", !segment.GetIsAccepted());
    emitter.Field("confidence", segment.GetConfidence());
    if (segment.GetRawFieldsCount() > 0) {
      emitter.Key("raw_fields");
      Emitter::ScopedObject raw_fields(emitter);
      for (auto it = segment.RawFieldQuadranglesBegin(); it != segment.RawFieldQuadranglesEnd(); ++it) {
        WriteQuad(emitter, it.GetKey(), it.GetValue());
      }
    }
  }
}

const char* CheckStatusText(qz::id::IdCheckStatus status) {
  switch (status) {
    case qz::id::IdCheckStatus_Undefined: return "undefined";
    case qz::id::IdCheckStatus_Passed: return "passed";
    case qz::id::IdCheckStatus_Failed: return "failed";
  }
  return "";
}

// The members every entry of "props" has: its value, its base information
// and its attributes.
template <typename Value>
void WriteProp(Emitter& emitter, const Value& value, const qz::id::IdBaseFieldInfo& info) {
  emitter.Field("value", value);
  WriteBaseInfo(emitter, info);
  WriteAttributes(emitter, info.AttributesBegin(), info.AttributesEnd(), info.GetAttributesCount());
}

void WriteProps(Emitter& emitter, const qz::id::IdResult& result) {
  emitter.Key("props");
  Emitter::ScopedObject props(emitter);
  for (auto it = result.TextFieldsBegin(); it != result.TextFieldsEnd(); it.Advance()) {
    const qz::id::IdTextField& field = result.GetTextField(it.GetKey());
    emitter.Key(it.GetKey());
    Emitter::ScopedObject object(emitter);
    WriteProp(emitter, field.GetValue().GetFirstString().GetCStr(), field.GetBaseFieldInfo());
    emitter.Key("corresponding_raw_fields");
    Emitter::ScopedArray raw(emitter);
    for (auto name = result.CorrespondingRawFieldNamesBegin(it.GetKey());
         name != result.CorrespondingRawFieldNamesEnd(it.GetKey()); ++name) {
      emitter.String(name.GetValue());
    }
  }
  for (auto it = result.ForensicCheckFieldsBegin(); it != result.ForensicCheckFieldsEnd(); it.Advance()) {
    const qz::id::IdCheckField& field = it.GetValue();
    emitter.Key(it.GetKey());
    Emitter::ScopedObject object(emitter);
    WriteProp(emitter, CheckStatusText(field.GetValue()), field.GetBaseFieldInfo());
  }
  for (auto it = result.ForensicTextFieldsBegin(); it != result.ForensicTextFieldsEnd(); it.Advance()) {
    const qz::id::IdTextField& field = it.GetValue();
    emitter.Key(it.GetKey());
    Emitter::ScopedObject object(emitter);
    WriteProp(emitter, field.GetValue().GetFirstString().GetCStr(), field.GetBaseFieldInfo());
  }
}

void WriteImageFields(Emitter& emitter, const qz::id::IdResult& result) {
  emitter.Key("image_fields");
  Emitter::ScopedObject images(emitter);
  const std::int64_t segments = result.GetTemplateSegmentationResultsCount();
  for (auto it = result.ImageFieldsBegin(); it != result.ImageFieldsEnd(); it.Advance()) {
    const qz::id::IdImageField& field = it.GetValue();
    const qz::id::IdBaseFieldInfo& info = field.GetBaseFieldInfo();
    const qz::common::Quadrangle* quad = nullptr;
    for (std::int64_t i = 0; i < segments && quad == nullptr; ++i) {
      const qz::id::IdTemplateSegmentationResult& segment = result.GetTemplateSegmentationResult(static_cast<int>(i));
      if (segment.HasRawFieldQuadrangle(it.GetKey())) quad = &segment.GetRawFieldQuadrangle(it.GetKey());
    }
    std::string text = qz::common::EncodeBase64Jpeg(field.GetValue());
    emitter.Key(it.GetKey());
    Emitter::ScopedObject object(emitter);
    emitter.Key("value");
    emitter.RawString(std::move(text));
    WriteBaseInfo(emitter, info);
    if (quad != nullptr) WriteQuad(emitter, "quad", *quad);
    WriteAttributes(emitter, info.AttributesBegin(), info.AttributesEnd(), info.GetAttributesCount());
  }
}

std::string Base64Of(const qz::common::ByteString& bytes) {
  return bytes.GetSize() == 0 ? std::string() : qz::common::EncodeBase64(bytes.GetData(), static_cast<std::size_t>(bytes.GetSize()));
}

}  // namespace

void WriteScanResults(Emitter& emitter, const qz::scan::ScanResult& scan, bool wanted) {
  if (!wanted) return;
  emitter.Key("scan_res");
  Emitter::ScopedObject images(emitter);
  for (auto it = scan.ImagesBegin(); it != scan.ImagesEnd(); ++it) {
    emitter.Key(it.GetKey());
    emitter.RawString(qz::common::EncodeBase64Jpeg(it.GetValue()));
  }
}

void WriteRecognitionResult(Emitter& emitter, const qz::id::IdResult& result, const FrameHistory& frames,
                            const qz::id::IdSessionSettings* settings) {
  emitter.Key("recog_res");
  Emitter::ScopedObject recognition(emitter);
  const std::string type = result.GetDocumentType();
  emitter.Field("type", type.empty() ? std::string("none") : type);
  if (settings != nullptr && !type.empty()) {
    emitter.Field("has_rfid", static_cast<int>(settings->GetDocumentInfo(type.c_str()).GetHasRfid()));
  }
  {
    emitter.Key("match");
    Emitter::ScopedObject match(emitter);
    emitter.Field("match_results_received", static_cast<int>(frames.size()));
    WriteTemplates(emitter, frames);
  }
  WriteSegmentation(emitter, result);
  WriteProps(emitter, result);
  WriteImageFields(emitter, result);
}

std::string EntryText(const qz::common::ByteString& bytes) {
  if (bytes.GetSize() == 0 || bytes.GetData() == nullptr) return {};
  const char* data = reinterpret_cast<const char*>(bytes.GetData());
  const std::size_t size = static_cast<std::size_t>(bytes.GetSize());
  const void* zero = std::memchr(data, 0, size);
  return std::string(data, zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - data));
}

void WriteRfidResults(Emitter& emitter, const qz::scan::RFIDResult& chip) {
  emitter.Key("rfid_res");
  Emitter::ScopedObject entries(emitter);
  for (auto it = chip.EntriesBegin(); it != chip.EntriesEnd(); ++it) {
    const std::string key = it.GetKey();
    emitter.Key(key);
    if (key == "mrz") {
      emitter.String(EntryText(it.GetValue()));
    } else {
      emitter.RawString(Base64Of(it.GetValue()));
    }
  }
}

std::string ChipPacket(const std::string& document_type, const qz::scan::RFIDResult& chip) {
  std::ostringstream text;
  {
    Emitter emitter(&text, qz::yajl::Form::kIndented);
    Emitter::ScopedObject packet(emitter);
    emitter.Field("doc_type", document_type);
    emitter.Key("physical_fields");
    Emitter::ScopedObject fields(emitter);
    for (auto it = chip.EntriesBegin(); it != chip.EntriesEnd(); ++it) {
      const std::string key = it.GetKey();
      if (key != "mrz" && key != "photo") continue;
      emitter.Key("rfid_" + key);
      Emitter::ScopedObject field(emitter);
      emitter.Field("value", key == "mrz" ? EntryText(it.GetValue()) : Base64Of(it.GetValue()));
      emitter.Field("type", key == "mrz" ? "String" : "Image");
    }
  }
  return text.str();
}

}  // namespace api
