#include "common/image_overlays_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/tests/image_test_util.h"
#include "common/testing/thrown.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using namespace qz::common::testing;

std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed = 11) {
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

// A horizontal generator that copies its source and counts its calls.
ImageOverlaysContainer::HorizontalFunction CountingCopy(std::atomic<int>& calls) {
  return [&calls](const PixImg& src, PixImg& dst) {
    ++calls;
    if (piximg::ClonePrototype(dst, src) != 0 || piximg::Copy<std::uint8_t>(dst, src) != 0)
      throw std::runtime_error("copy failed");
  };
}

TEST(ImageOverlaysContainer, FreshContainerHasNothing) {
  auto container = ImageOverlaysContainer::Create();
  for (int t = 0; t <= 19; ++t) EXPECT_FALSE(container->IsAvailable(static_cast<OverlayType>(t))) << t;
  EXPECT_EQ(container->GetWidth(), -1);
  EXPECT_EQ(container->GetHeight(), -1);
  EXPECT_EQ(container->GetLeadOverlayType(), OverlayType::COUNT);
  EXPECT_FALSE(container->IsLeadOverlayAvailable());
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetPtr(OverlayType::GRAYSCALE); }),
            "Cannot generate an overlay\n");
  // Types without a slot are refused, never read past the slots.
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetPtr(OverlayType::COUNT); }),
            "Cannot GetPtr to overlay image");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetRef(static_cast<OverlayType>(-3)); }),
            "Cannot GetPtr to overlay image");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetLeadOverlayRef(); }),
            "Cannot GetPtr to overlay image");
  EXPECT_FALSE(container->IsAvailable(static_cast<OverlayType>(40)));
}

TEST(ImageOverlaysContainer, ProcessingTypeNames) {
  EXPECT_EQ(ImageOverlaysContainer::GetOvTypeByImgProcType("ovd"), OverlayType::VIS_SIDE_LIGHT);
  EXPECT_EQ(ImageOverlaysContainer::GetOvTypeByImgProcType("rgb"), OverlayType::VIS);
  EXPECT_EQ(ImageOverlaysContainer::GetOvTypeByImgProcType("rgb_grayscale"), OverlayType::GRAYSCALE);
  EXPECT_EQ(ImageOverlaysContainer::GetOvTypeByImgProcType("ir_grayscale"), OverlayType::IR_GRAYSCALE);
  EXPECT_EQ(ImageOverlaysContainer::GetOvTypeByImgProcType("count"), OverlayType::COUNT);
  EXPECT_EQ(ThrownText<std::invalid_argument>([] { ImageOverlaysContainer::GetOvTypeByImgProcType("VIS"); }),
            "ImageOverlaysContainer::GetOvTypeByImgProcType: VIS is invalid");
}

TEST(ImageOverlaysContainer, DeclaredSizeNeverThrows) {
  auto container = ImageOverlaysContainer::Create();
  EXPECT_EQ(container->GetDeclaredSize().width, 0);
  container->SetSize(12, 7);
  EXPECT_EQ(container->GetDeclaredSize().width, 12);
  EXPECT_EQ(container->GetDeclaredSize().height, 7);
  PixImg frame = MakePixImg(9, 5, 1, Noise(9 * 5));
  auto loaded = ImageOverlaysContainer::Create();
  ASSERT_EQ(loaded->AddImageOverlay<std::uint8_t>(frame, OverlayType::GRAYSCALE), 0);
  piximg::FreeImage(frame);
  EXPECT_THROW(loaded->GetWidth(), std::invalid_argument);
  EXPECT_EQ(loaded->GetDeclaredSize().width, 9);
  EXPECT_EQ(loaded->GetDeclaredSize().height, 5);
}

TEST(ImageOverlaysContainer, VisibleFrameServesItsBasicRenditions) {
  const std::vector<std::uint8_t> samples = Noise(9 * 5 * 3);
  PixImg frame = MakePixImg(9, 5, 3, samples);
  auto container = ImageOverlaysContainer::Create();
  ASSERT_EQ(container->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS), 0);
  // The container keeps a copy: the caller's frame may go.
  piximg::GetLine(frame, 0)[0] ^= 0xFF;
  piximg::FreeImage(frame);
  EXPECT_EQ(Samples(container->GetRef(OverlayType::VIS)), samples);
  EXPECT_EQ(container->GetLeadOverlayType(), OverlayType::VIS);
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetWidth(); }), "Incorrect usage of GetWidth\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { container->GetHeight(); }), "Incorrect usage of GetHeight\n");

  const PixImg& gray = container->GetRef(OverlayType::GRAYSCALE);
  const PixImg& real = container->GetRef(OverlayType::GRAYSCALE_REAL32);
  const PixImg& inverted = container->GetRef(OverlayType::INVERTED);
  const PixImg& mask = container->GetRef(OverlayType::MASK);
  ASSERT_EQ(gray.channels, 1);
  ASSERT_EQ(real.scalar_type, TYP_REAL32);
  ASSERT_EQ(inverted.channels, 3);
  ASSERT_EQ(mask.channels, 1);
  ASSERT_EQ(mask.width, 9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      const std::uint8_t* p = &samples[(y * 9 + x) * 3];
      const int mean = (p[0] + p[1] + p[2] + 1) / 3;
      EXPECT_EQ(piximg::GetLine(gray, y)[x], mean);
      EXPECT_EQ(piximg::GetLine<float>(real, y)[x], static_cast<float>(mean) * static_cast<float>(1.0 / 255.0));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(piximg::GetLine(inverted, y)[x * 3 + c], 255 - p[c]);
      EXPECT_EQ(piximg::GetLine(mask, y)[x], 255);
    }
}

TEST(ImageOverlaysContainer, SixteenThreadsGetEveryRenditionComputedOnce) {
  PixImg frame = MakePixImg(64, 48, 3, Noise(64 * 48 * 3));
  auto container = ImageOverlaysContainer::Create();
  ASSERT_EQ(container->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS), 0);
  piximg::FreeImage(frame);
  std::atomic<int> contrast_calls{0}, patch_calls{0};
  container->AddHorizontal(CountingCopy(contrast_calls), OverlayType::GRAYSCALE, OverlayType::AUTO_CONTRAST, false);
  container->AddHorizontal(CountingCopy(patch_calls), OverlayType::AUTO_CONTRAST, OverlayType::PATCH_PASS, false);

  const OverlayType wanted[] = {OverlayType::GRAYSCALE, OverlayType::GRAYSCALE_REAL32, OverlayType::INVERTED,
                                OverlayType::MASK, OverlayType::PATCH_PASS, OverlayType::AUTO_CONTRAST};
  constexpr int kThreads = 16;
  std::vector<std::vector<const PixImg*>> seen(kThreads);
  std::atomic<int> ready{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      try {
        // Each thread walks the slots in its own order.
        for (int i = 0; i < 6; ++i) seen[t].push_back(container->GetPtr(wanted[(i + t) % 6]));
      } catch (...) {
        ++failures;  // a second computation would fail in its prototype step
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(contrast_calls.load(), 1);
  EXPECT_EQ(patch_calls.load(), 1);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[t][i], container->GetPtr(wanted[(i + t) % 6]));
  EXPECT_EQ(Samples(container->GetRef(OverlayType::PATCH_PASS)), Samples(container->GetRef(OverlayType::GRAYSCALE)));
}

TEST(ImageOverlaysContainer, EdgesAndTheirErrors) {
  auto container = ImageOverlaysContainer::Create();
  std::atomic<int> first{0}, second{0};
  container->AddHorizontal(CountingCopy(first), OverlayType::VIS, OverlayType::PATCH_PASS, false);
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] {
              container->AddHorizontal(CountingCopy(second), OverlayType::VIS, OverlayType::PATCH_PASS, false);
            }),
            "Trying to reinitialize function in overlay\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] {
              container->AddHorizontal(CountingCopy(second), OverlayType::WORKING, OverlayType::PATCH_PASS, false);
            }),
            "Trying to add Horizontal from/to Working image\n");
  // A second edge into the slot is kept but does not change its source.
  container->AddHorizontal(CountingCopy(second), OverlayType::GRAYSCALE, OverlayType::PATCH_PASS, false);
  PixImg frame = MakePixImg(4, 4, 3, Noise(48));
  container->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  container->GetPtr(OverlayType::PATCH_PASS);
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 0);
  EXPECT_EQ(container->GetRef(OverlayType::PATCH_PASS).channels, 3);
  // A source without a function to this slot.
  auto bare = ImageOverlaysContainer::Create();
  std::atomic<int> calls{0};
  bare->AddHorizontal(CountingCopy(calls), OverlayType::UV, OverlayType::IR, false);
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { bare->GetPtr(OverlayType::IR); }), "Cannot generate an overlay\n");
}

TEST(ImageOverlaysContainer, AGeneratorThatFailsOnceDoesNotPoisonTheSlot) {
  PixImg frame = MakePixImg(6, 4, 3, Noise(72));
  auto container = ImageOverlaysContainer::Create();
  container->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  int calls = 0;
  container->AddHorizontal(
      [&calls](const PixImg& src, PixImg& dst) {
        ++calls;
        if (piximg::ClonePrototype(dst, src) != 0) throw std::runtime_error("prototype refused");
        if (calls == 1) throw std::bad_alloc();  // after its prototype was allocated
        piximg::Copy<std::uint8_t>(dst, src);
      },
      OverlayType::VIS, OverlayType::SATUR_SUPPRESS, false);
  EXPECT_THROW(container->GetPtr(OverlayType::SATUR_SUPPRESS), std::bad_alloc);
  // The second attempt starts from an empty slot, so its prototype step
  // succeeds.
  EXPECT_TRUE(container->IsAvailable(OverlayType::SATUR_SUPPRESS));
  const PixImg& ready = container->GetRef(OverlayType::SATUR_SUPPRESS);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Samples(ready), Samples(container->GetRef(OverlayType::VIS)));
}

TEST(ImageOverlaysContainer, ChildTakesAReadyParentSlotInsteadOfComputingItsSource) {
  PixImg frame = MakePixImg(6, 4, 3, Noise(72));
  auto parent = ImageOverlaysContainer::Create();
  parent->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  parent->GetPtr(OverlayType::GRAYSCALE);
  std::vector<OverlayType> vertical_calls;
  auto child = ImageOverlaysContainer::Create();
  child->SetParent(
      parent,
      [&](const PixImg& parent_image, PixImg& dst, const OverlayType& type) {
        vertical_calls.push_back(type);
        piximg::ClonePrototype(dst, parent_image);
        piximg::Copy<std::uint8_t>(dst, parent_image);
      },
      6, 4);
  EXPECT_EQ(child->GetLeadOverlayType(), OverlayType::VIS) << "the parent's lead";
  EXPECT_TRUE(child->IsAvailable(OverlayType::GRAYSCALE));
  child->GetPtr(OverlayType::GRAYSCALE);
  EXPECT_EQ(vertical_calls, std::vector<OverlayType>{OverlayType::GRAYSCALE});
  EXPECT_FALSE(child->IsAvailable(OverlayType::WORKING));
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { child->GetPtr(OverlayType::WORKING); }),
            "Cannot GetPtr to overlay image");
  // INVERTED comes from the child's VIS (its source), which comes from the parent.
  child->GetPtr(OverlayType::INVERTED);
  EXPECT_EQ(vertical_calls, (std::vector<OverlayType>{OverlayType::GRAYSCALE, OverlayType::VIS}));

  auto orphan = ImageOverlaysContainer::Create();
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { orphan->SetParentImpl(parent, nullptr); }),
            "Undefined width height for overlay\n");
  orphan->SetSize(6, 4);
  orphan->SetParentImpl(parent, nullptr);
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { orphan->GetPtr(OverlayType::MASK); }),
            "Cannot get vertical edge for overlay\n");
}

TEST(ImageOverlaysContainer, SetParentCopiesOnlyInheritedEdges) {
  PixImg frame = MakePixImg(4, 4, 3, Noise(48));
  auto parent = ImageOverlaysContainer::Create();
  parent->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  std::atomic<int> inherited_calls{0}, private_calls{0}, own_calls{0}, vertical_calls{0};
  parent->AddHorizontal(CountingCopy(inherited_calls), OverlayType::VIS, OverlayType::PATCH_PASS, true);
  parent->AddHorizontal(CountingCopy(private_calls), OverlayType::VIS, OverlayType::FINGERS_DETECTOR, false);
  auto child = ImageOverlaysContainer::Create();
  child->AddHorizontal(CountingCopy(own_calls), OverlayType::VIS, OverlayType::PATCH_PASS, false);
  child->SetParent(
      parent,
      [&](const PixImg& parent_image, PixImg& dst, const OverlayType&) {
        ++vertical_calls;
        piximg::ClonePrototype(dst, parent_image);
        piximg::Copy<std::uint8_t>(dst, parent_image);
      },
      4, 4);
  // The parent's inherited edge replaced the child's own one.
  child->GetPtr(OverlayType::PATCH_PASS);
  EXPECT_EQ(inherited_calls.load(), 1);
  EXPECT_EQ(own_calls.load(), 0);
  EXPECT_EQ(vertical_calls.load(), 1) << "the child's VIS";
  // The edge that is not inherited stays the parent's: the child takes the
  // parent's result.
  child->GetPtr(OverlayType::FINGERS_DETECTOR);
  EXPECT_EQ(private_calls.load(), 1);
  EXPECT_EQ(vertical_calls.load(), 2);
}

TEST(ImageOverlaysContainer, CopyOwnsItsPixels) {
  PixImg frame = MakePixImg(5, 3, 1, Noise(15));
  ImageOverlaysContainer original;
  original.AddImageOverlay<std::uint8_t>(frame, OverlayType::GRAYSCALE);
  original.AddWorkingOverlay<std::uint8_t>(frame, false);
  piximg::FreeImage(frame);
  ImageOverlaysContainer copy(original);
  EXPECT_EQ(copy.GetLeadOverlayType(), OverlayType::WORKING);
  for (OverlayType type : {OverlayType::GRAYSCALE, OverlayType::WORKING, OverlayType::MASK}) {
    EXPECT_NE(copy.GetPtr(type)->p_zero_line, original.GetPtr(type)->p_zero_line);
    EXPECT_EQ(Samples(copy.GetRef(type)), Samples(original.GetRef(type)));
  }
}

}  // namespace
