#include "libvorn/capture_thread.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "libvorn/api_guard.h"
#include "libvorn/commands.h"
#include "libvorn/cyusb.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"

namespace vorn {
namespace {

constexpr uint8_t kFrameEndpoint = 0x82;
constexpr int kFrameTries = 10;

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Stores the thread's status and wakes a waiting ItfCaptureFrame.
void ReportStatus(Camera& camera, int32_t status) {
  std::lock_guard<std::mutex> guard(camera.flags_lock);
  camera.threadStatus = status;
  camera.frameEvent.notify_all();
}

int32_t StreamCommand(Camera& camera, uint8_t value) { return SendCode(camera, 0x21, {{1, value}}); }

void CaptureLoop(Camera& camera, int32_t did, UsbDevice& device) {
  const Timing timing = CurrentTiming();
  const uint16_t speed = camera.DevSpeed;
  int cur = 0;
  do {
    int attempts = 0;
    while (true) {
      const auto start = std::chrono::steady_clock::now();
      int r = 0;
      int transferred = 0;
      {
        std::unique_lock<std::mutex> buffer_lock(camera.buf_lock[cur]);
        std::unique_lock<std::mutex> u2_lock(bufU2_lock, std::defer_lock);
        if (NumOfU2Dev > 1) u2_lock.lock();
        print_log_msg(LOG_VERBOSE, "captureThread Lock DID: %d", did);
        if (speed <= 3) {
          r = StreamCommand(camera, 0x00);
          if (r != 0) {
            if (u2_lock.owns_lock())
              print_log_msg(LOG_ERROR, "captureThread numU2 %d DID: %d SendCommand 0x2100 err %d",
                            NumOfU2Dev.load(), did, r);
            else
              print_log_msg(LOG_ERROR, "captureThread DID: %d SendCommand 0x2100 err %d", did, r);
            camera.bThreadShouldStop = true;
          }
        }
        if (r == 0) {
          r = cyusb_bulk_transfer(device, kFrameEndpoint, camera.pUSBbits[cur].get(), camera.captSize,
                                  &transferred, camera.TimeOut);
          print_log_msg(LOG_VERBOSE, "captureThread UnLock DID: %d ret: %d", did, r);
        } else {
          buffer_lock.unlock();
          if (u2_lock.owns_lock()) u2_lock.unlock();
          ReportStatus(camera, r);
          break;
        }
      }
      print_log_msg(LOG_VERBOSE, "captureThread DID: %d Elapsed: %d", did, static_cast<int>(MillisSince(start)));
      if (r != 0) {
        if (r != kUsbErrorTimeout) {
          ReportStatus(camera, 1);
          camera.bThreadShouldStop = true;
        }
        print_log_msg(LOG_INFO,
                      "captureThread DID: %d cyusb_bulk_transfer err %d bytes %d captSize %d curBuf %d BufNum %d "
                      "retry %d",
                      did, r, transferred, camera.captSize.load(), cur, camera.BufNum.load(), attempts);
        if (speed == 4) {
          const int32_t s = StreamCommand(camera, 0x5C);
          if (s != 0) {
            print_log_msg(LOG_ERROR, "captureThread DID: %d SendCommand 0x215C err %d", did, s);
            ReportStatus(camera, s);
            camera.bThreadShouldStop = true;
            break;
          }
        }
        if (++attempts == kFrameTries) {
          ReportStatus(camera, 1);
          camera.bThreadShouldStop = true;
          break;
        }
        continue;
      }
      if (camera.numFramesToSkip > 0) {
        --camera.numFramesToSkip;
      } else {
        std::lock_guard<std::mutex> guard(camera.flags_lock);
        camera.BufNum = static_cast<uint8_t>(cur + 1);
        cur = (cur + 1) % 3;
        camera.fReady = true;
        camera.threadStatus = 0;
        camera.frameEvent.notify_all();
      }
      print_log_msg(LOG_VERBOSE,
                    "captureThread DID: %d cyusb_bulk_transfer OK %d bytes %d captSize %d curBuf %d BufNum %d "
                    "fReady %d",
                    did, 0, transferred, camera.captSize.load(), cur, camera.BufNum.load(),
                    camera.fReady ? 1 : 0);
      break;
    }
    while (camera.bThreadPause) {
      std::this_thread::sleep_for(timing.pause_poll);
      if (camera.bThreadShouldStop) return;
    }
  } while (!camera.bThreadShouldStop);
}

}  // namespace

void captureThread(std::shared_ptr<Camera> camera) {
  try {
    const int32_t did = camera->DIDConCam;
    if (did == 0) {
      std::lock_guard<std::mutex> guard(camera->lockStartStop);
      camera->bThreadStopped = true;
      camera->cvStartStop.notify_all();
      return;
    }
    {
      std::lock_guard<std::mutex> guard(camera->lockStartStop);
      camera->bThreadStopped = false;
      ++camera->threadStarts;
      camera->cvStartStop.notify_all();
    }
    ReportStatus(*camera, 0);
    print_log_msg(LOG_INFO, "captureThread Started DID: %d", did);
    std::shared_ptr<UsbDevice> device = camera->HNDLConCam;
    const uint16_t speed = camera->DevSpeed;
    if (!device) {
      ReportStatus(*camera, KR_NODEV);
      camera->bThreadShouldStop = true;
    } else if (speed == 4) {
      const int32_t r = StreamCommand(*camera, 0x5C);
      if (r != 0) {
        ReportStatus(*camera, r);
        print_log_msg(LOG_ERROR, "captureThread DID: %d SendCommand 0x215C err %d", did, r);
        camera->bThreadShouldStop = true;
      }
    }
    if (!camera->bThreadShouldStop) CaptureLoop(*camera, did, *device);
    if (speed == 4 && device) {
      const int32_t r = StreamCommand(*camera, 0x00);
      if (r != 0) {
        ReportStatus(*camera, r);
        print_log_msg(LOG_ERROR, "captureThread DID: %d SendCommand 0x2100 err %d", did, r);
      }
    }
    {
      std::lock_guard<std::mutex> guard(camera->lockStartStop);
      camera->bThreadStopped = true;
      camera->cvStartStop.notify_all();
    }
    print_log_msg(LOG_INFO, "captureThread Stopped DID: %d", did);
  } catch (...) {
    // A thread must never end the host: report the failure and stop.
    camera->threadStatus = 1;
    std::lock_guard<std::mutex> guard(camera->lockStartStop);
    camera->bThreadStopped = true;
    camera->cvStartStop.notify_all();
  }
}

void StartCaptureThread(const std::shared_ptr<Camera>& camera) {
  // The thread counts as running from its launch, so that a stop request
  // made before it reported still waits for it.
  {
    std::lock_guard<std::mutex> guard(camera->lockStartStop);
    camera->launchTicket = camera->threadStarts;
    camera->bThreadStopped = false;
  }
  try {
    // A previous thread has reported its stop by now; collect it.
    if (camera->worker.joinable()) camera->worker.join();
    camera->worker = std::thread(captureThread, camera);
  } catch (...) {
    std::lock_guard<std::mutex> guard(camera->lockStartStop);
    camera->bThreadStopped = true;
    throw;
  }
}

void CopyDeliveredFrame(const uint8_t* frame, uint8_t* out, int32_t capt_hor_res, int32_t hor_res,
                        int32_t vert_res, uint8_t color_format) {
  const uint8_t* src = frame + 2 * static_cast<size_t>(capt_hor_res);
  const size_t rows = static_cast<size_t>(vert_res - 2);
  if (color_format == 0) {
    std::memcpy(out, src, static_cast<size_t>(capt_hor_res) * rows);
    return;
  }
  const size_t groups = static_cast<size_t>(hor_res / 4);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* s = src + r * static_cast<size_t>(capt_hor_res);
    uint8_t* d = out + r * static_cast<size_t>(hor_res);
    for (size_t g = 0; g < groups; ++g) std::memcpy(d + 4 * g, s + 5 * g, 4);
  }
}

}  // namespace vorn

using namespace vorn;

extern "C" int32_t ItfCaptureFrame(int32_t did, uint8_t* out, int32_t) {
  return VORN_GUARDED(KR_FAILED, {
    std::shared_ptr<Camera> camera = DevIsLoaded ? FindCamera(did) : nullptr;
    if (!camera) return KR_NODEV;
    if (out == nullptr) return KR_BADARG;
    std::lock_guard<std::mutex> frame_guard(camera->captureFrame_lock);
    print_log_msg(LOG_VERBOSE, "ItfCaptureFrame DID: %d Start fReady: %d", did, camera->fReady ? 1 : 0);
    const auto deadline = std::chrono::steady_clock::now() + CurrentTiming().frame_wait;
    std::unique_lock<std::mutex> flags(camera->flags_lock);
    camera->frameEvent.wait_until(flags, deadline,
                                  [&] { return camera->fReady || camera->threadStatus != 0; });
    if (!camera->fReady) {
      if (camera->threadStatus != 0) {
        print_log_msg(LOG_ERROR, "ItfCaptureFrame thread err: %d", camera->threadStatus.load());
        return camera->threadStatus.load();
      }
      print_log_msg(LOG_ERROR, "ItfCaptureFrame KR_TIMEOUT");
      return KR_TIMEOUT;
    }
    const int buffer = camera->BufNum - 1;
    print_log_msg(LOG_VERBOSE, "ItfCaptureFrame DID: %d  Ready BufNum: %d", did, buffer + 1);
    if (buffer < 0 || buffer > 2) return KR_FAILED;
    {
      std::lock_guard<std::mutex> buffer_guard(camera->buf_lock[buffer]);
      const uint8_t format = camera->ColorFormat;
      if (format > 1) return KR_BADARG;
      CopyDeliveredFrame(camera->pUSBbits[buffer].get(), out, camera->CaptHorRes, camera->HorRes,
                         camera->VertRes, format);
    }
    camera->fReady = false;
    camera->BufNum = 0;
    print_log_msg(LOG_VERBOSE, "ItfCaptureFrame DID: %d  Done fReady: %d", did, 0);
    return KR_OK;
  });
}
