#pragma once
// The files of the mode calibration and the calibration cache.
//
// Names: serial + "_" + light tag ("ir", "wh", "uv" for lights 1 to 3, "-"
// otherwise) + frame size mode + suffix + ".dat". Kinds (little-endian,
// row-major, no padding): the raw calibration frame ("_raw", W x H bytes),
// the map (the caller's suffix, empty for the maps the library loads:
// W x H uint16) and the reduced map ("_ee": byte w, byte h, w x h uint16).
//
// The cache is base / serial / file name, the base being $OSTREL_LC_PATH or
// the home directory + "/.cache/cx3". It holds the maps of frame size modes
// 0 and 1 for lights 1 to 3, copied once from the camera's own flash drive (a
// vfat file system holding the same files).
//
// A serial is EEPROM data that becomes part of file and directory names: one
// that is empty, holds "/", "..", or anything but printable ASCII is never
// used for a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn {

bool IsUsableSerial(const std::wstring& serial);

std::wstring getCompensFName(const std::wstring& serial, int frameSize, int light, const std::wstring& suffix);

// Writes the bytes to the named file in the current directory (through a
// temporary file renamed over it); 0, or 1 when it cannot be written.
int saveModeCalibration(const std::wstring& serial, int frameSize, int light, const void* bytes, size_t length,
                        const std::wstring& suffix);

// directory + "/" + the file name, opened for reading; null when it cannot be.
FILE* wopen_CompensFileR(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                         const std::wstring& suffix);

// Reads a file of exactly `length` bytes into `destination`; 0, or 1 when
// the file is missing or of another size.
int loadModeCalibration(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                        size_t length, void* destination, const std::wstring& suffix);

// Reads a reduced map: its width and height bytes, then w x h uint16 into
// `destination` (of `capacity` bytes); 1 when anything is missing or the map
// does not fit.
int loadModeResizedCalibration(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                               uint8_t* destination, size_t capacity, uint8_t* w, uint8_t* h,
                               const std::wstring& suffix);

// The camera's cache directory (ending in "/"), created with its parents;
// empty when it cannot be, or when the base or the serial is unusable.
std::wstring getCachePath(const std::wstring& serial);

// Finds the cache directory that holds the infrared map of frame size 0, or
// fills it from the flash drive; false when neither works.
bool checkCalibrationCache(int32_t did, const std::wstring& serial, std::wstring* directory);

// Switches the camera's flash drive on, waits (bounded) for it to be mounted
// and copies the six maps into the cache; true when the drive was found.
bool fillCache(int32_t did, const std::wstring& serial, const std::wstring& cacheDir);

// The mount point ("/"-terminated) of a /dev/sd* vfat file system holding a
// file whose name begins with the prefix; empty when none does.
std::wstring getDataPathByFilePrefix(const std::wstring& prefix);
std::string getMountedDirByFileNamePart(const std::string& prefix);

// Splits at every separator, keeping empty fields; the field count.
int split(const std::string& text, std::vector<std::string>& fields, char separator);

}  // namespace vorn
