#pragma once
// The image-file layer: what other modules include to read and write image
// files and to encode images into memory. The codecs, the ICC colour
// transform and the file front live in the sub-folders.

#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/binary_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/image_file_info.h"
#include "piximgio/image_file_io.h"
#include "piximgio/output_stream.h"
