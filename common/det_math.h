#pragma once
// The engine's deterministic elementary functions (det_sin, det_atan2f, ...).
// They live in the image core, the lowest module, because its warps build
// their rotation matrices with them; engine code may include either header.

#include "piximg/det_math.h"
