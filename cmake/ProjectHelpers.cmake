# Project-wide helpers: every module's CMakeLists calls qz_module() and nothing else.
#
# qz_module(<name>
#           [FP_STRICT]            numeric code: no contraction of a*b+c into FMA, so
#                                  vector and scalar paths give the same bits
#           [DEPS <targets>...]    public dependencies
#           [PRIVATE_DEPS <targets>...]
#           [TEST_DEPS <targets>...] extra libraries for the module's tests
#           [BENCH_DEPS <targets>...] extra libraries for the module's benchmarks
#           [EXCLUDE <folders>...]  sub-folders (relative to the module) whose
#                                  sources belong to other targets
#           [TESTING <target>]     name of the test-support library (default
#                                  <name>_testing)
#           [TESTING_DEPS <targets>...] extra libraries of the test support)
#
# A module's *.proto files (found like its sources) are compiled with protoc
# into the build tree's generated/ folder under their repository path, so
# "nn/perceptron/model/recognizer.proto" is included as
# "nn/perceptron/model/recognizer.pb.h"; the module then links the protobuf
# lite runtime (the schemas say optimize_for = LITE_RUNTIME).
#
# Sources are the module folder's *.cpp files and those of its sub-folders
# (families, stages, internal/), but not tests/, bench/, fuzz/, testing/ or a
# sub-folder that is a module of its own (has a CMakeLists.txt); files named
# *_avx2.cpp are built with AVX2 enabled and are only entered after
# CpuHasAvx2() said yes. tests/**/*.cpp form one GoogleTest binary registered
# with CTest, bench/*.cpp one Google Benchmark binary. testing/*.cpp form the
# module's test support (fixtures, doubles, sample images), a library that the
# module's own tests link and other modules' tests and benchmarks may link:
# test code never includes another module's tests/ folder. In a fuzzing build
# (QZ_FUZZ, clang) each fuzz/<name>.cpp becomes a libFuzzer target, and a CTest test replays fuzz/corpus/<name>/
# under AddressSanitizer and UndefinedBehaviorSanitizer.
# The module's own sources below <dir> matching <pattern>, leaving out the
# folders in <exclude> (relative to <dir>).
function(qz_module_sources out dir pattern exclude)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${pattern})
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/CMakeLists.txt)
  list(REMOVE_ITEM nested ${dir}/CMakeLists.txt)
  set(result)
  foreach(f ${found})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(rel MATCHES "(^|/)(tests|bench|fuzz|testing)/")
      continue()
    endif()
    set(skip FALSE)
    foreach(x ${exclude})
      string(FIND "${rel}" "${x}/" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    set(own TRUE)
    foreach(n ${nested})
      get_filename_component(ndir ${n} DIRECTORY)
      string(FIND "${f}" "${ndir}/" at)
      if(at EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(own)
      list(APPEND result ${f})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Generated C++ of the given .proto files (paths below the repository root).
# protoc and the runtime are found here, in the top directory, so that their
# imported targets are visible to every module that links a schema's module.
find_package(Protobuf REQUIRED)
set(QZ_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
function(qz_protobuf_sources out)
  set(result)
  if(ARGN)
    foreach(proto ${ARGN})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${proto})
      string(REGEX REPLACE "[.]proto$" "" stem ${rel})
      set(cc ${QZ_GENERATED_DIR}/${stem}.pb.cc)
      set(h ${QZ_GENERATED_DIR}/${stem}.pb.h)
      add_custom_command(OUTPUT ${cc} ${h}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QZ_GENERATED_DIR}
        COMMAND protobuf::protoc --cpp_out=${QZ_GENERATED_DIR} -I ${PROJECT_SOURCE_DIR} ${proto}
        DEPENDS ${proto} protobuf::protoc
        COMMENT "protoc ${rel}"
        VERBATIM)
      # Generated code is not ours to keep warning-free.
      set_source_files_properties(${cc} PROPERTIES COMPILE_OPTIONS "-w")
      list(APPEND result ${cc})
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qz_module name)
  cmake_parse_arguments(M "FP_STRICT" "TESTING" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE;TESTING_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  qz_module_sources(sources ${dir} "*.cpp" "${M_EXCLUDE}")
  qz_module_sources(avx2_sources ${dir} "*_avx2.cpp" "${M_EXCLUDE}")
  qz_module_sources(proto_sources ${dir} "*.proto" "${M_EXCLUDE}")
  qz_protobuf_sources(generated_sources ${proto_sources})
  add_library(${name} STATIC ${sources} ${generated_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(proto_sources)
    target_include_directories(${name} PUBLIC ${QZ_GENERATED_DIR})
    target_link_libraries(${name} PUBLIC protobuf::libprotobuf-lite)
  endif()
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  if(M_FP_STRICT)
    target_compile_options(${name} PRIVATE -ffp-contract=off)
  endif()
  if(avx2_sources)
    set_source_files_properties(${avx2_sources} TARGET_DIRECTORY ${name} PROPERTIES COMPILE_OPTIONS "-mavx2")
  endif()

  set(testing_target)
  # A testing/ folder with a CMakeLists.txt of its own is a module of its own.
  if((QZ_BUILD_TESTS OR QZ_BUILD_BENCHMARKS) AND EXISTS ${dir}/testing AND NOT EXISTS ${dir}/testing/CMakeLists.txt)
    set(testing_target ${name}_testing)
    if(M_TESTING)
      set(testing_target ${M_TESTING})
    endif()
    file(GLOB testing_sources CONFIGURE_DEPENDS ${dir}/testing/*.cpp)
    set(testing_deps ${name} ${M_TESTING_DEPS})
    if(TARGET GTest::gtest)
      list(APPEND testing_deps GTest::gtest)
    endif()
    if(testing_sources)
      add_library(${testing_target} STATIC ${testing_sources})
      target_link_libraries(${testing_target} PUBLIC ${testing_deps})
      if(M_FP_STRICT)
        target_compile_options(${testing_target} PRIVATE -ffp-contract=off)
      endif()
    else()
      add_library(${testing_target} INTERFACE)
      target_link_libraries(${testing_target} INTERFACE ${testing_deps})
    endif()
  endif()

  if(QZ_BUILD_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    foreach(x ${M_EXCLUDE})
      list(FILTER test_sources EXCLUDE REGEX "^${dir}/${x}/")
    endforeach()
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
      target_link_libraries(${name}_tests PRIVATE ${name} ${testing_target} ${M_TEST_DEPS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      # Fixtures are found from the module's folder, never from __FILE__ (which
      # a shared compiler cache may rewrite to a relative path).
      target_compile_definitions(${name}_tests PRIVATE QZ_MODULE_DIR="${dir}" QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      if(M_FP_STRICT)
        target_compile_options(${name}_tests PRIVATE -ffp-contract=off)
      endif()
      gtest_discover_tests(${name}_tests
        WORKING_DIRECTORY ${dir}/tests
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${name})
    endif()
  endif()

  if(QZ_FUZZ AND EXISTS ${dir}/fuzz)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
    foreach(fuzz_source ${fuzz_sources})
      get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
      set(fuzz_target ${name}_fuzz_${fuzz_name})
      add_executable(${fuzz_target} ${fuzz_source})
      target_link_libraries(${fuzz_target} PRIVATE ${name})
      target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
      add_dependencies(fuzzers ${fuzz_target})
      set(corpus ${dir}/fuzz/corpus/${fuzz_name})
      # Replays the committed corpus, then mutates it for a few seconds. New
      # inputs go to the first directory, a scratch one in the build tree, so
      # the committed corpus stays as it was made.
      set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz-scratch/${fuzz_name})
      file(MAKE_DIRECTORY ${scratch})
      add_test(NAME ${fuzz_target}
               COMMAND ${fuzz_target} -max_total_time=${QZ_FUZZ_SECONDS} -timeout=10
                       -rss_limit_mb=2048 -print_final_stats=1 ${scratch} ${corpus})
      set_tests_properties(${fuzz_target} PROPERTIES LABELS fuzz)
    endforeach()
  endif()

  if(QZ_BUILD_BENCHMARKS AND EXISTS ${dir}/bench)
    file(GLOB bench_sources CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
    if(bench_sources)
      add_executable(${name}_bench ${bench_sources})
      target_link_libraries(${name}_bench PRIVATE ${name} ${M_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
      target_compile_definitions(${name}_bench PRIVATE QZ_MODULE_DIR="${dir}" QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      set_property(GLOBAL APPEND PROPERTY QZ_BENCHMARKS ${name}_bench)
    endif()
  endif()
endfunction()
