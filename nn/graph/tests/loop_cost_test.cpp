// Loop and sequence layers, the training-only layers and the cost layers:
// the cases their descriptions name, and what they refuse.

#include <gtest/gtest.h>

#include "nn/graph/cost_layers.h"
#include "nn/graph/tests/layer_support.h"

namespace nnalgebra {
namespace {

using testing::Applied;
using testing::ErrorOf;
using testing::FloatTensor;
using testing::Network;
using testing::Model;
using testing::Values;

std::string Sequence(const std::string& step, const std::string& repeats, int startId = 0) {
  return R"({"name": "start", "type": "loop_start", "inputs": "input", "loop_id": )" + std::to_string(startId) + R"(},
            {"name": "seq", "type": "to_sequence", "inputs": "start", "loop_id": 0, "dir": "y")" + step + R"(},
            {"name": "gather", "type": "from_sequence", "inputs": "seq", "loop_id": 0, "dir": "y"},
            {"name": "out", "type": "goto", "inputs": "gather", "loop_id": 0, "goto_name": "seq", "repeats": )" +
         repeats + "}";
}

TEST(LoopLayers, SequenceSteps) {
  std::vector<float> x(6);
  for (int i = 0; i < 6; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  // Step 2 over 6 rows with 3 repeats: rows 0-1, 2-3, 4-5.
  const auto three = Network(Model("[1, 6, 1]", Sequence(R"(, "step": 2)", "3")));
  Applied run(*three, {"out"}, FloatTensor(TensorShape(1, 6, 1, 1), x));
  EXPECT_EQ(Values(run.Pass().Saved("out")), x);
  // Without repeats the loop walks all six rows, which step 2 would leave.
  const auto six = Network(Model("[1, 6, 1]", Sequence(R"(, "step": 2)", "0")));
  EXPECT_EQ(ErrorOf([&] { Applied(*six, {"out"}, FloatTensor(TensorShape(1, 6, 1, 1), x)).Pass(); }),
            "Layer \"seq\" (to_sequence): step 3 of 2 leaves the sequence of 6");
  // A written to_sequence layer has no step.
  const std::string text = testing::Emitted(*three->getLayerByName("seq"));
  EXPECT_NE(text.find(R"("loop_id":0,"dir":"y")"), std::string::npos) << text;
  EXPECT_EQ(text.find("step"), std::string::npos) << text;
  const std::string jump = testing::Emitted(*three->getLayerByName("out"));
  EXPECT_NE(jump.find(R"("loop_id":0,"repeats_train":3,"repeats_inference":3,"goto_name":"seq")"), std::string::npos)
      << jump;
}

TEST(LoopLayers, Refusals) {
  const std::vector<float> x(6, 1.0f);
  const auto apply = [&](const std::string& description) {
    const auto network = Network(description);
    Applied(*network, {"out"}, FloatTensor(TensorShape(1, 6, 1, 1), x)).Pass();
  };
  EXPECT_EQ(ErrorOf([&] { apply(Model("[1, 6, 1]", Sequence("", "3", 5))); }),
            "Layer \"start\" (loop_start): loop id 5 belongs to no loop of the network");
  EXPECT_EQ(ErrorOf([&] { apply(Model("[1, 6, 1]", Sequence("", "3", -1))); }),
            "Layer \"start\" (loop_start): loop id -1 outside 0..1023");
  EXPECT_EQ(ErrorOf([&] { apply(Model("[1, 6, 1]", Sequence(R"(, "step": 0)", "3"))); }),
            "Layer \"seq\" (to_sequence): step 0 is not positive");
  // A sequence gathered in a loop that has no length.
  EXPECT_EQ(ErrorOf([&] {
              apply(Model("[1, 6, 1]", R"({"name": "gather", "type": "from_sequence", "inputs": "input", "loop_id": 0,
                                          "dir": "x"},
                                         {"name": "out", "type": "goto", "inputs": "gather", "loop_id": 0,
                                          "goto_name": "gather", "repeats": 0})"));
            }),
            "Assertion failed in calcOutputDims_\n");
  std::string badDir = Sequence("", "3");
  badDir.replace(badDir.find(R"("dir": "y")"), 10, R"("dir": "z")");
  EXPECT_EQ(ErrorOf([&] { apply(Model("[1, 6, 1]", badDir)); }), "Assertion failed in calcOutputDims_\n");
  // An early stop needs an alphabet of the scores' channel count.
  const std::string early = R"({"name": "start", "type": "loop_start", "inputs": "input", "loop_id": 0},
      {"name": "out", "type": "goto", "inputs": "start", "loop_id": 0, "goto_name": "start", "repeats": 2,
       "early_stop": {"type": "break_on_symbol", "stop_symbol": 0}})";
  EXPECT_EQ(ErrorOf([&] { apply(Model("[1, 6, 1]", early, R"(, "alphabet": [65, 66])")); }),
            "Assertion failed in processPredsOnInference_size of alph doesn't match to make an early stop\n");
  // should_stop in a loop that is not there.
  EXPECT_EQ(ErrorOf([&] {
              apply(Model("[1, 6, 1]", R"({"name": "start", "type": "loop_start", "inputs": "input", "loop_id": 0},
                                         {"name": "flag", "type": "should_stop", "inputs": "start", "loop_id": 7,
                                          "eos_num": 2},
                                         {"name": "out", "type": "goto", "inputs": "flag", "loop_id": 0,
                                          "goto_name": "flag", "repeats": 2})"));
            }),
            "Layer \"flag\" (should_stop): loop id 7 belongs to no loop of the network");
}

TEST(TrainingLayers, ShouldStopFlagsTheNextStep) {
  const auto network = Network(Model("[1, 1, 4]", R"({"name": "flag", "type": "should_stop", "inputs": "input",
                                                      "loop_id": 0, "eos_num": 2})"));
  const AbstractLayer& layer = *network->getLayerByName("flag");
  struct Case {
    std::int32_t counter;
    std::vector<float> flags;
  };
  for (const Case& c : {Case{1, {1, 1}}, Case{3, {1, 1}}, Case{0, {0, 1}}}) {
    // Columns (5, 7, 2, -1) and (5, -1, -1, -1) of two batch items.
    TensorMap t{{"input", FloatTensor({1, 1, 4, 2}, {5, 5, 7, -1, 2, -1, -1, -1}).release()},
                {"flag", new CPUMatrixFloat(TensorShape(1, 1, 1, 2))}};
    TensorMapGuard guard(t);
    PropagationInfo info;
    info.loopIterations = {c.counter};
    info.loopRepeats = {4};
    BlockStorage storage;
    layer.infer_fprop_(t, storage, info);
    EXPECT_EQ(Values(*t.at("flag")), c.flags) << c.counter;
  }
}

TEST(TrainingLayers, DropoutAndGradientMultiply) {
  const auto network = Network(Model("[1, 1, 2]", R"({"name": "d", "type": "dropout", "inputs": "input",
                                                      "p_dropout": 0.25},
                                                     {"name": "g", "type": "grad_mult", "inputs": "d"},
                                                     {"name": "h", "type": "grad_mult", "inputs": "d", "coeff": 2,
                                                      "norm": 1},
                                                     {"name": "z", "type": "grad_mult", "inputs": "d", "coeff": 0})"));
  EXPECT_NE(ErrorOf([] { Network(Model("[1, 1, 2]", R"({"name": "d", "type": "dropout", "inputs": "input"})")); }),
            "<no exception>");
  auto& dropout = const_cast<AbstractLayer&>(*network->getLayerByName("d"));
  TensorMap t{{"input", FloatTensor({1, 1, 2, 1}, {3, 4}).release()},
              {"d", new CPUMatrixFloat(TensorShape(1, 1, 2, 1))},
              {"g_grad", FloatTensor({1, 1, 2, 1}, {0.57f, 0.76f}).release()},
              {"d_grad", FloatTensor({1, 1, 2, 1}, {1, 1}).release()}};
  TensorMapGuard guard(t);
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { dropout.train_fprop_(t, storage, info); }),
            "Assertion failed in train_fprop_DropoutLayer::fprop Must not be called during inference\n");
  info.isEvaluation = true;
  dropout.train_fprop_(t, storage, info);
  EXPECT_EQ(Values(*t.at("d")), (std::vector<float>{3, 4}));
  // The gradient (norm 0.95) goes back unchanged, times 2 * (1 / (0.95 +
  // 0.05)), and not at all, each step printing its line.
  ::testing::internal::CaptureStdout();
  const_cast<AbstractLayer&>(*network->getLayerByName("g")).bprop_(t, storage, info);
  EXPECT_EQ(Values(*t.at("d_grad")), (std::vector<float>{1.0f + 0.57f, 1.0f + 0.76f}));
  t["h_grad"] = t.at("g_grad");
  t.erase("g_grad");
  const_cast<AbstractLayer&>(*network->getLayerByName("h")).bprop_(t, storage, info);
  EXPECT_EQ(Values(*t.at("d_grad")), (std::vector<float>{(1.0f + 0.57f) + 2.0f * 0.57f, (1.0f + 0.76f) + 2.0f * 0.76f}));
  t["z_grad"] = t.at("h_grad");
  t.erase("h_grad");
  const_cast<AbstractLayer&>(*network->getLayerByName("z")).bprop_(t, storage, info);
  EXPECT_EQ(Values(*t.at("d_grad")), (std::vector<float>{(1.0f + 0.57f) + 2.0f * 0.57f, (1.0f + 0.76f) + 2.0f * 0.76f}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[g: (0.950000, 1.000000)]\n[h: (0.950000, 2.000000)]\n[z: (0.950000, 0.000000)]\n");
  info.batchIndex = 15;
  ::testing::internal::CaptureStdout();
  const_cast<AbstractLayer&>(*network->getLayerByName("z")).bprop_(t, storage, info);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

std::size_t network_cost_count(const std::shared_ptr<VazidaDivudad2>& network) {
  return network->getCostLayers().size();
}

std::string Cost(const std::string& keys) {
  return Model("[2, 1, 40]", R"({"name": "c", "inputs": ["input", "input"], )" + keys + "}");
}

TEST(CostLayers, TypesAndRefusals) {
  for (const char* type : {"cost.logreg", "cost.smlg", "cost.dif_lp", "cost.triplet", "cost.to_ideals",
                           "cost.binary_logreg", "cost.txtdet"})
    EXPECT_EQ(network_cost_count(Network(Cost(std::string("\"type\": \"") + type + "\""))), 1u) << type;
  EXPECT_EQ(ErrorOf([] { Network(Cost(R"("type": "cost.miou")")); }), "Assertion failed in makeCostLayer\n");
  try {
    Network(Cost(R"("type": "cost.foo")"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unknown cost layer type cost.foo");
  }
  EXPECT_EQ(ErrorOf([] { Network(Cost(R"("type": "cost.dif_lp", "pow_param": 2.5)")); }),
            "Assertion failed in DifLpCostLayer\n");
  EXPECT_EQ(ErrorOf([] { Network(Cost(R"("type": "cost.dif_lp", "pow_param": 2.004)")); }), "<no exception>");
  EXPECT_NE(ErrorOf([] { Network(Cost(R"("type": "cost.yolo", "coef_wh": 1, "coef_noobj": 1, "ignore_thr": 0.5,
                                        "anchors": [])")); })
                .find("coef_xy"),
            std::string::npos);
  // Inference does nothing.
  const auto network = Network(Cost(R"("type": "cost.smlg")"));
  TensorMap none;
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(network->getLayerByName("c")->infer_fprop_(none, storage, info), -3);
}

TEST(CostLayers, ShapesAndDescriptions) {
  const auto ctc = Network(Cost(R"("type": "cost.ctc", "blank_idx": 0)"));
  RuntimeInfo entry;
  entry.inputShapes["input"] = std::make_shared<TensorShape>(3, 1, 7, 16);
  std::shared_ptr<TensorShape> out;
  PropagationInfo info;
  // Both inputs name one tensor here: its width 7 and its batch 16.
  ctc->getLayerByName("c")->calcOutputDims(entry, out, info);
  EXPECT_EQ(*out, TensorShape(1, 15, 7, 16));

  const std::string yolo = R"("type": "cost.yolo", "coef_xy": 1, "coef_wh": 2, "coef_noobj": 0.5, "ignore_thr": 0.6,
                               "angle_l2_loss": true, "anchors": [[1, 2], [3, 4], [5, 6]])";
  const auto text = [&](const std::string& more) {
    return testing::Emitted(*Network(Cost(yolo + more))->getLayerByName("c"));
  };
  const std::string angles = text(R"(, "anchor_angles_pi": [0, 0.25, 0.5])");
  EXPECT_NE(angles.find(R"("angle_loss_l2":true,"anchors":[[1.0,2.0],[3.0,4.0],[5.0,6.0]],)"
                        R"("anchor_angles_pi":[0.0,0.25,0.5],"kp_params":{"n_key_points":0,"kp_coef_xy":1.0,)"
                        R"("kp_coef_obj":1.0,"kp_coef_noobj":1.0,"kp_coef_recalc":2.0})"),
            std::string::npos)
      << angles;
  const std::string repeated = text(R"(, "anchor_angles_pi": [0, 0])");
  EXPECT_NE(repeated.find(R"("anchors":[[1.0,2.0],[1.0,2.0],[3.0,4.0],[3.0,4.0],[5.0,6.0],[5.0,6.0]],)"
                          R"("anchor_angles_pi":[0.0])"),
            std::string::npos)
      << repeated;
  // What is written under "angle_loss_l2" reads back as the default.
  const std::string written = "{\"shape_map\": {\"input\": [2, 1, 40]}, \"layers\": [" + angles + "]}";
  EXPECT_NE(testing::Emitted(*Network(written)->getLayerByName("c")).find(R"("angle_loss_l2":false)"),
            std::string::npos);
}

}  // namespace
}  // namespace nnalgebra
