#pragma once
// The Scharr operator of GetImageGradient, for the tests that compare its two
// forms: the general composition of MergeImage passes and the single pass
// over the rows that serves BO_VOID. Both are unchecked: out, dx and dy have
// src's format (int8 to real64) and share no memory with it.

#include "piximg/pix_img.h"

// One output: the horizontal derivative (vertical false) or the vertical one,
// divided by 32 when divide is set; under BO_VOID the one-pixel frame is 0.
// An image narrower or lower than 3 comes out all zero. 0; -2 when the
// difference image cannot be had; MergeImage's code otherwise.
int ScharrGradient(PixImg& out, const PixImg& src, bool vertical, bool divide, BorderOption border);

// Both outputs under BO_VOID in one pass over the rows (either may be null),
// bit for bit the general form's values: MergeImage's arithmetic at every
// step, whole vectors for real32 and int16. 0; -3 for another type.
int ScharrGradientVoid(PixImg* dx, PixImg* dy, const PixImg& src, bool divide);
