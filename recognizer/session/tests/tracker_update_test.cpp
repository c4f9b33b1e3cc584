#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "piximg/record.h"
#include "recognizer/session/tests/test_support.h"
#include "recognizer/session/tracker_update.h"

namespace tolvex_internal::testing {
namespace {

using qz::tplfinder::Template;
using qz::tplfinder::TplFinderResult;

std::shared_ptr<EngineResources> LoadEngine(const Bundle& bundle) {
  const qz::arch::FilePath path = bundle.Path("engine.json", true);
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  return std::make_shared<EngineResources>(qz::yajl::Node(document), path.GetDirectory());
}

Template Located(const std::string& name, double x = 0, double score = 0.5) {
  Template found;
  found.type.str = name;
  found.type.score = 1.0;
  found.quad.score = score;
  found.quad.quad = {{x, 1}, {x + 4, 1}, {x + 4, 3}, {x, 3}};
  return found;
}

// Overlays whose lead layer is the whole 9 x 7 test frame.
std::shared_ptr<qz::utils::ImageOverlaysContainer> FrameOverlays() {
  auto overlays = qz::utils::ImageOverlaysContainer::Create();
  PixImg frame = ReadFrame("frames/frame3.bin", 9, 7, 3);
  piximg::ImageGuard guard(frame);
  qz::utils::GuardedPixImgList images;
  PrepareSnapshotRgbImage({}, overlays, frame, {0, 0, 9, 7}, images);
  return overlays;
}

class UpdateTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override { resources_ = LoadEngine(bundle_); }
  void Update(TplFinderResult& result) { UpdateTracker(options_, &tracker_, *resources_, result, overlays_); }

  Bundle bundle_ = Bundle::Folder();
  std::shared_ptr<EngineResources> resources_;
  std::shared_ptr<qz::utils::ImageOverlaysContainer> overlays_ = FrameOverlays();
  SessionOptions options_ = {{"enableForensics", "true"}};
  RecordingTracker tracker_;
};

TEST_F(UpdateTrackerTest, NothingHappensWithoutTrackerOrForensics) {
  for (const char* value : {"false", "True", ""}) {
    options_["enableForensics"] = value;
    TplFinderResult result;
    result.variants.push_back({Located("front")});
    Update(result);
    EXPECT_TRUE(tracker_.calls.empty());
  }
  options_.erase("enableForensics");
  TplFinderResult result;
  Update(result);
  EXPECT_TRUE(tracker_.calls.empty());
  options_["enableForensics"] = "true";
  UpdateTracker(options_, nullptr, *resources_, result, overlays_);
  EXPECT_TRUE(result.variants.empty());

  // The frame image is fetched all the same.
  auto empty = qz::utils::ImageOverlaysContainer::Create();
  EXPECT_EQ(ErrorOf([&] { UpdateTracker({}, nullptr, *resources_, result, empty); }), "Cannot GetPtr to overlay image");
}

TEST_F(UpdateTrackerTest, FrameWithoutKeypointsIsPushedWithOneDummyKeypoint) {
  TplFinderResult result;
  Update(result);
  ASSERT_EQ(tracker_.pushes.size(), 1u);
  const RecordingTracker::Push& push = tracker_.pushes[0];
  EXPECT_EQ(push.width, 9);
  EXPECT_EQ(push.height, 7);
  ASSERT_EQ(push.keypoints.size(), 1u);
  EXPECT_EQ(push.keypoints[0].point.x, 0.0f);
  EXPECT_EQ(push.keypoints[0].point.y, 0.0f);
  EXPECT_EQ(push.keypoints[0].scale, 1.0f);
  EXPECT_EQ(push.keypoints[0].score, 0.0f);
  EXPECT_EQ(push.keypoints[0].angle, 0.0f);
  EXPECT_EQ(push.descriptor_width, 1);
  EXPECT_EQ(push.descriptor_height, 1);
  EXPECT_EQ(push.descriptor_channels, 1);
  EXPECT_EQ(push.descriptor_type, TYP_UINT8);
  EXPECT_EQ(push.scale, 1.0);
  // Without a variant the tracker still runs and is asked for its answer.
  EXPECT_EQ(tracker_.calls, (std::vector<std::string>{"PushFrame", "RunTracking", "GetDocTrackerResult"}));
}

TEST_F(UpdateTrackerTest, FrameKeypointsAndScaleArePushed) {
  TplFinderResult result;
  result.frame_features->keypoints = {features::KeyPoint({3, 4}, 2, 5, 0, 0), features::KeyPoint({6, 1}, 3, 1, 0, 0)};
  result.frame_features->roi_scale = 0.5;
  Update(result);
  ASSERT_EQ(tracker_.pushes.size(), 1u);
  EXPECT_EQ(tracker_.pushes[0].keypoints.size(), 2u);
  EXPECT_EQ(tracker_.pushes[0].keypoints[1].point.x, 6.0f);
  EXPECT_EQ(tracker_.pushes[0].scale, 0.5);
}

TEST_F(UpdateTrackerTest, OtherSidesAreResetEnabledTemplatesGivenAndTheAnswerMerged) {
  tracker_.next_index = 4;
  tracker_.answer = {{"usa.drvlic:front", {{1, 1}, {5, 1}, {5, 4}, {1, 4}}, 0.75}};
  TplFinderResult result;
  result.variants.push_back({Located("usa.drvlic:back", 0, 0.25), Located("front", 1, 0.5),
                             Located("a:front:back", 2), Located("side", 3, 0.125), Located("plain", 4)});
  result.variants.push_back({Located("front")});  // only the first variant counts
  Update(result);

  EXPECT_EQ(tracker_.resets, (std::vector<std::string>{"usa.drvlic:front", "a:back:back"}));
  ASSERT_EQ(tracker_.priors.size(), 2u);  // "front" and "side" are enabled
  EXPECT_EQ(tracker_.priors[0].name, "front");
  EXPECT_EQ(tracker_.priors[0].quad.a.x, 1.0);
  EXPECT_EQ(tracker_.priors[0].score, 0.5);
  EXPECT_EQ(tracker_.priors[0].frame, 4u);
  EXPECT_EQ(tracker_.priors[1].name, "side");
  EXPECT_EQ(tracker_.priors[1].score, 0.125);
  EXPECT_EQ(tracker_.calls, (std::vector<std::string>{"PushFrame", "ResetDoc", "ResetDoc", "AddPriorDocQuad",
                                                      "AddPriorDocQuad", "RunTracking", "GetDocTrackerResult"}));
  ASSERT_EQ(result.variants[0].size(), 6u);
  const Template& tracked = result.variants[0].back();
  EXPECT_EQ(tracked.type.str, "usa.drvlic:front_tracked");
  EXPECT_EQ(tracked.quad.quad.c.y, 4.0);
  EXPECT_EQ(tracked.Score(), 0.75);
  EXPECT_EQ(result.variants[1].size(), 1u);
}

TEST_F(UpdateTrackerTest, NegativeCodesAreTheGuardedCallErrors) {
  const auto pattern = [](const std::string& call) {
    return std::regex(R"(Call of \[)" + call + R"(\] from \[.*UpdateTracker.*:[0-9]+\] failed with error \S+)");
  };
  const struct {
    int RecordingTracker::*code;
    const char* call;
    std::vector<std::string> calls;
  } cases[] = {
      {&RecordingTracker::prior_code,
       R"(doctracker_session_->AddPriorDocQuad\(found_template\.type\.str, found_template\.quad\.quad, )"
       R"(found_template\.Score\(\), frame_ind\))",
       {"PushFrame", "AddPriorDocQuad"}},
      {&RecordingTracker::run_code, R"(doctracker_session_->RunTracking\(\))",
       {"PushFrame", "AddPriorDocQuad", "RunTracking"}},
      {&RecordingTracker::result_code,
       R"(doctracker_session_->GetDocTrackerResult\(tracker_result, frame_ind\))",
       {"PushFrame", "AddPriorDocQuad", "RunTracking", "GetDocTrackerResult"}},
  };
  for (const auto& c : cases) {
    RecordingTracker tracker;
    tracker.*c.code = -1;
    TplFinderResult result;
    result.variants.push_back({Located("front")});
    const std::string message = ErrorOf([&] { UpdateTracker(options_, &tracker, *resources_, result, overlays_); });
    EXPECT_TRUE(std::regex_match(message, pattern(c.call))) << message;
    EXPECT_EQ(tracker.calls, c.calls);
  }
}

TEST(TemplateAnnotations, FullyPresentedCountsTheBordersInside) {
  auto overlays = FrameOverlays();
  const struct {
    MinQuad2d quad;
    const char* fully;
  } cases[] = {
      {{{0, 0}, {9, 0}, {9, 7}, {0, 7}}, "true"},        // exactly the frame
      {{{-0.5, 0}, {9, 0}, {9, 7}, {0, 7}}, "false"},    // one corner left of it
      {{{1, 1}, {2, 1}, {2, 7.25}, {1, 2}}, "false"},    // below it
      {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}, "true"},
  };
  TplFinderResult result;
  result.variants.resize(2);
  for (const auto& c : cases) {
    Template found;
    found.quad.quad = c.quad;
    found.attributes["fully_presented"] = "stale";
    found.attributes["other"] = "kept";
    result.variants[1].push_back(found);
  }
  AnnotateFullyPresented(result, overlays);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(result.variants[1][i].attributes.at("fully_presented"), cases[i].fully) << i;
    EXPECT_EQ(result.variants[1][i].attributes.at("other"), "kept");
  }
}

TEST(TemplateAnnotations, RotationsTakeTheHighestEdgeAsTheTop) {
  auto overlays = FrameOverlays();
  const MinQuad2d upright = {{1, 1}, {8, 1}, {8, 6}, {1, 6}};
  const struct {
    MinQuad2d quad;
    const char* turns;
  } cases[] = {
      {upright, "0"},
      {{upright.c, upright.d, upright.a, upright.b}, "2"},  // listed from the bottom-right corner
      {{upright.b, upright.c, upright.d, upright.a}, "3"},
      {{upright.d, upright.a, upright.b, upright.c}, "1"},
      {{{1, 1}, {8, 1}, {8, 5}, {1, 1}}, "0"},             // edges 0 and 3 share the highest middle
      {{{1, 1}, {8, 5}, {8, 1}, {1, 1}}, "2"},             // edges 2 and 3 do
      {{{1, 20}, {8, 20}, {8, 30}, {1, 30}}, "0"},         // every middle below the frame
      {{{1, 1e300}, {8, 1e300}, {8, 3}, {1, 3}}, "2"},     // a middle out of range never wins
  };
  TplFinderResult result;
  result.variants.emplace_back();
  for (const auto& c : cases) {
    Template found;
    found.quad.quad = c.quad;
    result.variants[0].push_back(found);
  }
  AnnotateRotations(result, overlays);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(result.variants[0][i].attributes.at("n90CCWrotations"), cases[i].turns) << i;
  }
}

}  // namespace
}  // namespace tolvex_internal::testing
