#include "recognizer/session/data_records.h"

#include <cstdint>
#include <vector>

#include "common/base64.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"

namespace tolvex_internal {

namespace {

qz::ocr::OcrField DataValue(const std::string& text) {
  qz::ocr::ConfidenceInfo confidence;
  confidence.Append("", "", 1.0);
  return qz::ocr::OcrField(qz::ocr::OcrString(text), confidence, true, false);
}

// Takes the image over into the field's container as its working image.
void LoadImageValue(const std::string& base64, qz::fpw::PhysicalField& field) {
  const std::vector<std::uint8_t> bytes = qz::common::DecodeBase64(base64);
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  piximg::ImageGuard loaded;
  PixImg* image_field = &loaded.get();
  piximgio::BinaryStream* mem_stream = &stream;
  PIXIMG_CALL(piximgio::AllocAndLoad(image_field, mem_stream, 0));
  CORE_CALL(field.GetImage()->AddWorkingOverlay<std::uint8_t>(loaded.get(), false));
}

qz::pnt2<double> ReadCorner(const qz::yajl::Node& quad, const std::string& name) {
  const qz::yajl::Node corner = quad.MaybeChild(name);
  qz::pnt2<double> point;
  point.x = corner.MaybeChild("x").AsDouble();
  point.y = corner.MaybeChild("y").AsDouble();
  return point;
}

}  // namespace

qz::tplfinder::TplFinderResult TplFinderResultFromData(const qz::yajl::Node& record) {
  qz::tplfinder::Template found;
  found.type.str = record.Child("doc_type").AsString() + ":rfid";
  found.type.size = MinSize{1, 1};
  found.type.score = 1.0;
  found.quad.quad = MinQuad2d{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  found.quad.score = 1.0;
  found.attributes.emplace("DPI", "256");
  found.confirmed = true;
  qz::tplfinder::TplFinderResult result;
  result.variants.push_back(qz::tplfinder::TplFinderResultVariant{found});
  return result;
}

void PhysicalFieldsFromData(const qz::yajl::Node& record, const qz::tplfinder::TplFinderResult& result,
                            const std::map<std::string, std::set<std::string>>& requested,
                            const std::set<std::string>& settled,
                            std::map<std::string, qz::fpw::PhysicalFieldMap>& fields) {
  const qz::yajl::Node values = record.Child("physical_fields");
  std::vector<std::string> names;
  values.GetKeys(names);
  if (result.variants.empty()) return;
  for (const qz::tplfinder::Template& found : result.variants[0]) {
    const std::set<std::string>& wanted = requested.at(found.type.str);
    for (const std::string& name : names) {
      const qz::yajl::Node entry = values.Child(name);
      const std::string text = entry.Child("value").AsString();
      const std::string type = entry.Child("type").AsString();
      qz::ocr::OcrField value = DataValue(text);
      if (wanted.count(name) == 0 || settled.count(name) != 0) continue;
      std::int32_t kind;
      if (type == "Image") {
        kind = qz::fpw::PhysicalField::kImageField;
      } else if (type == "String") {
        kind = qz::fpw::PhysicalField::kValueField;
      } else {
        continue;
      }
      // Named after its template, as every physical field is.
      qz::fpw::PhysicalField field(kind, found.type.str, qz::ocr::OcrField(),
                                   qz::fpw::FieldQuad{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
      // Moved in: an image's value is its whole Base64 text.
      field.GetOcrField() = std::move(value);
      field.GetImage()->SetSize(1, 1);
      if (kind == qz::fpw::PhysicalField::kImageField) LoadImageValue(text, field);
      fields[found.type.str].insert_or_assign(name, std::move(field));
    }
  }
}

qz::tplfinder::TplFinderResult TplFinderResultFromJson(const qz::yajl::Node& root) {
  qz::tplfinder::TplFinderResult result;
  const qz::yajl::Node variants = root.MaybeChild("tplfinder_result_variants");
  const std::size_t count = variants.Length();
  result.variants.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const qz::yajl::Node variant = variants.At(i);
    result.variants[i].resize(variant.Length());
    for (std::size_t j = 0; j < result.variants[i].size(); ++j) {
      const qz::yajl::Node node = variant.At(j);
      qz::tplfinder::Template& found = result.variants[i][j];
      found.confirmed = node.MaybeChild("confirmed").AsBool();
      found.excluded = node.MaybeChild("should_be_rejected").AsBool();
      const qz::yajl::Node type = node.MaybeChild("type");
      found.type.str = type.MaybeChild("str").AsString();
      found.type.score = type.MaybeChild("score").AsDouble();
      const qz::yajl::Node size = type.MaybeChild("size");
      found.type.size.width = size.MaybeChild("width").AsInt();
      found.type.size.height = size.MaybeChild("height").AsInt();
      const qz::yajl::Node attributes = node.MaybeChild("attributes");
      const std::size_t attribute_count = attributes.Length();
      for (std::size_t k = 0; k < attribute_count; ++k) {
        const qz::yajl::Node attribute = attributes.At(k);
        found.attributes.emplace(attribute.GetName(), attribute.AsString());
      }
      const qz::yajl::Node quad = node.MaybeChild("quad");
      found.quad.score = quad.MaybeChild("score").AsDouble();
      const qz::yajl::Node corners = quad.MaybeChild("quad");
      found.quad.quad.a = ReadCorner(corners, "a");
      found.quad.quad.b = ReadCorner(corners, "b");
      found.quad.quad.c = ReadCorner(corners, "c");
      found.quad.quad.d = ReadCorner(corners, "d");
    }
  }
  return result;
}

}  // namespace tolvex_internal
