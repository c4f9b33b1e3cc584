// libvorn.so as its host sees it: only the C interface is exported, libusb
// comes through the same link, and on a machine without cameras the open
// operation reports "no device" and leaves the library closed.

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "libvorn/libvorn.h"

namespace {

std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + LIBVORN_SO_PATH;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t blank = text.rfind(' ');
    names.insert(blank == std::string::npos ? text : text.substr(blank + 1));
  }
  ::pclose(pipe);
  return names;
}

TEST(SharedLibrary, ExportsTheCInterfaceAndNoCppName) {
  const std::set<std::string> names = ExportedNames();
  ASSERT_FALSE(names.empty()) << "nm gave nothing for " << LIBVORN_SO_PATH;
  for (const char* api : {"OpenAllCameras", "OpenAllCamerasEx", "CloseAllCameras", "GetConnectedCameras",
                          "ItfCaptureFrame", "GetImageLive", "GetRGBFrame2", "DecodeBayerBilinear",
                          "SendCommand", "SetExposition", "SetLightMode", "SetFrameSizeMode", "DumpEEPROM",
                          "UploadEEPROM", "SetAccessKey", "GetUsbSerialNumber", "SetDeviceID", "GetPixelsAutoFix"})
    EXPECT_TRUE(names.count(api)) << api;
  for (const std::string& name : names) {
    EXPECT_NE(name.rfind("_Z", 0), 0u) << "C++ symbol exported: " << name;
    EXPECT_EQ(name.rfind("libusb_", 0), std::string::npos) << "libusb re-exported: " << name;
    EXPECT_EQ(name.find("cyusb"), std::string::npos) << "internal name exported: " << name;
  }
}

TEST(SharedLibrary, HostReachesLibusbThroughTheSameLink) {
  ASSERT_EQ(libusb_init(nullptr), 0);
  EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_TIMEOUT), "LIBUSB_ERROR_TIMEOUT");
  libusb_exit(nullptr);
}

TEST(SharedLibrary, NoCameraOnThisMachine) {
  int32_t ids[8];
  for (int32_t& id : ids) id = -1;
  GetConnectedCameras(ids);
  for (int32_t id : ids) EXPECT_EQ(id, 0);

  EXPECT_EQ(OpenAllCameras(), 4);
  for (int32_t& id : ids) id = -1;
  GetConnectedCameras(ids);
  for (int32_t id : ids) EXPECT_EQ(id, 0);
  EXPECT_EQ(GetHRes(48858), 0);
  EXPECT_EQ(SetLightMode(48858, 1), 5);
  EXPECT_EQ(CloseAllCameras(), 0);
  EXPECT_EQ(CloseAllCameras(), 0);
}

}  // namespace
