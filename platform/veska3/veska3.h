#pragma once
// The closed document-reader library of the hardware maker (libVeska3), as
// far as the device layer uses it: two records that the library fills, model
// selection, initialisation, capture and image sizes.
//
// This build carries a stand-in with the same functions. By default it
// answers that no reader is attached. With the environment variable
// SCAN_SERVICE_SIMULATED_SCANNER naming a folder that holds the images
// "vis", "ir" and "uv" (any extension the image-file layer decodes), it
// simulates one reader (model key 531) whose captures are those images, each
// taking the milliseconds of SCAN_SERVICE_SIMULATED_CAPTURE_MS when that is
// set (platform/veska3/simulated_reader.h).
//
// The library keeps process-wide state for one reader; its functions are
// serialised internally.

#include <cstddef>
#include <cstdint>

namespace ostrek::veska {

// The reader record (16 bytes).
struct tagREADER_DATA {
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;
  // Pixels of the last image of frame-size type 0 (preview).
  uint8_t* preview_pixels = nullptr;
};

// The passport record (1160 bytes). Pixel pointers stay owned by the library
// and are valid until the next capture or initialisation.
struct PASSPORT_DATAEX {
  uint8_t reserved0[8] = {};
  // Last image of channel selector 1 (colour under white light).
  uint8_t* colour_pixels = nullptr;
  // Last image of channel selector 0 (grey; also the live frames).
  uint8_t* grey_pixels = nullptr;
  // Last image of channel selector 2 (colour under ultraviolet light).
  uint8_t* ultraviolet_pixels = nullptr;
  // The reader's serial number.
  uint32_t serial_number = 0;
  uint8_t reserved1[1124] = {};
};

static_assert(sizeof(tagREADER_DATA) == 16);
static_assert(offsetof(tagREADER_DATA, preview_pixels) == 8);
static_assert(sizeof(PASSPORT_DATAEX) == 1160);
static_assert(offsetof(PASSPORT_DATAEX, colour_pixels) == 8);
static_assert(offsetof(PASSPORT_DATAEX, grey_pixels) == 16);
static_assert(offsetof(PASSPORT_DATAEX, ultraviolet_pixels) == 24);
static_assert(offsetof(PASSPORT_DATAEX, serial_number) == 32);

// Chooses the reader model that the next InitReaderEx looks for. 0.
int SelectScanner(int vendor_id, int model_key);

// Initialises the selected reader: 0 when it answered and the records are set
// up (pointers cleared, serial number filled), non-zero when it did not.
int InitReaderEx(tagREADER_DATA* reader, PASSPORT_DATAEX* passport, const wchar_t* ini_file);

// Prepares the reader for a capture code (0 to 13). 0, or non-zero when no
// reader is initialised or the code is unknown.
int SetFrameSizeModeLC(int capture_code, bool enable, PASSPORT_DATAEX* passport);

// Captures and decodes one image of the capture code into the record field of
// the code's channel selector (the reader record's field for frame-size type
// 0). 0 means success.
int GetAndDecodeImageLC(int capture_code, PASSPORT_DATAEX* passport, bool decode);

// Width and height of frame-size types 0 (preview), 1 (normal) and 2 (full).
// 0, or non-zero (sizes set to 0) without an initialised reader.
int GetPreviewImageSizeEx(int32_t* width, int32_t* height);
int GetNormalImageSizeEx(int32_t* width, int32_t* height);
int GetFullImageSizeEx(int32_t* width, int32_t* height);

// Puts the reader into its idle state (lights off). 0.
int SetIdle();

}  // namespace ostrek::veska
