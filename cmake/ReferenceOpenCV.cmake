# Debian's split OpenCV packages ship no CMake or pkg-config files, so the
# reference library is located by hand. Only tests and benchmarks link it.
find_path(QZ_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(qz_reference_opencv INTERFACE)
target_include_directories(qz_reference_opencv SYSTEM INTERFACE ${QZ_OPENCV_INCLUDE_DIR})
foreach(component core imgproc)
  find_library(QZ_OPENCV_${component}_LIBRARY opencv_${component} REQUIRED)
  target_link_libraries(qz_reference_opencv INTERFACE ${QZ_OPENCV_${component}_LIBRARY})
endforeach()
add_library(qz::opencv ALIAS qz_reference_opencv)
