// scan_service: the document-scanning and recognition service.
#include "core/scanengine/rest/startup.h"

int main(int argc, char** argv) { return qz::rest::RunScanService(argc, argv); }
