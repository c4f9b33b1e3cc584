#include "libvorn/testing/sim_camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace vorn_test {
namespace {

using vorn::kUsbErrorNoDevice;
using vorn::kUsbErrorPipe;
using vorn::kUsbErrorTimeout;

class SimContext;

class SimDevice final : public vorn::UsbDevice {
 public:
  SimDevice(std::shared_ptr<SimContext> context, std::shared_ptr<SimUsb> bus, std::shared_ptr<SimCamera> camera)
      : context_(std::move(context)), bus_(std::move(bus)), camera_(std::move(camera)),
        generation_(camera_->Generation()) {
    bus_->DeviceOpened();
  }
  ~SimDevice() override { bus_->DeviceClosed(); }

  libusb_device_handle* Raw() override { return reinterpret_cast<libusb_device_handle*>(this); }
  vorn::UsbDeviceInfo Info() override { return camera_->Info(); }
  int Speed() override { return camera_->Speed(); }
  int MaxPacketSize(uint8_t endpoint) override { return camera_->MaxPacketSize(endpoint); }
  int GetConfiguration(int* config) override {
    *config = 1;
    return Stale() ? kUsbErrorNoDevice : 0;
  }
  int GetActiveConfigDescriptor(int* total_length) override {
    *total_length = 32;
    return Stale() ? kUsbErrorNoDevice : 0;
  }
  int ClaimInterface(int) override { return Stale() ? kUsbErrorNoDevice : camera_->Claim(); }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeout_ms) override {
    return camera_->Bulk(generation_, endpoint, data, length, transferred, timeout_ms);
  }
  int ControlTransfer(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, unsigned) override {
    return camera_->Control(generation_, request_type, request, value, index, data, length);
  }

 private:
  bool Stale() { return camera_->Generation() != generation_; }

  std::shared_ptr<SimContext> context_;
  std::shared_ptr<SimUsb> bus_;
  std::shared_ptr<SimCamera> camera_;
  int generation_;
};

class SimContext final : public vorn::UsbContext {
 public:
  explicit SimContext(std::shared_ptr<SimUsb> bus) : bus_(std::move(bus)) {}
  ~SimContext() override { bus_->ContextEnded(); }

  bool HasCapability(uint32_t capability) override { return capability == vorn::kCapHasCapability; }

  int ListDevices(std::vector<vorn::UsbDeviceInfo>& devices) override {
    devices.clear();
    listed_.clear();
    for (const auto& camera : bus_->Cameras()) {
      if (!camera->Present()) continue;
      listed_.push_back(camera);
      devices.push_back(camera->Info());
    }
    return static_cast<int>(devices.size());
  }

  int Open(size_t index, std::shared_ptr<vorn::UsbDevice>& device) override {
    if (index >= listed_.size()) return vorn::kUsbErrorNotFound;
    device = std::make_shared<SimDevice>(std::static_pointer_cast<SimContext>(shared_from_this()), bus_,
                                         listed_[index]);
    return 0;
  }

 private:
  std::shared_ptr<SimUsb> bus_;
  std::vector<std::shared_ptr<SimCamera>> listed_;
};

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

SimCamera::SimCamera(const SimOptions& options)
    : options_(options), eeprom_(kEepromBytes, 0xFF), running_(options.running),
      vanished_for_(options.hidden_enumerations) {
  eeprom_[0x10B] = 0x02;
  eeprom_[0x10C] = 0x01;
  eeprom_[0x10D] = static_cast<uint8_t>(options.device_id);
  eeprom_[0x10E] = static_cast<uint8_t>(options.device_id >> 8);
  const size_t serial = std::strlen(options.serial);
  for (size_t i = 0; i < 11; ++i) eeprom_[0x300 + i] = i < serial ? static_cast<uint8_t>(options.serial[i]) : ' ';
  const char product[] = "KESTRA  ";
  std::memcpy(&eeprom_[0x310], product, 8);
}

uint8_t SimCamera::EepromByte(uint32_t address) {
  std::lock_guard<std::mutex> g(lock_);
  return eeprom_.at(address);
}

std::vector<uint8_t> SimCamera::EepromBytes(uint32_t address, size_t n) {
  std::lock_guard<std::mutex> g(lock_);
  return std::vector<uint8_t>(eeprom_.begin() + address, eeprom_.begin() + address + static_cast<long>(n));
}

void SimCamera::SetEepromBytes(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  std::copy(bytes.begin(), bytes.end(), eeprom_.begin() + address);
}

void SimCamera::EraseEeprom() {
  std::lock_guard<std::mutex> g(lock_);
  std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
}

std::vector<std::array<uint8_t, 64>> SimCamera::Commands() {
  std::lock_guard<std::mutex> g(lock_);
  return commands_;
}

std::vector<std::array<uint8_t, 64>> SimCamera::CommandsWithCode(uint8_t code) {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::array<uint8_t, 64>> out;
  for (const auto& c : commands_)
    if (c[0] == code) out.push_back(c);
  return out;
}

void SimCamera::ClearCommands() {
  std::lock_guard<std::mutex> g(lock_);
  commands_.clear();
}

std::vector<ControlRecord> SimCamera::Controls() {
  std::lock_guard<std::mutex> g(lock_);
  return controls_;
}

int SimCamera::JumpRequests() {
  std::lock_guard<std::mutex> g(lock_);
  return jumps_;
}

bool SimCamera::Running() {
  std::lock_guard<std::mutex> g(lock_);
  return running_;
}

int SimCamera::LightMode() {
  std::lock_guard<std::mutex> g(lock_);
  return light_;
}

int SimCamera::FrameMode() {
  std::lock_guard<std::mutex> g(lock_);
  return frame_mode_;
}

int SimCamera::LastReadLength() {
  std::lock_guard<std::mutex> g(lock_);
  return last_read_length_;
}

int64_t SimCamera::FramesSent() {
  std::lock_guard<std::mutex> g(lock_);
  return frames_sent_;
}

void SimCamera::Refuse(uint8_t code) {
  std::lock_guard<std::mutex> g(lock_);
  refused_.insert(code);
}

void SimCamera::WrongEcho(uint8_t code) {
  std::lock_guard<std::mutex> g(lock_);
  wrong_echo_.insert(code);
}

void SimCamera::FailCommandTransfers(int error) {
  std::lock_guard<std::mutex> g(lock_);
  command_error_ = error;
}

void SimCamera::SyncMismatches(int count) {
  std::lock_guard<std::mutex> g(lock_);
  sync_mismatches_ = count;
}

void SimCamera::FailReads(int error, int count) {
  std::lock_guard<std::mutex> g(lock_);
  fail_read_error_ = error;
  fail_reads_ = count;
}

void SimCamera::BlockReads(bool block) {
  std::lock_guard<std::mutex> g(lock_);
  block_reads_ = block;
  changed_.notify_all();
}

void SimCamera::HoldFrames(bool hold) {
  std::lock_guard<std::mutex> g(lock_);
  hold_frames_ = hold;
  released_frames_ = 0;
  changed_.notify_all();
}

void SimCamera::ReleaseFrames(int count) {
  std::lock_guard<std::mutex> g(lock_);
  released_frames_ += count;
  changed_.notify_all();
}

void SimCamera::Unplug() {
  std::lock_guard<std::mutex> g(lock_);
  unplugged_ = true;
  changed_.notify_all();
}

void SimCamera::SetButtons(std::vector<uint8_t> pressed) {
  std::lock_guard<std::mutex> g(lock_);
  buttons_ = std::move(pressed);
}

void SimCamera::SetAecState(std::array<uint8_t, 5> bytes) {
  std::lock_guard<std::mutex> g(lock_);
  aec_state_ = bytes;
}

void SimCamera::FailPacketSizeQuery(bool fail) {
  std::lock_guard<std::mutex> g(lock_);
  fail_packet_size_ = fail;
}

void SimCamera::FailClaim(bool fail) {
  std::lock_guard<std::mutex> g(lock_);
  fail_claim_ = fail;
}

void SimCamera::SetMode(size_t index, const SimMode& mode) {
  std::lock_guard<std::mutex> g(lock_);
  if (options_.modes.size() <= index) options_.modes.resize(index + 1);
  options_.modes[index] = mode;
}

void SimCamera::SetTarget(const SimTarget& target) {
  std::lock_guard<std::mutex> g(lock_);
  options_.target = target;
}

std::array<uint8_t, 4> SimCamera::Gains() {
  std::lock_guard<std::mutex> g(lock_);
  return gains_;
}

void SimCamera::NeverReturn() {
  std::lock_guard<std::mutex> g(lock_);
  never_return_ = true;
}

bool SimCamera::Present() {
  std::lock_guard<std::mutex> g(lock_);
  if (unplugged_) return false;
  if (running_ && never_return_ && jumps_ > 0) return false;
  if (vanished_for_ > 0) {
    --vanished_for_;
    return false;
  }
  return true;
}

vorn::UsbDeviceInfo SimCamera::Info() {
  std::lock_guard<std::mutex> g(lock_);
  vorn::UsbDeviceInfo info;
  info.vendor = running_ ? options_.app_vendor : options_.loader_vendor;
  info.product = options_.pid;
  info.bcdDevice = options_.bcd;
  info.bus = 1;
  info.address = 2;
  return info;
}

int SimCamera::Generation() {
  std::lock_guard<std::mutex> g(lock_);
  return generation_;
}

int SimCamera::MaxPacketSize(uint8_t) {
  std::lock_guard<std::mutex> g(lock_);
  if (fail_packet_size_) return vorn::kUsbErrorNotFound;
  return options_.speed >= 4 ? 1024 : 512;
}

int SimCamera::Claim() {
  std::lock_guard<std::mutex> g(lock_);
  return fail_claim_ ? -6 : 0;
}

int SimCamera::Control(int generation, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                       uint8_t* data, uint16_t length) {
  std::lock_guard<std::mutex> g(lock_);
  if (unplugged_ || generation != generation_) return kUsbErrorNoDevice;
  if (request_type != 0x40 || request != 0xA0) return kUsbErrorPipe;  // the FX2 probe fails too
  if (running_) return kUsbErrorPipe;  // the application refuses loader writes
  if (length > 4096) return vorn::kUsbErrorInvalidParam;
  controls_.push_back({request_type, request, value, index, std::vector<uint8_t>(data, data + length)});
  if (length > 0) return length;
  ++jumps_;
  running_ = true;
  vanished_for_ = options_.vanish_enumerations;
  ++generation_;
  return 0;
}

int SimCamera::Bulk(int generation, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                    unsigned timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  *transferred = 0;
  if (unplugged_ || generation != generation_) return kUsbErrorNoDevice;
  if (!running_) return kUsbErrorPipe;
  if (endpoint == 0x01) {
    if (command_error_ != 0) return command_error_;
    if (length != 64) return kUsbErrorPipe;
    std::array<uint8_t, 64> block;
    std::memcpy(block.data(), data, 64);
    commands_.push_back(block);
    std::array<uint8_t, 64> reply;
    Answer(block.data(), reply.data());
    replies_.push_back(reply);
    *transferred = 64;
    return 0;
  }
  if (endpoint == 0x81) {
    if (replies_.empty() || length != 64) return kUsbErrorTimeout;
    std::memcpy(data, replies_.front().data(), 64);
    replies_.erase(replies_.begin());
    *transferred = 64;
    return 0;
  }
  if (endpoint == 0x82) {
    last_read_length_ = length;
    return ReadFrame(lock, data, length, transferred, timeout_ms);
  }
  return kUsbErrorPipe;
}

int SimCamera::ReadFrame(std::unique_lock<std::mutex>& lock, uint8_t* data, int length, int* transferred,
                         unsigned timeout_ms) {
  if (block_reads_) {
    changed_.wait(lock, [&] { return !block_reads_; });
    return kUsbErrorTimeout;
  }
  if (fail_reads_ > 0) {
    --fail_reads_;
    const int error = fail_read_error_;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return error;
  }
  const int generation = generation_;
  auto available = [&] {
    if (unplugged_ || generation != generation_) return true;
    const bool streaming = options_.speed >= 4 ? streaming_ : armed_frames_ > 0;
    return streaming && (!hold_frames_ || released_frames_ > 0);
  };
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), available)) return kUsbErrorTimeout;
  if (unplugged_ || generation != generation_) return kUsbErrorNoDevice;
  if (options_.speed < 4) --armed_frames_;
  if (hold_frames_) --released_frames_;
  const SimMode mode = options_.modes[static_cast<size_t>(frame_mode_) < options_.modes.size() ? frame_mode_ : 0];
  FillFrame(data, length, mode);
  ++frames_sent_;
  const int64_t frame = int64_t{mode.bytes_per_row} * mode.rows;
  *transferred = static_cast<int>(std::min<int64_t>(length, frame));
  // A camera's frame takes time: keep the capture thread from spinning.
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return length < frame ? vorn::kUsbErrorOverflow : 0;
}

uint8_t SimPixel(int x, int y, int light, int mode) {
  return static_cast<uint8_t>(x * 3 + y * 5 + 40 * light + 7 * mode);
}

uint8_t TargetPixel(const SimTarget& target, int x, int y, int width, int height, uint8_t black, uint8_t pattern,
                    const std::array<uint8_t, 4>& gains) {
  // The canonical channel (gain index) of each tile site per pattern code,
  // sites in the order even/even, even/odd, odd/even, odd/odd (row/column).
  static constexpr int kChannel[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
  const int order = pattern == 0xC2 ? 1 : pattern == 0xC3 ? 2 : pattern == 0xC4 ? 3 : 0;
  const int site = (y & 1) * 2 + (x & 1);
  auto falloff = [&](int v, int n) {
    const double centre = (n - 1) / 2.0;
    const double u = centre > 0 ? std::fabs(v - centre) / centre : 0.0;
    return 1.0 - target.depth * u * u * (3 - 2 * u);
  };
  const double gain = 1.0 + gains[static_cast<size_t>(kChannel[order][site])] / 128.0;
  const double level = target.tile[static_cast<size_t>(site)] * gain * falloff(x, width) * falloff(y, height);
  const double value = black + level + 0.5;
  return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

void SimCamera::FillFrame(uint8_t* data, int length, const SimMode& mode) {
  const int64_t frame = int64_t{mode.bytes_per_row} * mode.rows;
  const int width = mode.color_format == 1 ? mode.bytes_per_row / 5 * 4 : mode.bytes_per_row;
  const uint8_t pattern = mode.pattern >= 0xC1 && mode.pattern <= 0xC4
                              ? static_cast<uint8_t>(0xC1 + (((mode.pattern - 0xC1) ^ flips_) & 3))
                              : mode.pattern;
  const uint32_t counter = static_cast<uint32_t>(frames_sent_);
  const uint8_t stamp[6] = {static_cast<uint8_t>(counter), static_cast<uint8_t>(counter >> 8),
                            static_cast<uint8_t>(counter >> 16), static_cast<uint8_t>(counter >> 24),
                            static_cast<uint8_t>(light_), static_cast<uint8_t>(frame_mode_)};
  for (int y = 0; y < mode.rows; ++y) {
    for (int b = 0; b < mode.bytes_per_row; ++b) {
      const int64_t at = int64_t{y} * mode.bytes_per_row + b;
      if (at >= length) return;
      uint8_t value = 0xDD;  // rows 0 and 1 are not delivered
      if (y >= 2) {
        int pixel = b;
        if (mode.color_format == 1) pixel = b % 5 == 4 ? -1 : b / 5 * 4 + b % 5;
        if (pixel < 0) value = 0xEE;
        else if (options_.target.shown)
          value = TargetPixel(options_.target, pixel, y - 2, width, mode.rows - 2, mode.black, pattern, gains_);
        else if (y == 2 && pixel < 6) value = stamp[pixel];
        else value = SimPixel(pixel, y - 2, light_, frame_mode_);
      }
      data[at] = value;
    }
  }
  if (length > frame) std::memset(data + frame, 0, static_cast<size_t>(length - frame));
}

void SimCamera::Answer(const uint8_t* block, uint8_t* reply) {
  std::memset(reply, 0, 64);
  const uint8_t code = block[0];
  reply[0] = code;
  if (refused_.count(code)) {
    reply[0] = 0xFC;
    return;
  }
  const uint32_t page_address = static_cast<uint32_t>(block[1]) << 16 | block[2] << 8 | block[3];
  const uint32_t byte_address = static_cast<uint32_t>(block[1]) << 8 | block[2];
  switch (code) {
    case 0x82:
      reply[4] = block[4];
      if (sync_mismatches_ > 0) {
        --sync_mismatches_;
        reply[4] = static_cast<uint8_t>(block[4] + 1);
      }
      break;
    case 0x84:
      reply[4] = options_.buffer_mib;
      reply[5] = options_.eeprom_code;
      break;
    case 0x21:
      if (block[1] == 0x5C) streaming_ = true;
      else if (options_.speed >= 4) streaming_ = false;
      else ++armed_frames_;
      changed_.notify_all();
      break;
    case 0x26: light_ = block[3]; break;
    case 0x44: frame_mode_ = block[3]; break;
    case 0x45: {
      const SimMode& m = options_.modes[static_cast<size_t>(frame_mode_) < options_.modes.size() ? frame_mode_ : 0];
      reply[1] = static_cast<uint8_t>(options_.modes.size());
      reply[2] = m.light_modes;
      reply[3] = static_cast<uint8_t>(m.bytes_per_row >> 8);
      reply[4] = static_cast<uint8_t>(m.bytes_per_row);
      reply[5] = static_cast<uint8_t>(m.rows >> 8);
      reply[6] = static_cast<uint8_t>(m.rows);
      reply[10] = m.color;
      reply[12] = m.color_format;
      reply[13] = m.pattern >= 0xC1 && m.pattern <= 0xC4
                      ? static_cast<uint8_t>(0xC1 + (((m.pattern - 0xC1) ^ flips_) & 3))
                      : m.pattern;
      reply[14] = m.fps;
      reply[15] = m.black;
      break;
    }
    case 0x51:
      if (block[1] == 0x05) flips_ = block[4] & 3;
      break;
    case 0x43:
      for (size_t i = 0; i < buttons_.size() && i < 60; ++i) reply[3 + i] = buttons_[i];
      break;
    case 0x77:
      for (int i = 0; i < 5; ++i) reply[1 + i] = aec_state_[static_cast<size_t>(i)];
      break;
    case 0xC2: {
      const auto it = sensor_.find(static_cast<uint16_t>(byte_address));
      if (it != sensor_.end()) {
        reply[3] = it->second[0];
        reply[4] = it->second[1];
      }
      break;
    }
    case 0xC3: sensor_[static_cast<uint16_t>(byte_address)] = {block[3], block[4]}; break;
    case 0xE0: reply[3] = eeprom_[byte_address]; break;
    case 0xE1: eeprom_[byte_address] = block[3]; break;
    case 0xE4:
    case 0xE5: {
      const uint32_t n = block[5];
      if (n < 1 || n > 58 || page_address + n > eeprom_.size()) {
        reply[0] = 0xFC;
        break;
      }
      if (code == 0xE4) std::memcpy(reply + 6, &eeprom_[page_address], n);
      else std::memcpy(&eeprom_[page_address], block + 6, n);
      break;
    }
    case 0x52:
      if (block[1] == 0x00)
        for (size_t k = 0; k < 4; ++k) gains_[k] = block[3 + k];
      break;
    case 0x28: case 0x2C: case 0x50: case 0x70: case 0x71: case 0x80: case 0x81:
      break;
    default:
      reply[0] = 0xFC;
  }
  if (wrong_echo_.count(code)) reply[0] = static_cast<uint8_t>(code == 0x00 ? 0x01 : code ^ 0x01);
}

std::shared_ptr<SimCamera> SimUsb::Add(const SimOptions& options) {
  auto camera = std::make_shared<SimCamera>(options);
  std::lock_guard<std::mutex> g(lock_);
  cameras_.push_back(camera);
  return camera;
}

std::vector<std::shared_ptr<SimCamera>> SimUsb::Cameras() {
  std::lock_guard<std::mutex> g(lock_);
  return cameras_;
}

int SimUsb::Init(std::shared_ptr<vorn::UsbContext>& context) {
  ++inits_;
  ++live_contexts_;
  context = std::make_shared<SimContext>(shared_from_this());
  return 0;
}

std::vector<uint8_t> MakeFirmwareImage(const std::vector<FirmwareSection>& sections, uint32_t entry,
                                       uint32_t checksum_error) {
  std::vector<uint8_t> image = {'C', 'Y', 0x1C, 0xB0};
  uint32_t checksum = 0;
  for (const FirmwareSection& s : sections) {
    PutLe32(image, static_cast<uint32_t>(s.data.size() / 4));
    PutLe32(image, s.address);
    image.insert(image.end(), s.data.begin(), s.data.end());
    for (size_t i = 0; i + 4 <= s.data.size(); i += 4)
      checksum += static_cast<uint32_t>(s.data[i]) | static_cast<uint32_t>(s.data[i + 1]) << 8 |
                  static_cast<uint32_t>(s.data[i + 2]) << 16 | static_cast<uint32_t>(s.data[i + 3]) << 24;
  }
  PutLe32(image, 0);
  PutLe32(image, entry);
  PutLe32(image, checksum + checksum_error);
  return image;
}

FrameStamp ReadStamp(const uint8_t* frame) {
  return {static_cast<uint32_t>(frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<uint32_t>(frame[3]) << 24),
          frame[4], frame[5]};
}

}  // namespace vorn_test
