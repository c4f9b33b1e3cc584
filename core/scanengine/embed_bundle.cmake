# Packs the scanner bundle's JSON files into a ZIP archive (deflate) and
# writes them as a C++ source holding the archive's bytes.
# Arguments: BUNDLE_DIR, ZIP (the zip program), ARCHIVE, OUTPUT.
file(GLOB_RECURSE entries RELATIVE ${BUNDLE_DIR} ${BUNDLE_DIR}/*.json)
list(SORT entries)
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${ZIP} -X -D -9 -q ${ARCHIVE} ${entries}
                WORKING_DIRECTORY ${BUNDLE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zip failed (${result}) for the scanner bundle")
endif()
file(READ ${ARCHIVE} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
"// Generated from core/scanengine/bundle/ by embed_bundle.cmake; do not edit.
#include \"core/scanengine/embedded_bundle.h\"

namespace qz::scan {

const unsigned char kEmbeddedScannerBundle[${size}] = {
    ${bytes}
};
const std::size_t kEmbeddedScannerBundleSize = ${size};

}  // namespace qz::scan
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
