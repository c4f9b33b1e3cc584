// The line-graph MRZ finder "mrz": its settings, its graph against scipy's
// spanning tree, its text-line clustering, and whole frames rendered by
// tests/data/finder/make_pages.py (TD3 pages and TD1 cards at 150-300 dpi,
// turned, in perspective, blurred, noisy, with other text around).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "mrz/internal/mrz_line_graph.h"
#include "mrz/mrz_tplfinder.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace qz::tplfinder;
using namespace qz::tplfinder::mrz_graph;

const std::filesystem::path kData = std::filesystem::path(QZ_SOURCE_DIR) / "mrz/tests/data/finder";

const char* kSettings = R"({
  "max_result_variants": 2, "max_scaled_width": 800, "extend_quad_ratio": 0.04, "return_rotated_rect": false,
  "gauss_sigma": 0.5, "max_angle_deviation_from_median_in_graph": 0.3,
  "max_angle_deviation_while_constructing_chains": 0.2617993877991494,
  "max_angle_between_textlines_to_be_parallel": 0.2617993877991494, "min_connected_component_size": 2e-5,
  "min_chain_size": 10, "niblack_wing": 0.03, "niblack_ratio": 1.0, "niblack_addition": 7.0,
  "max_textlines_len_deviation_while_clustering_textlines": 0.7,
  "max_edges_len_deviation_while_constructing_chains": 0.3, "max_distance_for_textlines_to_be_collinear": 0.02,
  "max_len_deviation_from_aver_while_continuing_chain": 0.5, "periodicity_tolerance_while_clustering_textlines": 0.2,
  "min_considered_graph_connected_component_size_while_finding_roi": 10,
  "max_edge_length_while_constructing_graph": 0.04, "min_interval_between_textlines": 1.4,
  "max_interval_between_textlines": 3.5})";

std::string Edit(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::unique_ptr<MrzTplFinder> Finder(const std::string& text) {
  const qz::yajl::Document doc(text, "settings");
  return std::make_unique<MrzTplFinder>(qz::yajl::Node(doc), qz::arch::FilePath());
}

std::string ErrorOf(const std::string& text) {
  try {
    Finder(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(MrzTplFinderTest, Settings) {
  const auto finder = Finder(kSettings);
  EXPECT_EQ(finder->GetName(), "mrz");
  EXPECT_EQ(finder->CreateTemplateIndex({}), nullptr);
  EXPECT_EQ(finder->GetSettings().template_name_2_lines, "mrz:2_lines");
  const std::string missing = ErrorOf(Edit(kSettings, "\"niblack_addition\"", "\"niblack_add\""));
  EXPECT_EQ(missing.rfind("Invalid tplfinder configuration file (", 0), 0u) << missing;
  EXPECT_EQ(missing.back(), ')');
  EXPECT_NE(ErrorOf(Edit(kSettings, "\"min_chain_size\": 10", "\"min_chain_size\": 10.5")).find("node not an int"),
            std::string::npos);
  EXPECT_NE(ErrorOf(Edit(kSettings, "\"return_rotated_rect\": false", "\"return_rotated_rect\": \"true\""))
                .find("node not a boolean"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(Finder(Edit(kSettings, "\"gauss_sigma\": 0.5", "\"gauss_sigma\": 1"))->GetSettings().gauss_sigma, 1.0);
  const auto no_two = Finder(Edit(kSettings, "{", "{\"find_2_lines\": false, \"template_name_2_lines\": 5, "
                                              "\"find_3_lines\": true, "));
  EXPECT_EQ(no_two->GetSettings().template_name_2_lines, "");
  EXPECT_EQ(no_two->GetSettings().template_name_3_lines, "mrz:3_lines");

  TplFinderSessionOptions request;
  request.templates = {"mrz:3_lines"};
  const auto session = finder->SpawnSession(request, nullptr);
  const auto* mrz = dynamic_cast<const MrzTplFinderSession*>(session.get());
  ASSERT_NE(mrz, nullptr);
  EXPECT_FALSE(mrz->FindsTwoLines());
  EXPECT_TRUE(mrz->FindsThreeLines());

  // Registered under "mrz" by the module's registration function.
  qz::id::RegisterEngineComponents();
  EXPECT_TRUE(qz::arch::GetRegistry<TplFinderEngineInteface>().Contains("mrz"));
}

TEST(MrzTplFinderTest, SpanningForestWeighsAsScipysTree) {
  std::ifstream in(kData / "mst.txt");
  int n = 0;
  double limit = 0, weight = 0;
  in >> n >> limit >> weight;
  std::vector<qz::pnt2<int>> points(n);
  for (auto& p : points) in >> p.x >> p.y;
  std::vector<Edge> edges;
  const DistanceGraph graph(points, limit, {400, 400}, edges);
  const std::vector<Edge> forest = graph.BuildMinimumSpanningForest();
  double sum = 0;
  for (const Edge& e : forest) sum += e.length;
  EXPECT_NEAR(sum, weight, 1e-6);
  // A forest: one edge fewer than points per component.
  const auto components = graph.SplitEdgesIntoComponents(forest);
  EXPECT_EQ(forest.size() + components.size(), points.size());
}

TextLineCandidate Line(int y, int points = 44, double pitch = 20.0) {
  return {points, pitch, 100, y, 100 + static_cast<int>(pitch * (points - 1)), y};
}

TEST(MrzTplFinderTest, LinesClusterOnlyAtMrzSpacing) {
  const MrzTplFinderSettings s;
  EXPECT_TRUE(AreNeighbourLines(Line(100), Line(150), s));   // 2.5 pitches
  EXPECT_FALSE(AreNeighbourLines(Line(100), Line(126), s));  // 1.3 pitches
  EXPECT_FALSE(AreNeighbourLines(Line(100), Line(172), s));  // 3.6 pitches
  EXPECT_FALSE(AreNeighbourLines(Line(100), Line(150, 44, 30.0), s));  // another pitch
  EXPECT_EQ(ClusterTextLines({Line(150), Line(100)}, s).size(), 1u);
  EXPECT_TRUE(ClusterTextLines({Line(126), Line(100)}, s).empty());
  const auto three = ClusterTextLines({Line(200), Line(150), Line(100)}, s);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].size(), 3u);
  // A zero-height quadrangle has no template width.
  EXPECT_EQ(TemplateWidth({{{0, 0}, {100, 0}, {100, 0}, {0, 0}}}), 2147483647);
  EXPECT_EQ(TemplateWidth({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}), 200);
  // Corners given in any cyclic order come out top-left first.
  Quad q = {{{100, 50}, {0, 50}, {0, 0}, {100, 0}}};
  OrderQuadrangleCorners(q);
  EXPECT_EQ(q[0].x, 0);
  EXPECT_EQ(q[0].y, 0);
  EXPECT_EQ(q[2].x, 100);
  // 0.04 of a 1000-pixel length on every side.
  Quad r = {{{100, 100}, {1100, 100}, {1100, 200}, {100, 200}}};
  ExtendQuadrangle(r, 0.04, 5000, 5000);
  EXPECT_DOUBLE_EQ(r[0].x, 60);
  EXPECT_DOUBLE_EQ(r[0].y, 60);
  EXPECT_DOUBLE_EQ(r[2].x, 1140);
  EXPECT_DOUBLE_EQ(r[2].y, 240);
}

std::shared_ptr<qz::utils::ImageOverlaysContainer> Frame(const PixImg& image) {
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  EXPECT_EQ(frame->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::GRAYSCALE), 0);
  return frame;
}

TplFinderResult Find(const PixImg& image, bool allow_reject = false) {
  const auto finder = Finder(kSettings);
  TplFinderSessionOptions request;
  request.templates = {"mrz:2_lines", "mrz:3_lines"};
  if (allow_reject) request.options["allowedToHaveMrzReject"] = "";
  const auto session = finder->SpawnSession(request, nullptr);
  auto frame = Frame(image);
  TplFinderResult result;
  session->ProcessStreamFrame(frame, result);
  return result;
}

TEST(MrzTplFinderTest, FindsTheMrzOfRenderedPages) {
  std::ifstream list(kData / "pages.txt");
  std::string row;
  int pages = 0;
  while (std::getline(list, row)) {
    std::istringstream in(row);
    std::string file;
    int lines = 0, dpi = 0;
    Quad truth;
    in >> file >> lines >> dpi;
    for (auto& p : truth) in >> p.x >> p.y;
    PixImg image{};
    const std::string path = (kData / file).string();
    ASSERT_EQ(piximgio::ReadFilePrototype(&image, path.c_str(), 0), 0);
    ASSERT_EQ(piximg::AllocImage(image, 16), 0);
    ASSERT_EQ(piximgio::LoadFile(&image, path.c_str(), 0), 0);
    // The ground truth pushed out as the finder pushes its quadrangle, and
    // kept inside the frame.
    const double length = std::hypot((truth[1].x + truth[2].x - truth[0].x - truth[3].x) / 2,
                                     (truth[1].y + truth[2].y - truth[0].y - truth[3].y) / 2);
    ExtendQuadrangle(truth, 0.04, image.width, image.height);
    const TplFinderResult result = Find(image);
    piximg::FreeImage(image);
    ++pages;
    ASSERT_FALSE(result.variants.empty()) << file;
    const Template& t = result.variants.front().front();
    EXPECT_EQ(t.type.str, lines == 2 ? "mrz:2_lines" : "mrz:3_lines") << file;
    EXPECT_EQ(t.type.size.height, 200);
    const MinQuad2d& q = t.quad.quad;
    const std::array<qz::pnt2<double>, 4> found = {q.a, q.b, q.c, q.d};
    // Without an orientation estimator the corners follow the image; compare
    // over the four cyclic shifts.
    double best = 1e300;
    for (int shift = 0; shift < 4; ++shift) {
      double worst = 0;
      for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(found[(i + shift) % 4].x - truth[i].x, found[(i + shift) % 4].y - truth[i].y));
      best = std::min(best, worst);
    }
    EXPECT_LT(best, 0.015 * length) << file;
    // "DPI": 254 times the quadrangle's pixels per template unit.
    const double height_px = std::hypot(q.d.x - q.a.x, q.d.y - q.a.y);
    EXPECT_NEAR(std::stod(t.attributes.at("DPI")), 254.0 * height_px / 200.0, 0.02 * 254.0 * height_px / 200.0) << file;
  }
  EXPECT_EQ(pages, 5);
}

TEST(MrzTplFinderTest, AnMrzOfALayoutNotAskedForGivesTheRejectTemplate) {
  PixImg image{};
  const std::string path = (kData / "page_0_td3_150.jpg").string();
  ASSERT_EQ(piximgio::ReadFilePrototype(&image, path.c_str(), 0), 0);
  ASSERT_EQ(piximg::AllocImage(image, 16), 0);
  ASSERT_EQ(piximgio::LoadFile(&image, path.c_str(), 0), 0);
  const auto finder = Finder(kSettings);
  TplFinderSessionOptions request;
  request.templates = {"mrz:3_lines"};
  request.options["allowedToHaveMrzReject"] = "false";  // any value allows it
  const auto session = finder->SpawnSession(request, nullptr);
  auto frame = Frame(image);
  piximg::FreeImage(image);
  TplFinderResult result;
  session->ProcessStreamFrame(frame, result);
  ASSERT_EQ(result.variants.size(), 1u);
  const Template& reject = result.variants.front().front();
  EXPECT_EQ(reject.type.str, "mrz_reject");
  EXPECT_EQ(reject.type.score, 0.0);
  // Text lines found by both passes, minus one: at least the two MRZ lines.
  EXPECT_GE(std::stoi(reject.attributes.at("text_lines_candidates_count")), 1);
}

TEST(MrzTplFinderTest, HostileFramesEndInBoundedTimeWithNothingFound) {
  const auto make = [](int w, int h, int kind) {
    PixImg image{};
    EXPECT_EQ(piximg::SetupPrototype(image, w, h, 1, TYP_UINT8), 0);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = piximg::GetLine<std::uint8_t>(image, y);
      for (int x = 0; x < w; ++x) row[x] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(rng() & 255);
    }
    return image;
  };
  struct Case {
    int w, h, kind;
  } cases[] = {{1, 1, 0}, {300, 200, 0}, {300, 200, 1}, {400, 300, 2}, {20000, 20, 2}};
  for (const Case& c : cases) {
    PixImg image = make(c.w, c.h, c.kind);
    const auto start = std::chrono::steady_clock::now();
    const TplFinderResult result = Find(image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    piximg::FreeImage(image);
    EXPECT_TRUE(result.variants.empty()) << c.w << "x" << c.h << " kind " << c.kind;
    EXPECT_LT(seconds, 10.0);
  }
  // A blank page with rejects allowed: nothing at all, not even the reject.
  PixImg white = make(300, 200, 1);
  EXPECT_TRUE(Find(white, true).variants.empty());
  piximg::FreeImage(white);
}

}  // namespace
