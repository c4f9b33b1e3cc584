// Applications of a network in the network applier's order of calls: shape
// inference and its printed lines, the active layers, tensors freed after
// their last consumer, kept outputs, loops and jumps, failed steps, and
// concurrent applications of one network.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "nn/graph/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::Apply;
using testing::Configure;
using testing::ErrorOf;
using testing::Fixture;
using testing::FloatTensor;
using testing::LoadModel;
using testing::LoadText;
using testing::Values;

std::unique_ptr<IMatrix2> ConvertInput() {
  return FloatTensor(TensorShape(2, 3, 5, 1), testing::ReadArray<float>(Fixture("models/convert_input.f32")));
}

TEST(NetworkRun, ConversionChainsEqualTheNumpyEmulation) {
  for (const char* name : {"convert_u8", "convert_s5"}) {
    SCOPED_TRACE(name);
    const auto network = LoadModel(Fixture(std::string("models/") + name + "/nn_info.json"));
    const auto outputs = Apply(Configure(*network, {"input"}, {"back"}), ConvertInput());
    ASSERT_EQ(outputs.at("back").size(), 1u);
    EXPECT_EQ(Values(outputs.at("back")[0]), testing::ReadArray<float>(Fixture(std::string("models/") + name + ".expected.f32")));
  }
  // A kept LinQuantU8 output is saved dequantised.
  const auto network = LoadModel(Fixture("models/convert_u8/nn_info.json"));
  const auto outputs = Apply(Configure(*network, {"input"}, {"to_u8", "back"}), ConvertInput());
  EXPECT_EQ(Values(outputs.at("to_u8")[0]), testing::ReadArray<float>(Fixture("models/convert_u8.expected.f32")));
}

TEST(NetworkRun, ShapeLinesAtConfiguration) {
  const auto network = LoadModel(Fixture("models/shapes/nn_info.json"));
  ::testing::internal::CaptureStdout();
  // "early" reads a layer that comes after it, so it is resolved in the
  // second pass.
  const auto configured = Configure(*network, {"input"}, {"early", "late"}, true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "conv1: [100, 32, 3] -> [100, 32, 8]\n"
            "late: [100, 32, 8] -> [100, 32, 8]\n"
            "(1) early: [100, 32, 8] -> [100, 32, 8]\n");
  // Applications infer the shapes again for their input, silently.
  ::testing::internal::CaptureStdout();
  const auto outputs = Apply(configured, FloatTensor(TensorShape(3, 2, 4, 1), std::vector<float>(24, 1.0f)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(outputs.at("early")[0].shape(), TensorShape(8, 2, 4, 1));
}

TEST(NetworkRun, DuplicateNamesAreRefusedAtConfiguration) {
  const auto network = LoadModel(Fixture("models/duplicate_names/nn_info.json"));
  EXPECT_EQ(ErrorOf([&] { Configure(*network, {"input"}, {"x"}); }),
            "Assertion failed in emplaceThere are more than 2 layers with name: x\n");
}

// The applier's sequence up to the pass, for tests that run the steps
// themselves.
struct Application {
  Application(const VazidaDivudad2& net, const testing::Configured& configured, std::unique_ptr<IMatrix2> input)
      : network(net), guard(&infos) {
    infos = configured.infos;
    context.runtimeInfos = &infos;
    context.isInference = true;
    context.batchSize = 1;
    context.fixedShapes["input"] = input->shape();
    for (const std::string& output : configured.outputs) context.savedOutputs[output];
    network.calcShapes(context, false);
    tensors = network.createTensors(context);
    tensors["input"] = input.release();
    network.resizeTensors(context, tensors);
    network.prepareLoops(context);
  }
  void Step(const std::string& layer) { network.getLayerByName(layer)->fprop(tensors, storage, context); }

  const VazidaDivudad2& network;
  RuntimeInfos infos;
  RuntimeInfosGuard guard;
  PropagationInfo context;
  TensorMap tensors;
  TensorMapGuard cleanup{tensors};
  BlockStorage storage;
};

TEST(NetworkRun, TensorsAreFreedAfterTheirLastConsumer) {
  const auto network = LoadModel(Fixture("models/two_consumers/nn_info.json"));
  const auto configured = Configure(*network, {"input"}, {"b", "d"});
  const std::vector<float> x{1, 2, 3, 4, 5, 6};
  Application run(*network, configured, FloatTensor(TensorShape(1, 2, 3, 1), x));
  run.Step("a");
  EXPECT_EQ(run.tensors.count("input"), 1u);  // no layer: never freed by a step
  run.Step("b");
  EXPECT_EQ(run.tensors.count("a"), 1u);  // "c" still reads it
  run.Step("c");
  EXPECT_EQ(run.tensors.count("a"), 0u);
  run.Step("d");
  EXPECT_EQ(run.tensors.count("b"), 1u);  // a requested output stays
  EXPECT_EQ(run.tensors.count("c"), 0u);
  std::vector<float> b, d;
  for (float v : x) {
    b.push_back(v + 1 + 10);
    d.push_back((v + 1 + 10) + (v + 1 + 100));
  }
  EXPECT_EQ(Values(run.context.savedOutputs.at("b").at(0)), b);
  EXPECT_EQ(Values(run.context.savedOutputs.at("d").at(0)), d);
  EXPECT_EQ(Values(*run.tensors.at("d")), d);
}

TEST(NetworkRun, OnlyTheLayersTheOutputsNeedRun) {
  const auto network = LoadModel(Fixture("models/two_consumers/nn_info.json"));
  const auto configured = Configure(*network, {"input"}, {"b", "nothing"});
  EXPECT_TRUE(configured.infos.at("a").active);
  EXPECT_TRUE(configured.infos.at("b").keep);
  EXPECT_FALSE(configured.infos.at("c").active);
  EXPECT_FALSE(configured.infos.at("d").active);
  Application run(*network, configured, FloatTensor(TensorShape(1, 1, 1, 1), {1}));
  EXPECT_EQ(run.tensors.count("c"), 0u);
  EXPECT_EQ(run.infos.at("c").outputShape, nullptr);
  network->runInference(run.tensors, run.context);
  EXPECT_EQ(Values(run.context.savedOutputs.at("b").at(0)), std::vector<float>{12});
}

TEST(NetworkRun, LoopsRunTheirRepeats) {
  struct Case {
    const char* model;
    TensorShape input;
    std::vector<float> counts;  // the saved copy of "count" after each step
  };
  const Case cases[] = {
      {"loop_repeats", TensorShape(1, 1, 2, 1), {1, 2, 3}},
      {"loop_sequence", TensorShape(1, 2, 5, 1), {1, 2, 3, 4, 5}},  // the input's width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const auto network = LoadModel(Fixture(std::string("models/") + c.model + "/nn_info.json"));
    const auto outputs = Apply(Configure(*network, {"input"}, {"count", "jump"}),
                               FloatTensor(c.input, std::vector<float>(c.input.size(), 0.0f)));
    std::vector<float> counts;
    for (const CPUMatrixFloat& saved : outputs.at("count")) counts.push_back(Values(saved).at(0));
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(outputs.at("jump").size(), c.counts.size());
  }
}

TEST(NetworkRun, LoopTables) {
  const auto sequence = LoadModel(Fixture("models/loop_sequence/nn_info.json"));
  const auto configured = Configure(*sequence, {"input"}, {"jump"});
  RuntimeInfos infos = configured.infos;
  PropagationInfo context;
  context.runtimeInfos = &infos;
  context.fixedShapes["input"] = TensorShape(1, 2, 100, 1);
  sequence->calcShapes(context, false);
  context.isInference = true;
  EXPECT_EQ(sequence->getLoopRepeats(0, context), 100);
  context.isInference = false;  // training takes the goto's own repeats
  EXPECT_EQ(sequence->getLoopRepeats(0, context), 7);
  EXPECT_EQ(sequence->getLoopRepeats(1, context), -1);

  const auto gap = LoadModel(Fixture("models/loop_ids_gap/nn_info.json"));
  // The goto layers run only when an output needs them.
  const auto outputs = Apply(Configure(*gap, {"input"}, {"a", "b", "jb"}), FloatTensor(TensorShape(1, 1, 2, 1), {0, 0}));
  EXPECT_EQ(Values(outputs.at("a").back()).at(0), 2.0f);
  EXPECT_EQ(Values(outputs.at("b").back()).at(0), 4.0f);
  PropagationInfo loops;
  RuntimeInfos gapInfos = Configure(*gap, {"input"}, {"jb"}).infos;
  loops.runtimeInfos = &gapInfos;
  gap->prepareLoops(loops);
  EXPECT_EQ(loops.loopRepeats, (std::vector<std::int32_t>{2, -1, 4}));
  EXPECT_EQ(loops.loopIterations, (std::vector<std::int32_t>{0, 0, 0}));

  // A network without goto layers leaves the tables as they are.
  const auto plain = LoadModel(Fixture("models/two_consumers/nn_info.json"));
  loops.stepHistory.emplace_back();
  plain->prepareLoops(loops);
  EXPECT_EQ(loops.loopRepeats.size(), 3u);
  EXPECT_TRUE(loops.stepHistory.empty());
}

TEST(NetworkRun, ALoopWithoutRepeatsIsRefused) {
  const auto network = LoadModel(Fixture("models/loop_unbounded/nn_info.json"));
  EXPECT_EQ(ErrorOf([&] { Apply(Configure(*network, {"input"}, {"jump"}), FloatTensor(TensorShape(1, 1, 2, 1), {0, 0})); }),
            "Loop 0 of goto layer \"jump\" has no repeat count: repeats -1");
  const auto endless = LoadText(
      R"({"shape_map": {"input": [1, 1, 1]}, "layers": [{"name": "c", "type": "test_count", "inputs": "input"},
          {"name": "j", "type": "test_goto", "inputs": "c", "loop_id": 3, "repeats": 2000000, "goto_name": "c"}]})");
  EXPECT_EQ(ErrorOf([&] { Apply(Configure(*endless, {"input"}, {"j"}), FloatTensor(TensorShape(1, 1, 1, 1), {0})); }),
            "Loop 3 of goto layer \"j\" repeats 2000000 times, more than 1048576");
}

TEST(NetworkRun, JumpsToNoLayerEndThePass) {
  const auto network = LoadText(
      R"({"shape_map": {"input": [1, 1, 1]}, "layers": [{"name": "a", "type": "test_jump", "inputs": "input", "to": "nowhere"},
                                      {"name": "b", "type": "test_add", "inputs": "a", "add": 1}]})");
  const auto outputs = Apply(Configure(*network, {"input"}, {"a", "b"}), FloatTensor(TensorShape(1, 1, 1, 1), {1}));
  EXPECT_EQ(outputs.at("a").size(), 1u);
  EXPECT_TRUE(outputs.at("b").empty());
  // A jump pending over an inactive layer is still followed.
  const auto skip = LoadText(
      R"({"shape_map": {"input": [1, 1, 1]}, "layers": [{"name": "a", "type": "test_jump", "inputs": "input", "to": "c"},
                                      {"name": "b", "type": "test_add", "inputs": "input", "add": 5},
                                      {"name": "c", "type": "test_add", "inputs": "a", "add": 1}]})");
  const auto jumped = Apply(Configure(*skip, {"input"}, {"c"}), FloatTensor(TensorShape(1, 1, 1, 1), {1}));
  EXPECT_EQ(Values(jumped.at("c").at(0)), std::vector<float>{2});
}

TEST(NetworkRun, FailedStepsRaise) {
  const auto network = LoadModel(Fixture("models/fail_step/nn_info.json"));
  EXPECT_EQ(ErrorOf([&] { Apply(Configure(*network, {"input"}, {"broken"}), FloatTensor(TensorShape(1, 1, 2, 1), {0, 0})); }),
            "Layer \"broken\" (test_fail) failed with error NOT_SUPPORTED (-6)");
  const auto badType = LoadText(
      R"({"shape_map": {"input": [1, 1, 1]}, "layers": [{"name": "a", "type": "test_identity", "inputs": "input", "dt_src": "Real32",
                                       "dt_dst": "Bogus"}]})");
  EXPECT_EQ(ErrorOf([&] { Apply(Configure(*badType, {"input"}, {"a"}), FloatTensor(TensorShape(1, 1, 1, 1), {0})); }),
            "Assertion failed in createIMatrix::create: unrecognized matrix type\n");
  // Training tensors would live on an accelerator, which this system has not.
  const auto chain = LoadModel(Fixture("models/convert_u8/nn_info.json"));
  auto configured = Configure(*chain, {"input"}, {"back"});
  PropagationInfo training;
  training.runtimeInfos = &configured.infos;
  EXPECT_EQ(ErrorOf([&] { chain->createTensors(training); }), "Assertion failed in create\n");
}

TEST(NetworkRun, ResidualGraphConfiguresAtOnce) {
  // 40 blocks: every layer is reached along 2^k paths from the output.
  const auto network = LoadModel(Fixture("models/residual40/nn_info.json"));
  const auto configured = Configure(*network, {"input"}, {"sum39"});
  const auto outputs = Apply(configured, FloatTensor(TensorShape(1, 1, 2, 1), {1, -3}));
  EXPECT_EQ(Values(outputs.at("sum39").at(0)), (std::vector<float>{std::ldexp(1.0f, 40), std::ldexp(-3.0f, 40)}));
}

TEST(NetworkRun, ConcurrentApplicationsOfOneNetwork) {
  const auto network = LoadModel(Fixture("models/chain.bin"));
  const auto configured = Configure(*network, {"input"}, {"scale", "to_u8"});
  const std::vector<float> expected = testing::ReadArray<float>(Fixture("models/chain.expected.f32"));
  std::vector<int> good(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < good.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 25; ++k) {
        const auto outputs = Apply(configured, ConvertInput());
        good[i] += Values(outputs.at("scale").at(0)) == expected ? 1 : 0;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, std::vector<int>(8, 25));
}

}  // namespace
}  // namespace nnalgebra
