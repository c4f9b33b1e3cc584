#include "text/vsg/layout.h"

namespace vsg {

namespace {

LayoutObject ReadObject(const qz::yajl::Node& node) {
  LayoutObject object;
  if (node.HasChild("type")) object.type = node.Child("type").AsString();
  if (node.HasChild("name")) object.name = node.Child("name").AsString();
  if (node.HasChild("is_optional")) object.is_optional = node.Child("is_optional").AsBool();
  return object;
}

LayoutLine ReadLine(const qz::yajl::Node& node) {
  LayoutLine line;
  if (node.HasChild("name")) line.name = node.Child("name").AsString();
  if (node.HasChild("is_optional")) line.is_optional = node.Child("is_optional").AsBool();
  if (node.HasChild("type")) line.type = node.Child("type").AsString();
  if (node.HasChild("proc")) line.proc = node.Child("proc").AsString();
  if (node.HasChild("objects")) {
    const qz::yajl::Node objects = node.Child("objects");
    const std::size_t count = objects.Length();
    line.objects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) line.objects.push_back(ReadObject(objects.At(i)));
  }
  return line;
}

}  // namespace

std::vector<LayoutLine> ReadLayout(const qz::yajl::Node& settings) {
  const qz::yajl::Node lines = settings.MaybeChild("layout");
  const std::size_t count = lines.Length();
  std::vector<LayoutLine> layout;
  layout.reserve(count);
  for (std::size_t i = 0; i < count; ++i) layout.push_back(ReadLine(lines.At(i)));
  return layout;
}

std::set<std::string> LayoutFieldNames(const std::vector<LayoutLine>& layout) {
  std::set<std::string> names;
  for (const LayoutLine& line : layout) {
    for (const LayoutObject& object : line.objects) names.insert(object.name);
  }
  return names;
}

}  // namespace vsg
