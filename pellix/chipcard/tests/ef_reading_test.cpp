// Selection and whole-file reading over a scripted file card. Secure messaging
// is a transparent stand-in here (its own tests cover the cryptography), so the
// card sees the reader's READ BINARY requests as they are.

#include "pellix/chipcard/ef_reading.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace Ostrel::Chipcard {
namespace {

using pellix_testing::Bytes;
using pellix_testing::Hex;
using pellix_testing::ToHex;

// Protected data = the command data, then DO'97'; answers pass unchanged.
class TransparentMessaging : public SecureMessagingMethod {
 public:
  bool wrapCommand(const std::array<std::uint8_t, 4>&, int expectedLength, const Bytes& data,
                   Bytes& protectedData) override {
    protectedData = data;
    protectedData.insert(protectedData.end(), {0x97, 0x01, static_cast<std::uint8_t>(expectedLength)});
    return true;
  }
  bool unwrapResponse(const Bytes& answer, Bytes& plain) override {
    if (refuse) return false;
    plain = answer;
    return true;
  }
  bool refuse = false;
};

// A card holding files by short EF identifier; READ BINARY as ISO 7816-4 has
// it, even INS (offset in P1-P2, or an SFI in P1) and odd INS (offset object).
class FileCard {
 public:
  explicit FileCard(std::map<int, Bytes> files) : files_(std::move(files)) {}

  Bytes operator()(const Bytes& command) {
    ++reads_;
    if (override_) {
      Bytes answer = override_(reads_, command);
      if (!answer.empty()) return answer;
    }
    const std::uint8_t ins = command[1];
    if (ins == 0xA4) return Hex("9000");
    const std::size_t lc = command[4];
    const Bytes data(command.begin() + 5, command.begin() + 5 + static_cast<std::ptrdiff_t>(lc));
    const std::size_t le = data[data.size() - 1];
    std::uint64_t offset = 0;
    if (ins == 0xB0 && (command[2] & 0x80)) {
      current_ = command[2] & 0x1F;
      offset = command[3];
    } else if (ins == 0xB0) {
      offset = (std::uint64_t{command[2]} << 8) | command[3];
    } else {  // B1: DO'54' leads the data
      for (std::size_t i = 0; i < data[1]; ++i) offset = (offset << 8) | data[2 + i];
    }
    const Bytes& file = files_.at(current_);
    const std::size_t available = offset < file.size() ? file.size() - offset : 0;
    if (ins == 0xB0) {
      const std::size_t n = std::min(le, available);
      Bytes answer(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + n));
      answer.insert(answer.end(), {0x90, 0x00});
      return answer;
    }
    const std::size_t n = std::min(le - (le - 2 < 0x80 ? 2 : 3), available);
    Bytes answer = {0x53};
    if (n >= 0x80) answer.push_back(0x81);
    answer.push_back(static_cast<std::uint8_t>(n));
    answer.insert(answer.end(), file.begin() + static_cast<std::ptrdiff_t>(offset),
                  file.begin() + static_cast<std::ptrdiff_t>(offset + n));
    answer.insert(answer.end(), {0x90, 0x00});
    return answer;
  }

  // Answers the n-th command (counted from 1) differently; empty: as usual.
  std::function<Bytes(int n, const Bytes& command)> override_;

 private:
  std::map<int, Bytes> files_;
  int current_ = 0;
  int reads_ = 0;
};

Bytes LengthField(std::size_t n) {
  if (n < 0x80) return {static_cast<std::uint8_t>(n)};
  Bytes digits;
  for (; n != 0; n >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(n & 0xFF));
  digits.insert(digits.begin(), static_cast<std::uint8_t>(0x80 | digits.size()));
  return digits;
}

// A file of `size` bytes whose tag 04 and length announce exactly that size.
Bytes FileOfSize(std::size_t size) {
  for (std::size_t header = 2;; ++header) {
    const Bytes length = LengthField(size - header);
    if (1 + length.size() != header) continue;
    Bytes file = pellix_testing::Concat({{0x04}, length});
    for (std::size_t i = file.size(); i < size; ++i) file.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return file;
  }
}

class ProgressLog : public ICaseCallbacks {
 public:
  void onProgress(int stage, int percent) override { reports.emplace_back(stage, percent); }
  std::vector<std::pair<int, int>> reports;
};

struct ReadRun {
  Bytes output;
  std::vector<Bytes> commands;
  std::vector<std::pair<int, int>> progress;
};

ReadRun Read(FileCard card, std::uint8_t sfi = 2) {
  pellix_testing::ScriptedConnection* view = nullptr;
  auto connection = pellix_testing::Scripted(std::ref(card), &view);
  TransparentMessaging messaging;
  ProgressLog progress;
  std::promise<void> stop;
  std::future<void> signal = stop.get_future();
  ReadRun run;
  readEF(connection, sfi, messaging, run.output, &progress, signal);
  run.commands = view->commands;
  run.progress = progress.reports;
  return run;
}

struct ChunkCase {
  const char* shows;
  std::size_t size;
  std::vector<std::size_t> chunks;
  std::vector<int> progress;
};

class ChunkPlanTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkPlanTest, ReadsTheWholeFileInChunksOfItsSizeClass) {
  const ChunkCase& c = GetParam();
  const Bytes file = FileOfSize(c.size);
  ASSERT_EQ(file.size(), c.size);
  const ReadRun run = Read(FileCard({{2, file}}));
  EXPECT_EQ(run.output, file) << c.shows;

  // The size step (SFI 2, 16 bytes), then one READ BINARY per chunk.
  ASSERT_EQ(run.commands.size(), c.chunks.size() + 1) << c.shows;
  EXPECT_EQ(ToHex(run.commands[0]), "0CB0820003970110" "00") << c.shows;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    const Bytes& command = run.commands[i + 1];
    EXPECT_EQ(command[2], offset >> 8) << c.shows;
    EXPECT_EQ(command[3], offset & 0xFF) << c.shows;
    EXPECT_EQ(command[command.size() - 2], c.chunks[i]) << c.shows;  // DO'97'
    offset += c.chunks[i];
  }
  std::vector<int> percents;
  for (const auto& [stage, percent] : run.progress) {
    EXPECT_EQ(stage, 2);
    percents.push_back(percent);
  }
  EXPECT_EQ(percents, c.progress) << c.shows;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ChunkPlanTest,
    testing::Values(ChunkCase{"63 bytes in chunks of 16", 63, {16, 16, 16, 15}, {0, 25, 50, 76, 100}},
                    ChunkCase{"64 bytes in one chunk of 64", 64, {64}, {0, 100}},
                    ChunkCase{"256 bytes in four chunks of 64", 256, {64, 64, 64, 64}, {0, 25, 50, 75, 100}},
                    ChunkCase{"257 bytes in 223 and 34", 257, {223, 34}, {0, 86, 100}}));

TEST(EfReading, FilesPast32KbAreReadWithOddInsAndAnOffsetObject) {
  const Bytes file = FileOfSize(70000);
  const ReadRun run = Read(FileCard({{2, file}}));
  EXPECT_EQ(run.output, file);
  std::size_t evenReads = 0;
  std::size_t oddReads = 0;
  for (std::size_t i = 1; i < run.commands.size(); ++i) {
    const Bytes& command = run.commands[i];
    if (command[1] == 0xB0) {
      ++evenReads;
      EXPECT_EQ(command[2] & 0x80, 0) << "P1 must never look like a short EF identifier";
    } else {
      ASSERT_EQ(command[1], 0xB1);
      EXPECT_EQ(command[2], 0x00);
      EXPECT_EQ(command[3], 0x00);
      ++oddReads;
    }
  }
  EXPECT_EQ(evenReads, (32768 + 222) / 223);  // chunks starting below 32768
  EXPECT_EQ(evenReads + oddReads, (70000 + 222) / 223);
  // The first odd read starts at 32781 (147 * 223); offsets take 2 and then 3 bytes.
  const Bytes& firstOdd = run.commands[1 + evenReads];
  EXPECT_EQ(ToHex(Bytes(firstOdd.begin() + 5, firstOdd.begin() + 9)), "5402800D");
  EXPECT_EQ(firstOdd[firstOdd.size() - 2], 223 + 3);  // DO'97' counts DO'53''s header
  const Bytes& last = run.commands.back();
  EXPECT_EQ(ToHex(Bytes(last.begin() + 5, last.begin() + 7)), "5403");
}

TEST(EfReading, ChunksThatComeBackOtherThanAskedFailTheRead) {
  struct Case {
    const char* shows;
    std::function<Bytes(int, const Bytes&)> answer;
  };
  const Bytes file = FileOfSize(300);
  const Case cases[] = {
      {"a chunk one byte short with 90 00",
       [&](int n, const Bytes&) {
         return n == 2 ? pellix_testing::Concat({Bytes(file.begin(), file.begin() + 222), Hex("9000")})
                       : Bytes{};
       }},
      {"a chunk one byte long",
       [&](int n, const Bytes&) {
         return n == 2 ? pellix_testing::Concat({Bytes(file.begin(), file.begin() + 224), Hex("9000")})
                       : Bytes{};
       }},
      {"an empty chunk", [&](int n, const Bytes&) { return n == 3 ? Hex("9000") : Bytes{}; }},
  };
  for (const Case& c : cases) {
    FileCard card({{2, file}});
    card.override_ = c.answer;
    try {
      Read(card);
      ADD_FAILURE() << c.shows << ": read";
    } catch (const BrokenChunkOf_EF& e) {
      EXPECT_STREQ(e.what(), "readEF") << c.shows;
    }
  }
}

TEST(EfReading, ChunkThatSecureMessagingRefusesAddsNothingAndFails) {
  FileCard card({{2, FileOfSize(100)}});
  auto connection = pellix_testing::Scripted(std::ref(card));
  TransparentMessaging messaging;
  std::promise<void> stop;
  std::future<void> signal = stop.get_future();
  Bytes output;
  // The size step passes; then every answer is refused.
  card.override_ = [&](int n, const Bytes&) {
    if (n == 2) messaging.refuse = true;
    return Bytes{};
  };
  EXPECT_THROW(readEF(connection, 2, messaging, output, nullptr, signal), BrokenChunkOf_EF);
  EXPECT_TRUE(output.empty());
}

TEST(EfReading, RefusedStatusWordsNameTheStep) {
  struct Case {
    const char* shows;
    int failingCommand;
    const char* operation;
  };
  for (const Case& c : {Case{"size step", 1, "get_EF_dataSize"}, Case{"a chunk", 3, "readEF"}}) {
    FileCard card({{2, FileOfSize(300)}});
    card.override_ = [&](int n, const Bytes&) { return n == c.failingCommand ? Hex("6982") : Bytes{}; };
    try {
      Read(card);
      ADD_FAILURE() << c.shows;
    } catch (const APDU_Fail& e) {
      EXPECT_STREQ(e.what(), c.operation);
      EXPECT_EQ(e.ins(), 0xB0);
      EXPECT_EQ(e.sw1(), 0x69);
      EXPECT_EQ(e.sw2(), 0x82);
    }
  }
}

TEST(EfReading, SizesThatCannotBeReadAreBrokenSizes) {
  struct Case {
    const char* shows;
    Bytes head;
  };
  const Case cases[] = {{"indefinite length", Hex("30 80 0102030405060708090A0B0C0D0E")},
                        {"no bytes", {}},
                        {"past the largest file", Hex("04 84 01000001 000102030405060708090A")}};
  for (const Case& c : cases) {
    FileCard card({{2, FileOfSize(100)}});
    card.override_ = [&](int n, const Bytes&) {
      return n == 1 ? pellix_testing::Concat({c.head, Hex("9000")}) : Bytes{};
    };
    EXPECT_THROW(Read(card), BrokenSizeOf_EF) << c.shows;
  }
  FileCard cutOff({{2, FileOfSize(100)}});
  cutOff.override_ = [](int n, const Bytes&) { return n == 1 ? Hex("7F61 8301 9000") : Bytes{}; };
  EXPECT_THROW(Read(cutOff), Crypto::CryptoLibException);
}

TEST(EfReading, StopSignalBeforeTheReadLetsOnlyTheSizeStepRun) {
  FileCard card({{2, FileOfSize(100)}});
  pellix_testing::ScriptedConnection* view = nullptr;
  auto connection = pellix_testing::Scripted(std::ref(card), &view);
  TransparentMessaging messaging;
  ProgressLog progress;
  std::promise<void> stop;
  std::future<void> signal = stop.get_future();
  stop.set_value();
  Bytes output;
  EXPECT_THROW(readEF(connection, 2, messaging, output, &progress, signal), TerminateException);
  EXPECT_EQ(view->commands.size(), 1u);
  EXPECT_EQ(progress.reports, (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST(EfReading, BrokenStopPromiseSurfacesAsFutureError) {
  FileCard card({{2, FileOfSize(100)}});
  auto connection = pellix_testing::Scripted(std::ref(card));
  TransparentMessaging messaging;
  std::future<void> signal;
  { std::promise<void> stop; signal = stop.get_future(); }
  Bytes output;
  try {
    readEF(connection, 2, messaging, output, nullptr, signal);
    FAIL() << "read";
  } catch (const std::future_error& e) {
    EXPECT_EQ(e.code(), std::future_errc::broken_promise);
  }
}

TEST(EfReading, CheckTerminateOnOtherFutures) {
  std::future<void> none;
  EXPECT_THROW(checkTerminate(none), std::future_error);
  std::future<void> deferred = std::async(std::launch::deferred, [] {});
  EXPECT_NO_THROW(checkTerminate(deferred));
  std::promise<void> pending;
  std::future<void> notReady = pending.get_future();
  EXPECT_NO_THROW(checkTerminate(notReady));
}

TEST(EfReading, SelectsTheLdsApplication) {
  pellix_testing::ScriptedConnection* view = nullptr;
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("9000"); }, &view);
  selectApp(connection, 0);
  ASSERT_EQ(view->commands.size(), 1u);
  EXPECT_EQ(ToHex(view->commands[0]), "00A4040C07A0000002471001");
}

TEST(EfReading, SelectFailures) {
  pellix_testing::ScriptedConnection* view = nullptr;
  auto connection = pellix_testing::Scripted([](const Bytes&) { return Hex("6A82"); }, &view);
  try {
    selectApp(connection, 0);
    FAIL() << "selected";
  } catch (const APDU_Fail& e) {
    EXPECT_STREQ(e.what(), "selectApp");
    EXPECT_EQ(e.ins(), 0xA4);
    EXPECT_EQ(e.sw1(), 0x6A);
    EXPECT_EQ(e.sw2(), 0x82);
  }
  view->commands.clear();
  try {
    selectApp(connection, 1);
    FAIL() << "selected";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "map::at");
  }
  EXPECT_TRUE(view->commands.empty());
}

}  // namespace
}  // namespace Ostrel::Chipcard
