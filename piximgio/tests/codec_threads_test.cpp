// TIFF and JPEG 2000 loads on several threads at once: each stream's log must
// hold exactly the messages of its own file, as a load on one thread gives
// them, and nothing of the other threads' files.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"
#include "piximgio/tests/io_test_util.h"

namespace {

struct Input {
  std::vector<std::uint8_t> bytes;
  int result;
  std::string log;
};

void LoadOnce(const std::vector<std::uint8_t>& bytes, int& result, std::string& log) {
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  piximg::ImageGuard img;
  result = piximgio::AllocAndLoad(&img.get(), &stream, 0);
  log = stream.GetErrorText();
}

TEST(CodecThreads, EachStreamLogsOnlyItsOwnMessages) {
  std::vector<Input> inputs;
  for (const char* name : {"tiff_rgb8_lzw_strips.tif", "tiff_corrupt_lzw.tif", "tiff_ycbcr_jpeg.tif",
                           "jp2_rgb8.jp2", "j2k_no_tiles.j2k", "j2k_gray16.j2k"}) {
    Input in{piximgio_test::ReadBytes(piximgio_test::DataPath(name)), 0, {}};
    ASSERT_FALSE(in.bytes.empty()) << name;
    LoadOnce(in.bytes, in.result, in.log);
    inputs.push_back(std::move(in));
  }
  // A TIFF header whose version is wrong: its message names the bytes read.
  for (std::uint8_t v = 0x30; v < 0x34; ++v) {
    Input in{{'I', 'I', v, v, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {}};
    LoadOnce(in.bytes, in.result, in.log);
    inputs.push_back(std::move(in));
  }
  int with_messages = 0;
  for (const Input& in : inputs) with_messages += !in.log.empty();
  ASSERT_GE(with_messages, 6);  // the test means something only when logs differ

  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<int> mismatches{0};
  std::vector<std::string> first_error(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const Input& in = inputs[(t * 3 + round) % inputs.size()];
        int result = 0;
        std::string log;
        LoadOnce(in.bytes, result, log);
        if (result != in.result || log != in.log) {
          if (mismatches++ == 0) first_error[t] = "got [" + log + "], expected [" + in.log + "]";
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string errors;
  for (const auto& e : first_error) errors += e;
  EXPECT_EQ(mismatches.load(), 0) << errors;
}

}  // namespace
