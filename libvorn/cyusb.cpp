#include "libvorn/cyusb.h"

#include <mutex>
#include <vector>

#include "libvorn/cyusb_config.h"
#include "libvorn/file_helpers.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"

namespace vorn {

std::atomic<uint8_t> numFTS{1};

namespace {

struct CyDev {
  std::shared_ptr<UsbDevice> handle;
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd = 0;
  uint8_t is_open = 0;
  uint8_t busnum = 0;
  uint8_t devaddr = 0;
};

struct Layer {
  std::mutex lock;
  std::shared_ptr<UsbContext> context;
  CyDev cydev[kMaxCyDevices];
  int nid = 0;
  CyusbConfig config;
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

std::atomic<uint32_t> fw_checksum{0};

constexpr uint16_t kCameraProducts[] = {0x0802, 0x0803, 0x0805, 0x0806, 0x0807, 0x0808};

void CloseLocked(Layer& layer) {
  for (CyDev& dev : layer.cydev) dev = CyDev{};
  layer.nid = 0;
  layer.context.reset();
}

bool OfInterest(const CyusbConfig& config, const UsbDeviceInfo& info) {
  for (const VpdEntry& e : config.vpd)
    if (e.vid == info.vendor && e.pid == info.product) return true;
  return false;
}

}  // namespace

int cyusb_open(const std::wstring& config_path) {
  Layer& layer = TheLayer();
  std::lock_guard<std::mutex> guard(layer.lock);
  CloseLocked(layer);
  layer.config = CyusbConfig{};

  FILE* file = wopen_file(config_path, L"r");
  if (file != nullptr) {
    print_log_msg(LOG_INFO, "cyusb_open: config file found");
    const int r = ParseCyusbConfig(file, config_path, layer.config);
    std::fclose(file);
    if (r != 0) return r;
    print_log_msg(LOG_VERBOSE, "cyusb_open: config file parsed");
  } else {
    print_log_msg(LOG_INFO, "cyusb_open: config file not found");
    const uint16_t vendor = CurrentSettings().camera_vendor_id;
    for (uint16_t pid : kCameraProducts) layer.config.vpd.push_back({vendor, pid, "camera"});
  }
  numFTS = layer.config.has_numFTS ? layer.config.numFTS : 1;

  std::shared_ptr<UsbContext> context;
  int r = CurrentUsbBackend()->Init(context);
  if (r != 0 || !context) {
    print_log_msg(LOG_ERROR, "cyusb_open: init libusb lib err %d", r);
    return r != 0 ? r : kUsbErrorOther;
  }
  layer.context = context;
  print_log_msg(LOG_VERBOSE, "cyusb_open: libusb inited");

  std::vector<UsbDeviceInfo> devices;
  r = context->ListDevices(devices);
  if (r < 0) {
    print_log_msg(LOG_ERROR, "renumerate: enumerating devices err %d", r);
    return -19;
  }
  print_log_msg(LOG_INFO, "renumerate: numdev %zu", devices.size());
  layer.nid = 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    const UsbDeviceInfo& info = devices[i];
    print_log_msg(LOG_VERBOSE, "renumerate: check dev of interest %i nid %i", static_cast<int>(i), layer.nid);
    print_log_msg(LOG_VERBOSE, "Vid %04X Pid %04X", info.vendor, info.product);
    if (!OfInterest(layer.config, info)) continue;
    if (layer.nid == kMaxCyDevices) {
      print_log_msg(LOG_WARN, "renumerate: table full, device Vid %04X Pid %04X left unopened", info.vendor,
                    info.product);
      continue;
    }
    std::shared_ptr<UsbDevice> handle;
    r = context->Open(i, handle);
    if (r != 0 || !handle) {
      print_log_msg(LOG_ERROR, "renumerate: open dev err %d", r);
      print_log_msg(LOG_INFO, "cyusb_open: done");
      return r != 0 ? r : kUsbErrorOther;
    }
    print_log_msg(LOG_VERBOSE, "renumerate: dev opened");
    CyDev& dev = layer.cydev[layer.nid];
    dev.handle = handle;
    dev.vid = info.vendor;
    dev.pid = info.product;
    dev.bcd = info.bcdDevice;
    dev.is_open = 1;
    dev.busnum = info.bus;
    dev.devaddr = info.address;
    ++layer.nid;
    print_log_msg(LOG_VERBOSE, "renumerate: next..");
  }
  print_log_msg(LOG_INFO, "renumerate: done");
  print_log_msg(LOG_INFO, "cyusb_open: done");
  return layer.nid;
}

void cyusb_close() {
  Layer& layer = TheLayer();
  std::lock_guard<std::mutex> guard(layer.lock);
  CloseLocked(layer);
}

bool cyusb_is_open() {
  Layer& layer = TheLayer();
  std::lock_guard<std::mutex> guard(layer.lock);
  return layer.context != nullptr;
}

std::shared_ptr<UsbDevice> cyusb_gethandle(int index) {
  Layer& layer = TheLayer();
  std::lock_guard<std::mutex> guard(layer.lock);
  if (index < 0 || index >= kMaxCyDevices) return nullptr;
  return layer.cydev[index].handle;
}

bool cyusb_has_capability(uint32_t capability) {
  Layer& layer = TheLayer();
  std::lock_guard<std::mutex> guard(layer.lock);
  return layer.context && layer.context->HasCapability(capability);
}

uint16_t cyusb_getvendor(UsbDevice& h) { return h.Info().vendor; }
uint16_t cyusb_getproduct(UsbDevice& h) { return h.Info().product; }
uint16_t cyusb_getbcddevice(UsbDevice& h) { return h.Info().bcdDevice; }
int cyusb_get_device_speed(UsbDevice& h) { return h.Speed(); }
int cyusb_get_max_packet_size(UsbDevice& h, uint8_t endpoint) { return h.MaxPacketSize(endpoint); }
int cyusb_get_configuration(UsbDevice& h, int32_t* config) { return h.GetConfiguration(config); }
int cyusb_get_active_config_descriptor(UsbDevice& h, int* total_length) {
  return h.GetActiveConfigDescriptor(total_length);
}
int cyusb_claim_interface(UsbDevice& h, int32_t interface_number) { return h.ClaimInterface(interface_number); }

int cyusb_bulk_transfer(UsbDevice& h, uint8_t endpoint, uint8_t* data, int32_t length, int32_t* transferred,
                        int32_t timeout_ms) {
  return h.BulkTransfer(endpoint, data, length, transferred, static_cast<unsigned>(timeout_ms));
}

int cyusb_control_transfer(UsbDevice& h, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                           uint8_t* data, uint16_t length, uint32_t timeout_ms) {
  return h.ControlTransfer(request_type, request, value, index, data, length, timeout_ms);
}

void control_transfer(UsbDevice& h, uint32_t address, const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0) return;
  std::vector<uint8_t> chunk;
  uint32_t addr = address;
  for (int32_t offset = 0; offset < length; offset += kFirmwareChunk) {
    const int32_t size = length - offset < kFirmwareChunk ? length - offset : kFirmwareChunk;
    chunk.assign(data + offset, data + offset + size);
    const int r = h.ControlTransfer(0x40, 0xA0, static_cast<uint16_t>(addr & 0xFFFF),
                                    static_cast<uint16_t>(addr >> 16), chunk.data(),
                                    static_cast<uint16_t>(size), 1000);
    if (r != size) print_log_msg(LOG_VERBOSE, "Error in control_transfer (may be FW already loaded?!)");
    addr += static_cast<uint32_t>(size);
  }
  uint32_t sum = fw_checksum;
  for (int32_t i = 0; i + 4 <= length; i += 4)
    sum += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
           static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
  fw_checksum = sum;
}

uint32_t cyusb_fw_transfer(UsbDevice* h, uint32_t address, const uint8_t* data, int32_t length) {
  if (h == nullptr || data == nullptr || length == 0) {
    fw_checksum = 0;
    return 0;
  }
  control_transfer(*h, address, data, length);
  return fw_checksum;
}

}  // namespace vorn
