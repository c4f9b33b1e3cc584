#pragma once
// The thin cyusb_* transport layer: finds and opens the devices of interest
// (cyusb.conf or the built-in camera list), keeps them in a ten-entry table,
// and offers the few USB operations the library needs, including the chunked
// vendor writes that carry firmware.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "libvorn/usb_backend.h"

namespace vorn {

inline constexpr int kMaxCyDevices = 10;
inline constexpr int kFirmwareChunk = 4096;

// Frames each capture thread discards after it starts (NumFrToSkip).
extern std::atomic<uint8_t> numFTS;

// Number of devices opened (0 to 10) or a negative error. Reopens the layer
// when it is already open.
int cyusb_open(const std::wstring& config_path);
// Releases the table and the library session; a device still in use (by a
// capture thread) closes when its user lets go. Idempotent.
void cyusb_close();
bool cyusb_is_open();

std::shared_ptr<UsbDevice> cyusb_gethandle(int index);
bool cyusb_has_capability(uint32_t capability);

uint16_t cyusb_getvendor(UsbDevice& h);
uint16_t cyusb_getproduct(UsbDevice& h);
uint16_t cyusb_getbcddevice(UsbDevice& h);
int cyusb_get_device_speed(UsbDevice& h);
int cyusb_get_max_packet_size(UsbDevice& h, uint8_t endpoint);
int cyusb_get_configuration(UsbDevice& h, int32_t* config);
int cyusb_get_active_config_descriptor(UsbDevice& h, int* total_length);
int cyusb_claim_interface(UsbDevice& h, int32_t interface_number);
int cyusb_bulk_transfer(UsbDevice& h, uint8_t endpoint, uint8_t* data, int32_t length,
                        int32_t* transferred, int32_t timeout_ms);
int cyusb_control_transfer(UsbDevice& h, uint8_t request_type, uint8_t request, uint16_t value,
                           uint16_t index, uint8_t* data, uint16_t length, uint32_t timeout_ms);

// Writes firmware bytes at `address` in vendor writes of at most 4096 bytes
// (0x40/0xA0, value = address low 16 bits, index = high 16 bits) and adds
// the data's whole little-endian words to the running firmware checksum.
void control_transfer(UsbDevice& h, uint32_t address, const uint8_t* data, int32_t length);

// With a device, data and length: writes them and answers the running
// checksum; otherwise resets the checksum to 0 and answers 0.
uint32_t cyusb_fw_transfer(UsbDevice* h, uint32_t address, const uint8_t* data, int32_t length);

}  // namespace vorn
