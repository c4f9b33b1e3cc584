// Physical fields: defaults, the image container of the four-argument form,
// and copies that own their images.

#include <gtest/gtest.h>

#include "fpw/physical_field.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::fpw {
namespace {

using qz::utils::OverlayType;

// A 4 x 2 one-channel image of the value.
PixImg Image(std::uint8_t value) {
  PixImg image{};
  EXPECT_EQ(piximg::SetupPrototype(image, 4, 2, 1, TYP_UINT8), 0);
  EXPECT_EQ(piximg::Fill<std::uint8_t>(image, &value), 0);
  return image;
}

TEST(PhysicalField, Defaults) {
  const PhysicalField field;
  EXPECT_EQ(field.GetType(), PhysicalField::kTextField);
  EXPECT_TRUE(field.GetName().empty());
  EXPECT_EQ(field.GetQuadrangle().c.x, 0);
  EXPECT_EQ(field.GetTransform()[0][0], 1.0f);
  EXPECT_EQ(field.GetTransform()[0][1], 0.0f);
  EXPECT_EQ(field.GetImage(), nullptr);
  EXPECT_EQ(field.GetShearness(), 0.0);
  EXPECT_EQ(field.GetTopPadding(), 0);
  EXPECT_EQ(field.GetBottomPadding(), 0);
  ASSERT_EQ(field.GetOcrField().confidence.entries.size(), 1u);
}

TEST(PhysicalField, TheFourArgumentFormHasAnEmptyContainer) {
  const PhysicalField field(PhysicalField::kImageField, "tpl", qz::ocr::OcrField(qz::ocr::OcrString("x"), {}),
                            FieldQuad{{1, 2}, {3, 2}, {3, 4}, {1, 4}});
  EXPECT_EQ(field.GetType(), 1);
  EXPECT_EQ(field.GetName(), "tpl");
  EXPECT_EQ(field.GetQuadrangle().c.y, 4);
  ASSERT_NE(field.GetImage(), nullptr);
  EXPECT_FALSE(field.GetImage()->IsLeadOverlayAvailable());
}

TEST(PhysicalField, CopiesOwnTheirImages) {
  PhysicalField source(0, "tpl", {}, {});
  piximg::ImageGuard dark(Image(10));
  ASSERT_EQ(source.GetImage()->AddWorkingOverlay<std::uint8_t>(dark.get(), true), 0);
  source.GetShearness() = 0.25;
  source.GetTopPadding() = 3;

  PhysicalField copy(source);
  EXPECT_NE(copy.GetImage(), source.GetImage());
  EXPECT_EQ(copy.GetShearness(), 0.25);
  EXPECT_EQ(copy.GetTopPadding(), 3);
  piximg::ImageGuard light(Image(200));
  ASSERT_EQ(copy.GetImage()->AddWorkingOverlay<std::uint8_t>(light.get(), true), 0);
  EXPECT_EQ(piximg::GetLine<std::uint8_t>(copy.GetImage()->GetLeadOverlayRef(), 0)[0], 200);
  EXPECT_EQ(piximg::GetLine<std::uint8_t>(source.GetImage()->GetLeadOverlayRef(), 0)[0], 10);

  PhysicalField assigned;
  assigned = source;
  EXPECT_NE(assigned.GetImage(), source.GetImage());
  EXPECT_EQ(piximg::GetLine<std::uint8_t>(assigned.GetImage()->GetLeadOverlayRef(), 1)[3], 10);

  const PhysicalField bare;
  const PhysicalField bare_copy(bare);
  EXPECT_EQ(bare_copy.GetImage(), nullptr);

  // A move hands the container over.
  const auto container = source.GetImage();
  PhysicalField moved;
  moved = std::move(source);
  EXPECT_EQ(moved.GetImage(), container);
}

}  // namespace
}  // namespace qz::fpw
