#pragma once
// The procedural image core: the PixImg record and the operations over it.
// Each operation returns 0 or a negative code (see result_codes.h).

#include "piximg/convert.h"
#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/flip.h"
#include "piximg/gauss_weights.h"
#include "piximg/hough_points.h"
#include "piximg/interleave.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/result_codes.h"
#include "piximg/rotate.h"
#include "piximg/scale.h"
#include "piximg/scale_pyramid.h"
#include "piximg/transpose.h"
