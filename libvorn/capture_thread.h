#pragma once
// One detached thread per camera streams frames from bulk endpoint 0x82 into
// a ring of three buffers; ItfCaptureFrame hands the newest one out.

#include <cstdint>
#include <memory>

#include "libvorn/camera_table.h"

namespace vorn {

// The thread body; holds its share of the camera until it ends.
void captureThread(std::shared_ptr<Camera> camera);

// Starts a detached capture thread for the camera (waitForThread(false)
// then sees its start report).
void StartCaptureThread(const std::shared_ptr<Camera>& camera);

// Copies the delivered part of a transferred frame (rows 2 and below): the
// bytes as they are for colour format 0, four of every five for format 1.
void CopyDeliveredFrame(const uint8_t* frame, uint8_t* out, int32_t capt_hor_res, int32_t hor_res,
                        int32_t vert_res, uint8_t color_format);

}  // namespace vorn
