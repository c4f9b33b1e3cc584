#pragma once
// Four-character codes of ICC profiles (tag types, tag names, colour spaces,
// profile classes) as the big-endian 32-bit numbers that the profiles store.

#include <cstdint>

namespace piximgio {

constexpr std::uint32_t IccSignature(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// "????": a space or intent that is not set.
inline constexpr std::uint32_t kIccNotSet = 0x3F3F3F3Fu;

inline constexpr std::uint32_t kIccSpaceXyz = IccSignature("XYZ ");
inline constexpr std::uint32_t kIccSpaceLab = IccSignature("Lab ");
inline constexpr std::uint32_t kIccSpaceCmyk = IccSignature("CMYK");
inline constexpr std::uint32_t kIccSpace4Clr = IccSignature("4CLR");
inline constexpr std::uint32_t kIccSpaceGamut = IccSignature("gamt");
// Device-encoded XYZ and Lab: the device side of a profile whose data colour
// space is XYZ or Lab; these are not PCS values.
inline constexpr std::uint32_t kIccSpaceDeviceXyz = 0x6458595Au;  // "dXYZ"
inline constexpr std::uint32_t kIccSpaceDeviceLab = 0x644C6162u;  // "dLab"

inline constexpr std::uint32_t kIccClassLink = IccSignature("link");
inline constexpr std::uint32_t kIccClassAbstract = IccSignature("abst");
inline constexpr std::uint32_t kIccClassNamedColor = IccSignature("nmcl");

}  // namespace piximgio
