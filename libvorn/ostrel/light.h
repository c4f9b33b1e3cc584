#pragma once
// The light sources of the cameras and the kinds of QELA compensation.
// Tables keyed by them are ordered by their numeric values; records store
// each in one byte.

#include <cstdint>

namespace Ostrel {

enum class Light : uint32_t {
  IR = 1,
  White = 2,
  UV = 3,
};

namespace QELA {

// A compensation kind; the camera's helper keeps one processor per light
// and kind (the QVR cameras use kind 2).
enum class Type : uint32_t {};

}  // namespace QELA
}  // namespace Ostrel
