#pragma once
// The start-up of scan_service: configuration, log, engines, controllers,
// then the HTTP service until SIGTERM or SIGINT.
//
// The configuration is the single argument, or config.json beside the
// executable. Return values: 0 after a clean stop; 255 when
// "scanengine_conf_path" names a path (the scan engine comes only from the
// bundle inside the executable); 254 when the recognition engine cannot be
// made from its bundle; 1 when the log path is unusable; -3 for every other
// failure (exit status 253), each logged with its reason.

namespace qz::rest {

int RunScanService(int argc, char** argv);

}  // namespace qz::rest
