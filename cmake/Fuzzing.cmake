# SPDX-License-Identifier: MIT
# Fuzz builds (clang only, a build folder of their own, e.g. build/fuzz):
#   -DCHRONEL_FUZZ=ON                  libFuzzer targets with AddressSanitizer and
#                                      UndefinedBehaviorSanitizer; every library
#                                      they link is instrumented for coverage-
#                                      guided fuzzing as well;
#   -DCHRONEL_FUZZ_COVERAGE=ON too     the same targets built for source-based
#                                      coverage (llvm-profdata, llvm-cov) instead
#                                      of the sanitizers, to replay a corpus.
# scripts/fuzz.sh builds and runs them; the target `chronel_fuzzers` builds
# them all, and fuzzers.txt in the build folder lists them for the script.
option(CHRONEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(CHRONEL_FUZZ_COVERAGE "Build the fuzz targets for coverage reports instead of with sanitizers" OFF)
if(NOT CHRONEL_FUZZ)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CHRONEL_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
endif()
if(NOT CHRONEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CHRONEL_FUZZ brings its own sanitizers; leave CHRONEL_SANITIZE empty")
endif()

if(CHRONEL_FUZZ_COVERAGE)
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
else()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

add_custom_target(chronel_fuzzers)
set(CHRONEL_FUZZ_MANIFEST ${PROJECT_BINARY_DIR}/fuzzers.txt)
file(WRITE ${CHRONEL_FUZZ_MANIFEST} "")

# chronel_add_fuzzer(NAME name SOURCES ... LIBS ... SEEDS source COVERS file...)
# One libFuzzer program, built into <build>/fuzz/. SEEDS is the program that
# writes its seeds, beside it and in its input layout (with
# protocol/fuzz/SeedKit.h); building chronel_fuzzers runs it into
# <build>/seeds/<name>, so the seeds are always those the code makes. COVERS
# are the sources whose line coverage scripts/fuzz.sh reports for it. Each
# becomes one line of fuzzers.txt:
#   name<TAB>seed folder<TAB>covered sources (';'-separated)
function(chronel_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SEEDS" "SOURCES;LIBS;COVERS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(chronel_fuzzers ${F_NAME})

  set(seeds ${PROJECT_BINARY_DIR}/seeds/${F_NAME})
  add_executable(${F_NAME}_seeds ${F_SEEDS})
  target_link_libraries(${F_NAME}_seeds PRIVATE chronel_fuzz_seed_kit)
  # In the target's build folder: a coverage build's writer leaves its profile there.
  add_custom_target(${F_NAME}_seed_folder COMMAND ${F_NAME}_seeds ${seeds}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} COMMENT "Seeds of ${F_NAME}" VERBATIM)
  add_dependencies(chronel_fuzzers ${F_NAME}_seed_folder)

  set(covers "")
  foreach(file ${F_COVERS})
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND covers ${path})
  endforeach()
  file(APPEND ${CHRONEL_FUZZ_MANIFEST} "${F_NAME}\t${seeds}\t${covers}\n")
endfunction()
