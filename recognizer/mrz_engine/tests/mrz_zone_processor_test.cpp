// The "mrz" zone workflow over the segmenting MRZ engine with the sample
// bundle's engine settings and OCR-B model, on a held-out rendered zone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/zip_file_loader.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"
#include "recognizer/documents/document_collection.h"
#include "recognizer/mrz_engine/mrz_zone_processor.h"
#include "recognizer/mrz_engine/testing/sample_bundle.h"

namespace {

using namespace tolvex_internal;

const std::filesystem::path kRoot(QZ_SOURCE_DIR);

qz::arch::FilePath BundlePath(const std::string& path) { return tolvex_internal::testing::SampleBundlePath(path); }

std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Workflow(const std::string& settings) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document doc(R"({"mclass": "ZoneProcessingWorkflow", "type": "mrz", "settings": )" + settings + "}",
                               "workflow");
  return qz::arch::CreateFromConfig<qz::zpw::ZoneProcessingWorkflow>(qz::yajl::Node(doc), BundlePath("engines/mrz"));
}

const char* kSettings =
    R"({"engine_settings_path": "mrz_internal_engine.json", "supported_document_types": ["mrz.mrp", "mrz.td1", "mrz.td2"]})";

// A grey page image as a zone's frame.
qz::zpw::FrameContainer ZoneAt(const std::filesystem::path& file) {
  PixImg image{};
  const std::string path = file.string();
  EXPECT_EQ(piximgio::ReadFilePrototype(&image, path.c_str(), 0), 0);
  EXPECT_EQ(piximg::AllocImage(image, 16), 0);
  EXPECT_EQ(piximgio::LoadFile(&image, path.c_str(), 0), 0);
  auto zone = qz::utils::ImageOverlaysContainer::Create();
  EXPECT_EQ(zone->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::GRAYSCALE), 0);
  piximg::FreeImage(image);
  return zone;
}

qz::zpw::FrameContainer Zone(const std::string& file) { return ZoneAt(kRoot / "recognizer/mrz_engine/tests/data" / file); }

struct ZoneRun {
  qz::fpw::PhysicalFieldMap fields;
  qz::ocr::ConfidenceInfo confidence;
  qz::tplfinder::Template tmpl;
};

ZoneRun Process(const qz::zpw::ZoneProcessingWorkflow& workflow, qz::zpw::FrameContainer zone,
            std::map<std::string, std::string> options) {
  const auto session = workflow.SpawnSession(std::make_shared<qz::fpw::SessionOptions>(std::move(options)), nullptr);
  ZoneRun run;
  const std::unique_ptr<qz::zpw::DocumentZoneConfiguration> no_zone;
  const qz::zpw::RoiExtractorInfo roi;
  session->ProcessCroppedZone(run.fields, no_zone, zone, run.confidence, run.tmpl, roi);
  return run;
}

TEST(MrzZoneProcessorTest, ReadsTheZoneAndReportsTheStatusWhenAllowed) {
  const auto workflow = Workflow(kSettings);
  EXPECT_EQ(workflow->GetName(), "mrz");
  const auto zone = Zone("icao_example_td3.png");

  const ZoneRun plain = Process(*workflow, zone, {});
  ASSERT_EQ(plain.fields.size(), 2u);
  // The raw reading, before the MRZ postprocessors: O and 0 of OCR-B differ
  // mostly by their width, which the cut blurs; every expected character is
  // among a cell's two best variants, and nearly all are the best.
  const std::string truth[2] = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                                "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};
  int best = 0;
  for (int l = 0; l < 2; ++l) {
    qz::ocr::OcrString line = plain.fields.at("mrz2_line" + std::to_string(l + 1)).GetOcrField().value;
    qz::ocr::OcrString::SortVariantsByConfidence(line);
    ASSERT_EQ(line.cells.size(), 44u);
    for (std::size_t c = 0; c < 44; ++c) {
      const auto& v = line.cells[c].variants;
      ASSERT_GE(v.size(), 2u);
      best += v[0].value == truth[l][c];
      EXPECT_TRUE(v[0].value == truth[l][c] || v[1].value == truth[l][c]) << l << ":" << c;
    }
  }
  EXPECT_GE(best, 86);
  EXPECT_TRUE(plain.tmpl.confirmed);
  ASSERT_EQ(plain.confidence.entries.size(), 2u);
  EXPECT_EQ(plain.confidence.entries.back().class_name, "ZoneProcessingWorkflow");
  EXPECT_EQ(plain.confidence.entries.back().type_name, "mrz");
  EXPECT_EQ(plain.confidence.entries.back().self_confidence, 1.0f);

  const ZoneRun allowed = Process(*workflow, zone, {{"allowedToHaveMrzReject", "true"}, {"enableMultiThreading", "false"}});
  ASSERT_EQ(allowed.fields.size(), 3u);
  const auto& status = allowed.fields.at("mrz_status");
  EXPECT_EQ(status.GetType(), 3);
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(status.GetOcrField().value), "processed");
  EXPECT_EQ(status.GetOcrField().attributes.at("reason"), "zone processing");
  EXPECT_EQ(status.GetImage()->GetLeadOverlayRef().width, zone->GetLeadOverlayRef().width);
}

TEST(MrzZoneProcessorTest, RejectedZones) {
  const auto workflow = Workflow(
      R"({"engine_settings_path": "mrz_internal_engine.json", "supported_document_types": ["mrz.rus.visa"]})");
  const auto zone = Zone("icao_example_td3.png");
  const ZoneRun silent = Process(*workflow, zone, {{"allowedToHaveMrzReject", "false"}});
  EXPECT_TRUE(silent.fields.empty());
  EXPECT_FALSE(silent.tmpl.confirmed);
  EXPECT_EQ(silent.confidence.entries.back().self_confidence, 0.0f);
  EXPECT_EQ(silent.confidence.entries.back().cumulative_confidence, 0.0f);

  const ZoneRun reported = Process(*workflow, zone, {{"allowedToHaveMrzReject", "true"}});
  ASSERT_EQ(reported.fields.size(), 1u);
  const auto& status = reported.fields.at("mrz_status").GetOcrField();
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(status.value), "rejected");
  EXPECT_EQ(status.attributes.at("reason"), "zone processing");
  EXPECT_EQ(status.attributes.at("countRejection"), "1");
  EXPECT_EQ(status.attributes.at("mrz_rotate_number"), "countRejection");
  EXPECT_FALSE(reported.tmpl.confirmed);
}

TEST(MrzZoneProcessorTest, Errors) {
  try {
    Workflow(R"({"supported_document_types": ["mrz.mrp"]})");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("MrzZoneProcessor: failed to configure MrzInternalEngine: ", 0), 0u) << e.what();
  }
  const auto workflow = Workflow(kSettings);
  const auto session = workflow->SpawnSession(std::make_shared<qz::fpw::SessionOptions>(), nullptr);
  qz::fpw::PhysicalFieldMap fields;
  qz::ocr::ConfidenceInfo confidence;
  qz::tplfinder::Template tmpl;
  const std::unique_ptr<qz::zpw::DocumentZoneConfiguration> no_zone;
  qz::zpw::FrameContainer empty = qz::utils::ImageOverlaysContainer::Create();
  try {
    session->ProcessCroppedZone(fields, no_zone, empty, confidence, tmpl, qz::zpw::RoiExtractorInfo());
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "MrzZoneProcessorSession::ProcessCroppedZone zone image is invalid");
  }
  try {
    session->ProcessCroppedZone(fields, no_zone, empty, confidence, tmpl);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Default ProcessCroppedZone is not implemented for MrzZoneProcessorSession");
  }
  // Field images are cut only for fields the document registers.
  const auto cutting = Workflow(std::string(kSettings).insert(1, R"("extract_field_images": true, )"));
  const auto cut_session = cutting->SpawnSession(std::make_shared<qz::fpw::SessionOptions>(), nullptr);
  auto zone = Zone("icao_example_td3.png");
  try {
    cut_session->ProcessCroppedZone(fields, no_zone, zone, confidence, tmpl, qz::zpw::RoiExtractorInfo());
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "PhysicalField mrz2_line1 marked as required, but there is no such field registered "
                           "anywhere in document templates");
  }
  const auto* mrz = dynamic_cast<const MrzZoneProcessorSession*>(session.get());
  ASSERT_NE(mrz, nullptr);
  EXPECT_TRUE(mrz->MultithreadingEnabled());
  const auto upper = workflow->SpawnSession(
      std::make_shared<qz::fpw::SessionOptions>(qz::fpw::SessionOptions{{"enableMultiThreading", "TRUE"}}), nullptr);
  EXPECT_FALSE(dynamic_cast<const MrzZoneProcessorSession*>(upper.get())->MultithreadingEnabled());
}

}  // namespace

namespace {

// The sample passport page of the simulated scanner as the zone: the
// workflow's MRZ search finds the MRZ on it and the engine reads it.
TEST(MrzZoneProcessorTest, ReadsTheSamplePassportPage) {
  qz::id::RegisterEngineComponents();
  const auto workflow = BundlePath("engines/mrz/mrz_zone.json").GetComponent<qz::zpw::ZoneProcessingWorkflow>();
  for (const char* page : {"vis.png", "ir.png"}) {
    PixImg image{};
    const std::string path = (kRoot / "data/simulated_scanner" / page).string();
    ASSERT_EQ(piximgio::ReadFilePrototype(&image, path.c_str(), 0), 0);
    ASSERT_EQ(piximg::AllocImage(image, 16), 0);
    ASSERT_EQ(piximgio::LoadFile(&image, path.c_str(), 0), 0);
    // The reader delivers the visible page as RGB: the file's alpha is dropped.
    auto zone = qz::utils::ImageOverlaysContainer::Create();
    const std::size_t channels[3] = {0, 1, 2};
    if (image.channels == 1)
      ASSERT_EQ(zone->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::GRAYSCALE), 0);
    else
      ASSERT_EQ(zone->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::VIS, channels, channels, 3), 0);
    piximg::FreeImage(image);
    const ZoneRun run = Process(*workflow, zone, {{"allowedToHaveMrzReject", "true"}});
    ASSERT_TRUE(run.fields.count("mrz2_line1")) << page;
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(run.fields.at("mrz2_line1").GetOcrField().value),
              "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<") << page;
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(run.fields.at("mrz2_line2").GetOcrField().value),
              "L898902C36UTO7408122F1204159ZE184226B<<<<<10") << page;
    // The line quadrangles lie on the page's MRZ lines (baselines 615 and 670).
    const auto& q = run.fields.at("mrz2_line2").GetQuadrangle();
    EXPECT_NEAR(q.a.x, 32, 12) << page;
    EXPECT_NEAR(q.d.y, 670, 12) << page;
  }
}

}  // namespace

namespace {

// The same through the packed bundle (data/bundle.zip), whose character model
// is itself a ZIP inside it.
TEST(MrzZoneProcessorTest, ReadsTheSamplePageFromThePackedBundle) {
  qz::id::RegisterEngineComponents();
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath archive(new qz::arch::RootedFileLoader((kRoot / "data").string()), "bundle.zip", {}, false,
                                   false);
  const qz::arch::FilePath root(new qz::arch::ZipFileLoader(archive, ""), "", storage, false, false);
  const auto workflow = (root / "engines/mrz/mrz_zone.json").GetComponent<qz::zpw::ZoneProcessingWorkflow>();
  const qz::zpw::FrameContainer zone = ZoneAt(kRoot / "data/simulated_scanner/ir.png");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const ZoneRun run = Process(*workflow, zone, {});
  ASSERT_TRUE(run.fields.count("mrz2_line2"));
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(run.fields.at("mrz2_line2").GetOcrField().value),
            "L898902C36UTO7408122F1204159ZE184226B<<<<<10");
}

}  // namespace

namespace {

// The lines of the sample page through the bundle's MRZ postprocessor: joined
// into "full_mrz" as the formatter joins them (its attributes integrator is
// not in the bundle yet), cut into the TD3 fields with the specimen's values.
TEST(MrzZoneProcessorTest, SamplePageLinesFormatIntoTheSpecimenFields) {
  qz::id::RegisterEngineComponents();
  const auto workflow = BundlePath("engines/mrz/mrz_zone.json").GetComponent<qz::zpw::ZoneProcessingWorkflow>();
  const qz::zpw::FrameContainer zone = ZoneAt(kRoot / "data/simulated_scanner/ir.png");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const ZoneRun run = Process(*workflow, zone, {});
  ASSERT_TRUE(run.fields.count("mrz2_line1") && run.fields.count("mrz2_line2"));
  qz::ocr::OcrField full;
  full.value = qz::ocr::OcrString::Concat(run.fields.at("mrz2_line1").GetOcrField().value,
                                          run.fields.at("mrz2_line2").GetOcrField().value);
  qz::ocr::OcrFieldCollection collection;
  collection.emplace("full_mrz", full);
  qz::arch::CreateFromConfigFile<qz::ocr::Postprocessor>(BundlePath("engines/mrz/mrz_postprocessor.json"))
      ->Postprocess(collection, {});
  const auto text = [&](const std::string& name) {
    const auto it = collection.find(name);
    return it == collection.end() ? std::string("<missing>") : qz::ocr::OcrString::GetBestString(it->second.value);
  };
  EXPECT_EQ(text("full_mrz"), "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10");
  EXPECT_EQ(text("mrz_number"), "L898902C3");
  EXPECT_EQ(text("mrz_nationality"), "UTO");
  EXPECT_EQ(text("mrz_birth_date"), "740812");
  EXPECT_EQ(text("mrz_gender"), "F");
  EXPECT_EQ(text("mrz_expiry_date"), "120415");
  EXPECT_EQ(text("mrz_last_name"), "ERIKSSON");
  EXPECT_EQ(text("mrz_first_name"), "ANNA<MARIA");
  EXPECT_EQ(text("mrz_doc_type"), "passport");
}

}  // namespace

namespace {

// The bundle's three MRZ documents load through the document model: each an
// MRZ template of the finder's shape with one zone read by the "mrz" workflow.
TEST(MrzZoneProcessorTest, BundleDocumentsLoad) {
  qz::id::RegisterEngineComponents();
  tolvex_internal::DocumentCollection collection;
  for (const char* doc : {"mrz.mrp", "mrz.td1", "mrz.td2"})
    collection.AddDocument(BundlePath(std::string("engines/mrz/docs/") + doc + ".json"));
  EXPECT_EQ(collection.GetDocumentTypes(), (std::vector<std::string>{"mrz.mrp", "mrz.td1", "mrz.td2"}));
  const auto& mrp = collection.GetDocumentGroup("mrz.mrp");
  EXPECT_EQ(mrp->GetTemplateNames(), (std::vector<std::string>{"mrz.mrp:rfid", "mrz:2_lines"}));
  EXPECT_EQ(collection.GetDocumentGroup("mrz.td1")->GetTemplateNames(), (std::vector<std::string>{"mrz:3_lines"}));
}

}  // namespace
