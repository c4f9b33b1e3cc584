#pragma once
// The procedural image core: the PixImg record and the operations over it.
// Each operation returns 0 or a negative code (see result_codes.h).

#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/flip.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"
#include "piximg/result_codes.h"
#include "piximg/transpose.h"
