#pragma once
// A simulated USB document camera under the library's USB backend seam.
//
// Each camera starts in its controller's loader state (firmware writes are
// accepted and recorded) and, after the jump request, vanishes for a few
// enumerations and comes back running its application: then firmware writes
// fail, as on a camera that already runs. The running camera answers every
// command code of the 64-byte channel (EP 0x01 out, EP 0x81 in), keeps a
// 256 KiB EEPROM and streams frames on EP 0x82. Faults can be injected.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "libvorn/usb_backend.h"

namespace vorn_test {

// The camera maker's vendor id in the tests' settings.
inline constexpr uint16_t kTestVendor = 0x2B1D;
inline constexpr uint16_t kCypressVendor = 0x04B4;
inline constexpr size_t kEepromBytes = 256 * 1024;

// One frame-size mode, as its 0x45 reply reports it.
struct SimMode {
  uint16_t bytes_per_row = 320;
  uint16_t rows = 242;
  uint8_t color_format = 0;
  uint8_t pattern = 0xC1;
  uint8_t fps = 100;
  uint8_t black = 16;
  uint8_t light_modes = 3;
  uint8_t color = 1;
};

// A target in front of the camera in place of the counting pattern: each
// delivered pixel is black + level, the level taken from `tile` by the
// pixel's place in its 2 x 2 Bayer tile (row parity x 2 + column parity),
// multiplied by the white-balance gain in effect for that site (1 + g / 128)
// and by a vignetting fall-off (1 - depth S(u)) per axis, S the smoothstep
// of the distance u from the frame's centre (0) to its edge (1); rounded and
// capped at 255. Frames of a target carry no stamp.
struct SimTarget {
  bool shown = false;
  std::array<uint8_t, 4> tile = {150, 150, 150, 150};
  double depth = 0.0;
};

struct SimOptions {
  uint16_t pid = 0x0803;
  uint16_t loader_vendor = kTestVendor;  // vendor id before the firmware runs
  uint16_t app_vendor = kTestVendor;     // vendor id once it runs
  uint16_t bcd = 0x0100;
  int speed = 4;                         // libusb speed code
  bool running = false;                  // true: the application already runs
  int vanish_enumerations = 2;           // enumerations missed after the jump
  int hidden_enumerations = 0;           // enumerations missed from the start
  std::vector<SimMode> modes = {SimMode{}, SimMode{800, 482, 1, 0xC4, 100, 16, 3, 1}};
  uint8_t buffer_mib = 1;
  uint8_t eeprom_code = 1;
  uint16_t device_id = 0x1234;           // stored at 0x10D/0x10E
  const char* serial = "SN-0001";        // stored at 0x300, blank padded
  SimTarget target{};
};

// One control transfer the device received.
struct ControlRecord {
  uint8_t request_type, request;
  uint16_t value, index;
  std::vector<uint8_t> data;
};

class SimCamera {
 public:
  explicit SimCamera(const SimOptions& options);

  const SimOptions& options() const { return options_; }

  // EEPROM content (thread-safe copies).
  uint8_t EepromByte(uint32_t address);
  std::vector<uint8_t> EepromBytes(uint32_t address, size_t n);
  void SetEepromBytes(uint32_t address, const std::vector<uint8_t>& bytes);
  void EraseEeprom();

  // What the camera was told.
  std::vector<std::array<uint8_t, 64>> Commands();
  std::vector<std::array<uint8_t, 64>> CommandsWithCode(uint8_t code);
  void ClearCommands();
  std::vector<ControlRecord> Controls();
  int JumpRequests();
  bool Running();
  int LightMode();
  int FrameMode();
  int LastReadLength();
  int64_t FramesSent();

  // Faults and steering.
  void Refuse(uint8_t code);             // answer 0xFC
  void WrongEcho(uint8_t code);          // answer another code
  void FailCommandTransfers(int error);  // every command write fails (0: none)
  void SyncMismatches(int count);        // the first replies to 0x82 carry another value
  void FailReads(int error, int count);  // the next frame reads fail with `error`
  void BlockReads(bool block);           // frame reads wait until unblocked
  void HoldFrames(bool hold);            // frames only as released
  void ReleaseFrames(int count);
  void Unplug();                         // gone: every transfer answers -4
  void SetButtons(std::vector<uint8_t> pressed);
  void SetAecState(std::array<uint8_t, 5> bytes);  // reply bytes 1 to 5 of 0x77
  void FailPacketSizeQuery(bool fail);
  void FailClaim(bool fail);
  void SetMode(size_t index, const SimMode& mode);
  void NeverReturn();                    // vanish for good after the jump
  void SetTarget(const SimTarget& target);
  std::array<uint8_t, 4> Gains();        // white-balance gains in effect

  // Seen by the backend.
  bool Present();  // counts one enumeration
  vorn::UsbDeviceInfo Info();
  int Generation();
  int Speed() const { return options_.speed; }
  int MaxPacketSize(uint8_t endpoint);
  int Claim();
  int Bulk(int generation, uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeout_ms);
  int Control(int generation, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
              uint8_t* data, uint16_t length);

 private:
  void Answer(const uint8_t* block, uint8_t* reply);
  int ReadFrame(std::unique_lock<std::mutex>& lock, uint8_t* data, int length, int* transferred, unsigned timeout_ms);
  void FillFrame(uint8_t* data, int length, const SimMode& mode);

  std::mutex lock_;
  std::condition_variable changed_;
  SimOptions options_;
  std::vector<uint8_t> eeprom_;
  std::map<uint16_t, std::array<uint8_t, 2>> sensor_;
  bool running_ = false;
  bool unplugged_ = false;
  bool never_return_ = false;
  int vanished_for_ = 0;
  int generation_ = 0;
  int jumps_ = 0;
  std::vector<ControlRecord> controls_;
  std::vector<std::array<uint8_t, 64>> commands_;
  std::vector<std::array<uint8_t, 64>> replies_;
  std::set<uint8_t> refused_, wrong_echo_;
  int command_error_ = 0;
  int sync_mismatches_ = 0;
  int fail_read_error_ = 0, fail_reads_ = 0;
  bool block_reads_ = false;
  bool hold_frames_ = false;
  int released_frames_ = 0;
  bool fail_packet_size_ = false, fail_claim_ = false;
  std::vector<uint8_t> buttons_;
  std::array<uint8_t, 5> aec_state_{};
  bool streaming_ = false;
  int armed_frames_ = 0;
  int light_ = 0, frame_mode_ = 0, flips_ = 0;
  std::array<uint8_t, 4> gains_{};
  int64_t frames_sent_ = 0;
  int last_read_length_ = 0;
};

// The backend: a set of simulated cameras on one bus.
class SimUsb : public vorn::UsbBackend, public std::enable_shared_from_this<SimUsb> {
 public:
  std::shared_ptr<SimCamera> Add(const SimOptions& options = SimOptions{});
  int Init(std::shared_ptr<vorn::UsbContext>& context) override;

  std::vector<std::shared_ptr<SimCamera>> Cameras();
  int LiveContexts() const { return live_contexts_; }
  int OpenDevices() const { return open_devices_; }
  int Inits() const { return inits_; }

  // Bookkeeping of the simulated contexts and handles.
  void ContextEnded() { --live_contexts_; }
  void DeviceOpened() { ++open_devices_; }
  void DeviceClosed() { --open_devices_; }

 private:
  std::mutex lock_;
  std::vector<std::shared_ptr<SimCamera>> cameras_;
  std::atomic<int> live_contexts_{0}, open_devices_{0}, inits_{0};
};

// A synthetic FX3 boot image: the given sections (address, data), the entry
// point, and a checksum that is off by `checksum_error`.
struct FirmwareSection {
  uint32_t address;
  std::vector<uint8_t> data;  // a multiple of four bytes
};
std::vector<uint8_t> MakeFirmwareImage(const std::vector<FirmwareSection>& sections, uint32_t entry,
                                       uint32_t checksum_error = 0);

// The stamp the simulator puts in the first delivered row of a frame.
struct FrameStamp {
  uint32_t counter;
  int light, mode;
};
FrameStamp ReadStamp(const uint8_t* delivered_frame);

// The simulated pixel value of delivered pixel (x, y) outside the stamp.
uint8_t SimPixel(int x, int y, int light, int mode);

// The level of delivered pixel (x, y) of a width x height frame showing
// `target` (black level and gains as the camera applies them).
uint8_t TargetPixel(const SimTarget& target, int x, int y, int width, int height, uint8_t black, uint8_t pattern,
                    const std::array<uint8_t, 4>& gains);

}  // namespace vorn_test
