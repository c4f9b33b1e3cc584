#include "piximgio/jpeg/jpeg_glue.h"

namespace piximgio::internal {

namespace {

void ReportJpegMessage(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  if (manager->stream != nullptr) manager->stream->ReportError(text);
}

void IgnoreJpegMessage(j_common_ptr) {}

[[noreturn]] void LeaveOnJpegError(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

[[noreturn]] void LeaveSilentlyOnJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace

jpeg_error_mgr* SetUpJpegErrors(JpegErrorManager* manager, BinaryStream* stream) {
  jpeg_error_mgr* pub = jpeg_std_error(&manager->pub);
  manager->stream = stream;
  pub->error_exit = LeaveOnJpegError;
  pub->output_message = ReportJpegMessage;
  return pub;
}

jpeg_error_mgr* SetUpSilentJpegErrors(JpegErrorManager* manager) {
  jpeg_error_mgr* pub = jpeg_std_error(&manager->pub);
  manager->stream = nullptr;
  pub->error_exit = LeaveSilentlyOnJpegError;
  pub->output_message = IgnoreJpegMessage;
  return pub;
}

}  // namespace piximgio::internal
