// Exposure, gain and automatic exposure: clamping, the command bytes, the
// EEPROM slot of each mode and speed, the stored readers, and the
// automatic-exposure block with its refusals.

#include <gtest/gtest.h>

#include "libvorn/exposure.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

using ExposureTest = VornTest;
constexpr int32_t kId = 0x1234;

struct SlotCase {
  uint8_t lights;
  int32_t frame, light;
  int slot;
};

TEST(ExposureSlot, ModesShareNineSlotsIn8BitArithmetic) {
  const SlotCase cases[] = {
      {2, 1, 2, 3},    // two lights, frame size 1, light 2
      {3, 0, 1, 0},    // the first mode
      {3, 0, 0, 0},    // light 0 reads slot n f
      {3, 2, 0, 6},
      {3, 2, 3, 8},
      {3, 3, 1, 0},    // modes beyond nine share slots
      {200, 2, 1, 0},  // 400 is 144 in 8 bits, a multiple of nine
      {200, 2, 3, 2},
  };
  for (const SlotCase& c : cases)
    EXPECT_EQ(vorn::ExposureSlot(c.lights, c.frame, c.light), c.slot) << int(c.lights) << " " << c.frame << " " << c.light;
  EXPECT_EQ(vorn::AecLightSlot(4), 0);
  EXPECT_EQ(vorn::AecLightSlot(3), 2);
  EXPECT_EQ(vorn::AecLightSlot(0), 0);
}

TEST_F(ExposureTest, ValuesAreClampedIntoTheCommand) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  const std::pair<int32_t, std::pair<uint8_t, uint8_t>> exposures[] = {
      {5000, {0x0F, 0xA0}}, {-5, {0, 0}}, {300, {0x01, 0x2C}}};
  for (const auto& [value, bytes] : exposures) {
    EXPECT_EQ(SetExposition(kId, value, 0), 0);
    const auto sent = camera->CommandsWithCode(0x51).back();
    EXPECT_EQ(sent[1], 0x01);
    EXPECT_EQ(sent[3], bytes.first) << value;
    EXPECT_EQ(sent[4], bytes.second) << value;
  }
  EXPECT_EQ(SetGlobalGain(kId, 300, 0), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x51).back()[4], 255);
  EXPECT_EQ(camera->CommandsWithCode(0x51).back()[1], 0x02);
}

// Two light modes, frame size 1, light 2: slot 3, at 0x140 on super speed
// and 0x143 on high speed.
struct SpeedCase {
  int speed;
  uint32_t exposure_address, gain_address;
};

class ExposureSlotTest : public VornTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ExposureSlotTest, StoredInTheModesSlot) {
  SimOptions options;
  options.speed = GetParam().speed;
  options.modes = {SimMode{320, 242, 0, 0xC1, 100, 16, 2, 1}, SimMode{320, 242, 0, 0xC1, 100, 16, 2, 1}};
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  ASSERT_EQ(SetFrameSizeMode(kId, 1, 0), 0);
  ASSERT_EQ(SetLightMode(kId, 2), 0);
  EXPECT_EQ(SetExposition(kId, 0x0321, 1), 0);
  EXPECT_EQ(SetGlobalGain(kId, 77, 1), 0);
  EXPECT_EQ(camera->EepromBytes(GetParam().exposure_address, 2), (std::vector<uint8_t>{0x21, 0x03}));
  EXPECT_EQ(camera->EepromByte(GetParam().gain_address), 77);
  int32_t value = 0;
  EXPECT_EQ(GetExposition(kId, &value), 0);
  EXPECT_EQ(value, 0x321);
  EXPECT_EQ(GetGlobalGain(kId, &value), 0);
  EXPECT_EQ(value, 77);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ExposureSlotTest,
                         ::testing::Values(SpeedCase{4, 0x140, 0x142}, SpeedCase{3, 0x143, 0x145}));

TEST_F(ExposureTest, ReadersReportTheStoredValueNotTheOneInEffect) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->EraseEeprom();
  int32_t value = 0;
  EXPECT_EQ(GetExposition(kId, &value), 0);
  EXPECT_EQ(value, 4000);  // 0xFFFF capped
  EXPECT_EQ(GetGlobalGain(kId, &value), 0);
  EXPECT_EQ(value, 255);
  EXPECT_EQ(SetExposition(kId, 100, 0), 0);
  EXPECT_EQ(GetExposition(kId, &value), 0);
  EXPECT_EQ(value, 4000);
}

TEST_F(ExposureTest, LightZeroStoresNothingButSends) {
  SimOptions options;
  options.pid = 0x0802;  // starts in light mode 0
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  const std::vector<uint8_t> before = camera->EepromBytes(0x100, 0x300);
  EXPECT_EQ(SetExposition(kId, 1234, 1), 0);
  EXPECT_EQ(SetGlobalGain(kId, 12, 1), 0);
  EXPECT_EQ(camera->EepromBytes(0x100, 0x300), before);
  EXPECT_EQ(camera->CommandsWithCode(0x51).size(), 2u);
}

TEST_F(ExposureTest, FailedStoreSendsNothing) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->Refuse(0xE1);
  camera->ClearCommands();
  EXPECT_EQ(SetExposition(kId, 100, 1), 12);
  EXPECT_TRUE(camera->CommandsWithCode(0x51).empty());
}

TEST_F(ExposureTest, AecBlockStoredForItsLightSlot) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  ASSERT_EQ(SetLightMode(kId, 2), 0);
  camera->SetEepromBytes(0x11C, {0x10 | 0x00});
  const uint8_t params[7] = {1, 1, 40, 50, 2, 3, 9};
  EXPECT_EQ(SetAEC(kId, params, 1), 0);
  EXPECT_EQ(camera->EepromBytes(0x129, 4), (std::vector<uint8_t>{40, 50, 0x32, 0x10}));
  EXPECT_EQ(camera->EepromByte(0x11C), 0x11);  // bit 4 kept, on/off added
  const auto sent = camera->CommandsWithCode(0x70).back();
  EXPECT_EQ((std::vector<int>(sent.begin() + 1, sent.begin() + 8)), (std::vector<int>{40, 1, 1, 50, 2, 3, 9}));
  uint8_t back[7] = {};
  EXPECT_EQ(GetAECParams(kId, back), 0);
  EXPECT_EQ((std::vector<int>(back, back + 7)), (std::vector<int>{1, 1, 40, 50, 2, 3, 0}));
}

TEST_F(ExposureTest, AecBlockOutOfRangeIsRefusedBeforeAnything) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->ClearCommands();
  for (int bad : {1, 4, 5}) {
    uint8_t params[7] = {1, 0, 0, 0, 0, 0, 0};
    params[bad] = bad == 1 ? 2 : 4;
    EXPECT_EQ(SetAEC(kId, params, 1), 101) << bad;
    EXPECT_EQ(SetAECEx(kId, 0, params, 1), 101) << bad;
  }
  EXPECT_TRUE(camera->Commands().empty());
  const uint8_t fine[7] = {};
  EXPECT_EQ(SetAECEx(kId, 255, fine, 0), 101);  // no such slot
}

TEST_F(ExposureTest, AecStoredOnlyInFrameSizeZero) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  ASSERT_EQ(SetFrameSizeMode(kId, 1, 0), 0);
  camera->ClearCommands();
  const uint8_t params[7] = {0, 0, 1, 2, 3, 3, 0};
  EXPECT_EQ(SetAEC(kId, params, 1), 0);
  EXPECT_TRUE(camera->CommandsWithCode(0xE1).empty());
  EXPECT_EQ(camera->CommandsWithCode(0x70).size(), 1u);
}

TEST_F(ExposureTest, CheckAecCapsTheExposure) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->SetAecState({7, 8, 0x10, 0x00, 99});
  uint8_t level = 0, real = 0;
  uint32_t exposure = 0;
  int32_t gain = 0;
  EXPECT_EQ(CheckAEC(kId, &level, &real, &exposure, &gain), 0);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(real, 8);
  EXPECT_EQ(exposure, 4000u);
  EXPECT_EQ(gain, 99);
  EXPECT_EQ(CheckAEC(999, &level, &real, &exposure, &gain), 4);
}

TEST_F(ExposureTest, ExposureCoefficients) {
  SimOptions options;
  options.pid = 0x0807;  // has them
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  uint8_t values[16];
  camera->SetEepromBytes(0x220, {0x55});
  EXPECT_EQ(GetExpCoef(kId, values), 0);
  EXPECT_EQ(std::vector<uint8_t>(values, values + 16), std::vector<uint8_t>(16, 1));
  uint8_t wanted[16] = {3, 12, 0, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x1F};
  EXPECT_EQ(SetExpCoef(kId, wanted, 1), 0);
  EXPECT_EQ(camera->EepromByte(0x218), 0xC3);
  EXPECT_EQ(camera->EepromByte(0x220), 0xAA);
  EXPECT_EQ(camera->CommandsWithCode(0x71).back()[3], 0xC3);
  EXPECT_EQ(GetExpCoef(kId, values), 0);
  wanted[15] = 0x0F;
  EXPECT_EQ(std::vector<uint8_t>(values, values + 16), std::vector<uint8_t>(wanted, wanted + 16));
}

TEST_F(ExposureTest, ExposureCoefficientsNeedTheFeature) {
  OpenOne();  // 0x0803: no coefficients
  uint8_t values[16] = {};
  EXPECT_EQ(SetExpCoef(kId, values, 0), 12);
  EXPECT_EQ(GetExpCoef(kId, values), 12);
}

}  // namespace
}  // namespace vorn_test
