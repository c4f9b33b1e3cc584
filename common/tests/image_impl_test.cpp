#include "common/image_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/image/image_guarded_call.h"
#include "common/tests/image_test_util.h"
#include "piximg/record.h"

namespace {

using qz::common::BaseException;
using qz::common::Image;
using qz::common::ImageImpl;
using qz::common::Size;
using namespace qz::common::testing;

// The exception's class name and message, or ("", "") when nothing is thrown.
std::pair<std::string, std::string> Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const BaseException& e) {
    return {e.ExceptionClassName(), e.what()};
  }
  return {"", ""};
}

std::vector<std::uint8_t> Ramp(std::size_t n, int start = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(start + 7 * i);
  return v;
}

TEST(ImageImpl, NewImageIsEmpty) {
  ImageImpl image;
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_EQ(image.GetNumberOfLayers(), 0);
  EXPECT_FALSE(image.HasLayers());
  EXPECT_FALSE(image.IsMemoryOwner());
  EXPECT_EQ(image.GetUnsafeBufferPtr(), nullptr);
  EXPECT_EQ(image.IsAllocated(), 1);
  for (Image* clone : {image.CloneDeep(), image.CloneShallow()}) {
    std::unique_ptr<Image> owned(clone);
    EXPECT_EQ(owned->GetWidth(), 0);
    EXPECT_EQ(owned->GetUnsafeBufferPtr(), nullptr);
  }
}

TEST(ImageImpl, BufferConstructorCopiesIntoAlignedRowsOfItsOwn) {
  // 5 x 2 RGB rows of 20 bytes: the image's own stride is 15 rounded up to 16.
  std::vector<std::uint8_t> buffer(40);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
  ImageImpl image(buffer.data(), 40, 5, 2, 20, 3);
  EXPECT_TRUE(image.IsMemoryOwner());
  EXPECT_EQ(image.GetStride(), 16);
  EXPECT_EQ(image.GetChannels(), 3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.GetUnsafeBufferPtr()) % 16, 0u);
  std::vector<std::uint8_t> expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 15; ++x) expected.push_back(static_cast<std::uint8_t>(y * 20 + x));
  EXPECT_EQ(Samples(image), expected);
  std::memset(buffer.data(), 0, buffer.size());
  EXPECT_EQ(Samples(image), expected) << "the caller's buffer is not referenced afterwards";
}

TEST(ImageImpl, BufferConstructorRefusesBuffersThatDisagreeWithTheirShape) {
  const std::string mismatch = "Image ctor from data buffer: stride * height should be equal to data_length";
  std::vector<std::uint8_t> buffer(64, 1);
  struct Case {
    const char* what;
    int data_length, width, height, stride, channels;
    const char* exception;
    std::string message;
  };
  const Case cases[] = {
      {"one byte short", 63, 4, 4, 16, 1, "InvalidArgumentException", mismatch},
      // 65536 * 65537 wraps to 65536 in 32 bits; the 64-bit test sees it.
      {"product wrapping in 32 bits", 65536, 65536, 65537, 65536, 1, "InvalidArgumentException", mismatch},
      {"negative stride and length", -64, 4, 4, -16, 1, "InvalidArgumentException",
       "Image ctor from data buffer: stride and data_length must not be negative"},
      {"zero stride with rows to read", 0, 4, 4, 0, 1, "InvalidArgumentException", mismatch},
      {"stride below a row", 16, 8, 2, 8, 3, "InternalException", ""},
      {"negative width", 64, -4, 4, 16, 1, "InternalException", ""},
      {"no channels", 64, 4, 4, 16, 0, "InternalException", ""},
  };
  for (const Case& c : cases) {
    const auto [name, message] = Thrown([&] {
      ImageImpl image(buffer.data(), c.data_length, c.width, c.height, c.stride, c.channels);
    });
    EXPECT_EQ(name, c.exception) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message) << c.what;
    }
    if (std::string(c.exception) == "InternalException") {
      EXPECT_NE(message.find("piximg::WrapAlignedBuffer("), std::string::npos) << c.what << ": " << message;
    }
  }
  const auto [name, message] = Thrown([&] { ImageImpl image(nullptr, 16, 4, 4, 4, 1); });
  EXPECT_EQ(name, "InternalException") << "a null buffer";
}

TEST(ImageImpl, LayersKeepByteWiseNameOrderAndSize) {
  auto image = MakeImage(3, 2, 3, Ramp(18));
  image->SetLayer("uv", *MakeImage(3, 2, 1, Ramp(6, 1)));
  image->SetLayer("irx", *MakeImage(3, 2, 1, Ramp(6, 2)));
  image->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6, 3)));
  std::vector<std::string> names;
  for (auto it = image->LayersBegin(); it != image->LayersEnd(); ++it) names.push_back(it.GetKey());
  EXPECT_EQ(names, (std::vector<std::string>{"ir", "irx", "uv"}));
  EXPECT_EQ(Samples(image->GetLayer("ir")), Ramp(6, 3));
  EXPECT_EQ(image->GetLayerPtr("uv"), &image->GetLayer("uv"));
  image->RemoveLayer("nothing");
  EXPECT_EQ(image->GetNumberOfLayers(), 3);
  image->RemoveLayer("irx");
  EXPECT_FALSE(image->HasLayer("irx"));
  EXPECT_EQ(Thrown([&] { image->GetLayer("irx"); }),
            std::make_pair(std::string("InvalidKeyException"), std::string("Image::GetLayer: layer does not exist")));
  EXPECT_EQ(Thrown([&] { image->GetLayerPtr("irx"); }).second, "Image::GetLayerPtr: layer does not exist");
}

TEST(ImageImpl, SetLayerChecksInOrderAndLeavesTheImageAsItWas) {
  auto image = MakeImage(3, 2, 3, Ramp(18));
  image->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6)));
  auto layered = MakeImage(3, 2, 1, Ramp(6));
  layered->SetLayer("x", *MakeImage(3, 2, 1, Ramp(6)));
  auto wider = MakeImage(4, 2, 1, Ramp(8));
  // Has layers and an existing name: the first check speaks.
  EXPECT_EQ(Thrown([&] { image->SetLayer("ir", *layered); }),
            std::make_pair(std::string("InvalidArgumentException"),
                           std::string("Image::SetLayer: input Image has its own layers")));
  EXPECT_EQ(Thrown([&] { image->SetLayer("ir", *wider); }),
            std::make_pair(std::string("InvalidKeyException"), std::string("Image::SetLayer: layer is already exists")));
  EXPECT_EQ(Thrown([&] { image->SetLayer("uv", *wider); }).second, "Image::SetLayer: input Image has different size");
  EXPECT_EQ(image->GetNumberOfLayers(), 1);

  // A failed SetLayerWithOwnership leaves the image with the caller.
  Image* raw = wider.release();
  EXPECT_EQ(Thrown([&] { image->SetLayerWithOwnership("uv", raw); }).second,
            "Image::SetLayerWithOwnership: input Image has different size");
  delete raw;
  Image* fits = MakeImage(3, 2, 1, Ramp(6, 9)).release();
  image->SetLayerWithOwnership("uv", fits);
  EXPECT_EQ(image->GetLayerPtr("uv"), fits) << "the layer is the image itself";

  // SetLayer stores a copy.
  auto source = MakeImage(3, 2, 1, Ramp(6, 4));
  image->SetLayer("z", *source);
  source->Invert();
  EXPECT_EQ(Samples(image->GetLayer("z")), Ramp(6, 4));
}

TEST(ImageImpl, BufferAccessorsRefuseLayeredImagesWhileSizeAnswers) {
  auto image = MakeImage(3, 2, 3, Ramp(18));
  image->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6)));
  const std::vector<std::pair<std::function<void()>, std::string>> refused = {
      {[&] { image->GetStride(); }, "Image::GetStride: not supported when Image has layers"},
      {[&] { image->GetChannels(); }, "Image::GetChannels: not supported when Image has layers"},
      {[&] { image->GetUnsafeBufferPtr(); }, "Image::GetUnsafeBufferPtr: not supported when Image has layers"},
      {[&] { image->GetRequiredBufferLength(); },
       "Image::GetRequiredBufferLength: not supported when Image has layers"},
  };
  for (const auto& [call, message] : refused)
    EXPECT_EQ(Thrown(call), std::make_pair(std::string("NotSupportedException"), message));
  EXPECT_EQ(image->GetSize().width, 3);
  EXPECT_EQ(image->GetHeight(), 2);
  image->RemoveLayers();
  EXPECT_EQ(image->GetChannels(), 3);
  EXPECT_EQ(image->GetRequiredBufferLength(), 2 * 16);
}

TEST(ImageImpl, DeepCloneCopiesPixelsLayersAndAttachedData) {
  auto image = MakeImage(3, 2, 3, Ramp(18));
  image->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6, 5)));
  image->GetAttachedBytes() = {1, 2, 3};
  image->GetAttachedValue() = 42;
  std::unique_ptr<Image> clone(image->CloneDeep());
  auto& impl = dynamic_cast<ImageImpl&>(*clone);
  EXPECT_EQ(Samples(impl), Ramp(18));
  EXPECT_EQ(Samples(impl.GetLayer("ir")), Ramp(6, 5));
  EXPECT_EQ(impl.GetAttachedBytes(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(impl.GetAttachedValue(), 42);
  EXPECT_NE(Record(impl).p_zero_line, Record(*image).p_zero_line);
}

TEST(ImageImpl, ShallowCloneSharesPixelsUntilItOwnsThem) {
  auto image = MakeImage(3, 2, 1, Ramp(6));
  std::unique_ptr<Image> view(image->CloneShallow());
  EXPECT_FALSE(view->IsMemoryOwner());
  EXPECT_EQ(Record(*view).p_zero_line, Record(*image).p_zero_line);
  Record(*image).p_zero_line[0] = 200;
  EXPECT_EQ(Samples(*view)[0], 200) << "writes through one are seen by the other";
  // Setting a layer makes the view own a copy; the source is unaffected later.
  view->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6)));
  EXPECT_TRUE(view->IsMemoryOwner());
  Record(*image).p_zero_line[0] = 1;
  EXPECT_EQ(Samples(*view)[0], 200);
}

TEST(ImageImpl, ShallowCloneOfALayeredImageOwnsBaseAndFirstLayerOnly) {
  auto image = MakeImage(3, 2, 1, Ramp(6));
  image->SetLayer("a", *MakeImage(3, 2, 1, Ramp(6)));
  image->SetLayer("b", *MakeImage(3, 2, 1, Ramp(6)));
  std::unique_ptr<Image> view(image->CloneShallow());
  EXPECT_TRUE(view->IsMemoryOwner());
  EXPECT_TRUE(view->GetLayer("a").IsMemoryOwner());
  EXPECT_FALSE(view->GetLayer("b").IsMemoryOwner());
  EXPECT_EQ(Record(view->GetLayer("b")).p_zero_line, Record(image->GetLayer("b")).p_zero_line);
}

TEST(ImageImpl, FailedCoreCallsBecomeEngineExceptionsWithTheCallText) {
  // An allocated image of width 0: the whole-image region is refused.
  std::uint8_t byte = 0;
  ImageImpl empty_width(&byte, 0, 0, 3, 0, 1);
  const auto [name, message] = Thrown([&] { std::unique_ptr<Image>(empty_width.CloneShallow()); });
  EXPECT_EQ(name, "InternalException");
  EXPECT_TRUE(std::regex_match(
      message, std::regex(R"(Call of \[piximg::GetRegion\( ret->piximg_, piximg_, 0, 0, piximg_\.width, piximg_\.height\)\] )"
                          R"(from \[qz::common::ImageImpl\* qz::common::ImageImpl::CloneShallowImpl\(\) const:[0-9]+\] )"
                          R"(failed with error CONTRACT_VIOLATION)")))
      << message;

  // Only 8-bit samples clone deeply.
  ImageImpl floats;
  ASSERT_EQ(piximg::SetupPrototype(*floats.GetPixImgImpl(), 2, 2, 1, TYP_REAL32), 0);
  const auto [deep_name, deep_message] = Thrown([&] { std::unique_ptr<Image>(floats.CloneDeep()); });
  EXPECT_EQ(deep_name, "InternalException");
  EXPECT_NE(deep_message.find("Call of [piximg::Copy<uint8_t>(ret->piximg_, piximg_)] from "
                              "[qz::common::ImageImpl* qz::common::ImageImpl::CloneDeepImpl() const:"),
            std::string::npos)
      << deep_message;
}

TEST(ImageImpl, ExceptionClassFollowsTheCodeTable) {
  // Codes -1 .. -9 of each family.
  const char* piximg_classes[] = {"InternalException",     "MemoryException",       "FileSystemException",
                                  "NotSupportedException", "FileSystemException",   "InternalException",
                                  "NotSupportedException", "NotSupportedException", "InternalException"};
  const char* core_classes[] = {"InvalidArgumentException", "MemoryException",       "NotSupportedException",
                                "InternalException",        "FileSystemException",   "NotSupportedException",
                                "InvalidStateException",    "InternalException",     "InternalException"};
  for (int code = -1; code >= -9; --code) {
    const auto piximg_thrown = Thrown([&] { qz::common::ThrowFailedPiximgCall("f(x)", "void g()", 7, code); });
    const auto core_thrown = Thrown([&] { qz::common::ThrowFailedCoreCall("f(x)", "void g()", 7, code); });
    EXPECT_EQ(piximg_thrown.first, piximg_classes[-code - 1]) << code;
    EXPECT_EQ(core_thrown.first, core_classes[-code - 1]) << code;
  }
  EXPECT_EQ(Thrown([] { qz::common::ThrowFailedCoreCall("f(x)", "void g()", 7, -7); }).second,
            "Call of [f(x)] from [void g():7] failed with error BAD_STATE");
  EXPECT_EQ(Thrown([] { qz::common::ThrowFailedPiximgCall("f(x)", "void g()", 7, -9); }).second,
            "Call of [f(x)] from [void g():7] failed with error UKNOWN_ERROR_CODE");
}

TEST(ImageImpl, ClearLeavesAnEmptyImageTwice) {
  auto image = MakeImage(3, 2, 1, Ramp(6));
  image->SetLayer("ir", *MakeImage(3, 2, 1, Ramp(6)));
  image->GetAttachedBytes() = {9};
  image->GetAttachedValue() = 3;
  for (int i = 0; i < 2; ++i) {
    image->Clear();
    EXPECT_EQ(image->GetWidth(), 0);
    EXPECT_FALSE(image->HasLayers());
    EXPECT_TRUE(image->GetAttachedBytes().empty());
    EXPECT_EQ(image->GetAttachedValue(), 0);
    EXPECT_EQ(image->IsAllocated(), 1);
  }
}

TEST(ImageImpl, CreationFunctionsHandOutImagesThroughTheInterface) {
  std::unique_ptr<Image> empty(qz::common::CreateEmptyImage());
  EXPECT_EQ(empty->GetWidth(), 0);
  std::vector<std::uint8_t> buffer = Ramp(12);
  std::unique_ptr<Image> made(qz::common::CreateImageFromBuffer(buffer.data(), 12, 4, 3, 4, 1));
  EXPECT_EQ(Samples(*made), buffer);
  EXPECT_EQ(Thrown([&] { qz::common::CreateImageFromBuffer(buffer.data(), 11, 4, 3, 4, 1); }).first,
            "InvalidArgumentException");
}

}  // namespace
