#include "mrz/mrz_internal_engine_data.h"

#include <stdexcept>

#include "common/json_document.h"
#include "piximg/guarded_call.h"

namespace tolvex_internal {
namespace {

struct SubtypeName {
  const char* name;
  MrzDocSubtype subtype;
  const char* key;
};

constexpr SubtypeName kSubtypes[] = {
    {"INOPASSPORT", INOPASSPORT, "mrz.mrp"},
    {"NATIPASSPORT", NATIPASSPORT, "mrz.rus.passport"},
    {"MRV_A", MRV_A, "mrz.mrva"},
    {"MRV_B", MRV_B, "mrz.mrvb"},
    {"MRV_RUS", MRV_RUS, "mrz.rus.visa"},
    {"TD_1", TD_1, "mrz.td1"},
    {"TD_2", TD_2, "mrz.td2"},
    {"ID_FRANCE", ID_FRANCE, "mrz.fra.id"},
    {"CHE_DL", CHE_DL, "mrz.che.drvlic"},
    {"BGR_VRD", BGR_VRD, "mrz.bgr.vrd"},
    {"ID_ECUADOR", ID_ECUADOR, "mrz.ecu.id"},
    {"ID_KENYA", ID_KENYA, "mrz.ken.id"},
    {"FOREIGNER_ID_RUS", FOREIGNER_ID_RUS, "mrz.rus.id.foreigner"},
};

// Members by key, so that the failed-call texts read as the configuration's
// sections.
struct Members {
  const qz::yajl::Node& node;
  qz::yajl::Node operator[](const std::string& key) const { return node.Child(key); }
};

// Runs a reader and turns every error of the node layer into -1.
template <typename F>
int ReadOrFail(F&& read) {
  try {
    return read();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

bool MrzDocSubtypeFromName(const std::string& name, MrzDocSubtype& subtype) {
  for (const SubtypeName& entry : kSubtypes)
    if (name == entry.name) {
      subtype = entry.subtype;
      return true;
    }
  return false;
}

std::string MrzDocSubtypeKey(MrzDocSubtype subtype) {
  for (const SubtypeName& entry : kSubtypes)
    if (subtype == entry.subtype) return entry.key;
  return {};
}

int MrzSubtypeSettings::Configure(const qz::yajl::Node& node, const std::string& name) {
  return ReadOrFail([&] {
    if (!MrzDocSubtypeFromName(name, type)) return -1;
    lines_count = node.Child("lines_count").AsInt();
    line_length = node.Child("line_length").AsInt();
    standard_width = node.Child("standard_width").AsInt();
    standard_height = node.Child("standard_height").AsInt();
    return 0;
  });
}

int MrzDocTypeSegmentation::Configure(const qz::yajl::Node& node) {
  nLines = node.Child("nLines").AsInt();
  nGaps = node.Child("nGaps").AsInt();
  htChar = node.Child("htChar").AsInt();
  wdChar = node.Child("wdChar").AsInt();
  wdGap = node.Child("wdGap").AsInt();
  realHtCell = node.Child("realHtCell").AsInt();
  gapLine = node.Child("gapLine").AsInt();
  gapDelta = node.Child("gapDelta").AsInt();
  garbageTolerance = node.Child("garbageTolerance").AsInt();
  standard_width = node.Child("standard_width").AsInt();
  lambda1 = static_cast<float>(node.Child("lambda1").AsDouble());
  lambda2 = static_cast<float>(node.Child("lambda2").AsDouble());
  if (MrzDocSubtypeFromName(node.Child("name").AsString(), type)) return 0;
  type = MRZ_SUBTYPE_UNKNOWN;
  return -1;
}

int MrzSegmentationSettings::Configure(const qz::yajl::Node& node) {
  return ReadOrFail([&] {
    img_zoom = node.Child("img_zoom").AsInt();
    step = node.Child("step").AsInt();
    q_err = node.Child("q_err").AsDouble();
    segm_dev_thresh = node.Child("segm_dev_thresh").AsDouble();
    wd_char = node.Child("wd_char").AsInt();
    wd_gap = node.Child("wd_gap").AsInt();
    count_false = node.Child("count_false").AsInt();
    thresh_gap = node.Child("thresh_gap").AsInt();
    do_second_pass = node.Child("do_second_pass").AsBool();
    if (node.HasChild("sp_twolined_margin")) sp_twolined_margin = node.Child("sp_twolined_margin").AsDouble();
    if (node.HasChild("sp_threelined_margin")) sp_threelined_margin = node.Child("sp_threelined_margin").AsDouble();
    const qz::yajl::Node types = node.Child("doc_types");
    if (!types.IsArray()) return -1;
    doc_types.assign(types.Length(), MrzDocTypeSegmentation{});
    for (std::size_t i = 0; i < doc_types.size(); ++i) doc_types[i].Configure(types.At(i));
    return 0;
  });
}

int MrzRejectionSettings::Configure(const qz::yajl::Node& node) {
  return ReadOrFail([&] {
    focus_threshold = node.Child("focus_threshold").AsInt();
    garbage_filtering_enabled = node.Child("garbage_filtering_enabled").AsBool();
    salient_fields_threshold = node.Child("salient_fields_threshold").AsInt();
    const qz::yajl::Node thresholds = node.Child("field_reject_threshold");
    if (!thresholds.IsObject()) return -1;
    std::vector<std::string> keys;
    thresholds.GetKeys(keys);
    field_reject_threshold.clear();
    for (const std::string& key : keys) field_reject_threshold[key] = thresholds.Child(key).AsDouble();
    return 0;
  });
}

int MrzImageCheckSettings::Configure(const qz::yajl::Node& node) {
  return ReadOrFail([&] {
    focus_threshold = node.Child("focus_threshold").AsInt();
    intensity_threshold = node.Child("intensity_threshold").AsInt();
    return 0;
  });
}

MrzInternalEngineData::MrzInternalEngineData(const qz::arch::FilePath& path) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  const qz::yajl::Node root(document);
  const Members config{root};
  const auto require = [&](const char* section) {
    if (!root.HasChild(section)) throw std::runtime_error("failed to load " + path.GetPath() + ": " + section);
  };

  require("supported_docsubtypes");
  const qz::yajl::Node subtypes_root = root.Child("supported_docsubtypes");
  const Members subtypes_node{subtypes_root};
  std::vector<std::string> subtype_keys;
  subtypes_root.GetKeys(subtype_keys);
  for (const std::string& subtype_str : subtype_keys) {
    MrzSubtypeSettings new_subtype_settings;
    CORE_CALL(new_subtype_settings.Configure(subtypes_node[subtype_str], subtype_str));
    subtype_settings[new_subtype_settings.type] = new_subtype_settings;
  }

  require("segmentation_settings");
  CORE_CALL(segmentation_settings.Configure(config["segmentation_settings"]));
  require("rejection_settings");
  CORE_CALL(rejection_settings.Configure(config["rejection_settings"]));
  require("image_check_settings");
  CORE_CALL(image_check_settings.Configure(config["image_check_settings"]));

  require("ocr_engine");
  ocr_engine = qz::ocr::OcrEngine::CreateFromConfig(root.Child("ocr_engine"), path.GetDirectory());
  if (root.HasChild("orientation_ocrengine"))
    orientation_ocrengine = qz::ocr::OcrEngine::CreateFromConfig(root.Child("orientation_ocrengine"), path.GetDirectory());
}

}  // namespace tolvex_internal
