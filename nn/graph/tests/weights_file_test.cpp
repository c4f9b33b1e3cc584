// Weights files: what protoc encodes reads back and is written back byte for
// byte; malformed files are errors naming the file; writing replaces the old
// file only when the new one is complete.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "nn/graph/tests/test_support.h"
#include "nn/graph/weights_file.h"

namespace nnalgebra {
namespace {

using testing::ErrorOf;
using testing::Fixture;
using testing::LocalPath;
using testing::ReadBytes;

pb::MatrixVector Read(const std::string& name) {
  pb::MatrixVector message;
  readMessageFile(LocalPath(Fixture("weights/" + name)), message);
  return message;
}

std::vector<float> FloatsOf(const pb::MatrixVector& message, const std::string& name) {
  std::unique_ptr<IMatrix2> t(IMatrix2::loadFromMatrixVector(message, name));
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(t->dataType(), DataType::Real32);
  return testing::Values(*t);
}

TEST(WeightsFile, RoundTripWithProtoc) {
  testing::ScratchDir dir;
  // protoc's bytes, read and written back.
  const pb::MatrixVector saved = Read("saved.pb");
  ASSERT_EQ(saved.matrices_size(), 2);
  writeMessageFile(dir.path() + "/a.pb", saved);
  EXPECT_EQ(ReadBytes(dir.path() + "/a.pb"), ReadBytes(Fixture("weights/saved.pb")));
  // The same entries made from tensors.
  pb::MatrixVector made;
  testing::FloatTensor(TensorShape(2, 1, 1, 3), {1, 2, 3, 4, 5, 6})->saveToMatrixVector(made, "weights");
  testing::FloatTensor(TensorShape(3, 1, 1, 1), {0.5f, -1, 2})->saveToMatrixVector(made, "biases");
  writeMessageFile(dir.path() + "/b.pb", made);
  EXPECT_EQ(ReadBytes(dir.path() + "/b.pb"), ReadBytes(Fixture("weights/saved.pb")));
  EXPECT_EQ(FloatsOf(saved, "weights"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(WeightsFile, WireForms) {
  EXPECT_EQ(Read("empty.pb").matrices_size(), 0);
  EXPECT_EQ(IMatrix2::loadFromMatrixVector(Read("empty.pb"), "weights"), nullptr);
  // A type outside 0..3 is dropped: the entry reads as float.
  const pb::MatrixVector typed = Read("type7.pb");
  EXPECT_FALSE(typed.matrices(0).has_type());
  EXPECT_EQ(FloatsOf(typed, "weights"), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(FloatsOf(typed, "biases"), std::vector<float>{0.25f});
  // Unpacked floats read like packed ones.
  EXPECT_EQ(FloatsOf(Read("unpacked.pb"), "weights"), (std::vector<float>{1.5f, -2.0f}));
  // Unknown fields nested within the limit are skipped.
  EXPECT_EQ(FloatsOf(Read("nested_10.pb"), "weights"), std::vector<float>{1.0f});
}

TEST(WeightsFile, MalformedFilesNameTheFile) {
  for (const char* name : {"truncated.pb", "garbage.pb", "nested_100.pb"}) {
    const std::string path = Fixture(std::string("weights/") + name);
    EXPECT_EQ(ErrorOf([&] { Read(name); }), "Weights file " + path + " is not a valid weights message") << name;
  }
  EXPECT_EQ(ErrorOf([&] { Read("absent.pb"); }), "Failed to load " + Fixture("weights/absent.pb"));
}

TEST(WeightsFile, LargerThanTheLibraryDefault) {
  testing::ScratchDir dir;
  const std::uint64_t count = (65u << 20) / 4 + 3;  // more than 64 MiB of floats
  CPUMatrixFloat big(TensorShape(count, 1, 1, 1));
  for (std::uint64_t i = 0; i < count; ++i) big.floats()[i] = static_cast<float>(i % 1000);
  pb::MatrixVector message;
  big.saveToMatrixVector(message, "weights");
  const std::string path = dir.path() + "/big.pb";
  writeMessageFile(path, message);
  ASSERT_GT(std::filesystem::file_size(path), 64u << 20);
  pb::MatrixVector read;
  readMessageFile(LocalPath(path), read);
  ASSERT_EQ(read.matrices_size(), 1);
  EXPECT_EQ(static_cast<std::uint64_t>(read.matrices(0).data_size()), count);
  EXPECT_EQ(read.matrices(0).data(static_cast<int>(count - 1)), static_cast<float>((count - 1) % 1000));
}

TEST(WeightsFile, FailedWriteKeepsTheOldFile) {
  testing::ScratchDir dir;
  const std::string path = dir.path() + "/w.pb";
  pb::MatrixVector small;
  testing::FloatTensor(TensorShape(1, 1, 1, 1), {7})->saveToMatrixVector(small, "weights");
  writeMessageFile(path, small);
  const std::string old = ReadBytes(path);

  pb::MatrixVector large;
  CPUMatrixFloat values(TensorShape(4096, 1, 1, 1));
  values.fill(1.0f);
  values.saveToMatrixVector(large, "weights");
  // Files may not grow past 1 KiB while the write runs.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string error = ErrorOf([&] { writeMessageFile(path, large); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(error, "Cannot write weights file " + path + ": write: File too large");
  EXPECT_EQ(ReadBytes(path), old);
  std::size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) files += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  const std::string missing = dir.path() + "/no/such/dir/w.pb";
  EXPECT_EQ(ErrorOf([&] { writeMessageFile(missing, small); }),
            "Cannot write weights file " + missing + ": mkstemp: No such file or directory");
}

TEST(WeightsFile, PutMatrixReplacesEntriesOfItsName) {
  pb::MatrixVector message;
  testing::FloatTensor(TensorShape(1, 1, 1, 1), {1})->saveToMatrixVector(message, "weights");
  testing::FloatTensor(TensorShape(1, 1, 1, 1), {2})->saveToMatrixVector(message, "biases");
  testing::FloatTensor(TensorShape(1, 1, 1, 1), {3})->saveToMatrixVector(message, "weights");
  putMatrix(*testing::FloatTensor(TensorShape(2, 1, 1, 1), {4, 5}), message, "weights");
  putMatrix(*testing::FloatTensor(TensorShape(1, 1, 1, 1), {6}), message, "weightsInc");
  ASSERT_EQ(message.matrices_size(), 3);
  EXPECT_EQ(message.matrices(0).name(), "weights");
  EXPECT_EQ(message.matrices(1).name(), "biases");
  EXPECT_EQ(message.matrices(2).name(), "weightsInc");
  EXPECT_EQ(FloatsOf(message, "weights"), (std::vector<float>{4, 5}));
}

}  // namespace
}  // namespace nnalgebra
