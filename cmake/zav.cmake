# Project helpers: programs land in <build>/bin under their lower-case
# names; tests are GoogleTest executables registered with ctest and told
# where the programs are.
set(ZAV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

function(zav_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZAV_BIN_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# zav_add_test(name SOURCES ... LIBS ... [NEEDS program...] [LABELS ...])
function(zav_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;NEEDS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zavtestsupport GTest::gtest_main GTest::gmock)
  if(T_NEEDS)
    add_dependencies(${name} ${T_NEEDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "ZAV_BIN_DIR=${ZAV_BIN_DIR};LC_ALL=C"
               TIMEOUT ${T_TIMEOUT}
               LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Every tests/*_test.cpp of a folder becomes one test executable named after
# its file; every bench/*_bench.cpp one Google Benchmark program.
function(zav_add_tests_in dir)
  cmake_parse_arguments(T "" "" "LIBS;NEEDS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    zav_add_test(${stem} SOURCES ${t} LIBS ${T_LIBS} NEEDS ${T_NEEDS} LABELS ${T_LABELS})
  endforeach()
endfunction()

function(zav_add_benchmarks_in dir)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(NOT ZAV_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_bench.cpp)
  foreach(b ${benches})
    get_filename_component(stem ${b} NAME_WE)
    add_executable(${stem} ${b})
    target_link_libraries(${stem} PRIVATE ${B_LIBS} zavtestsupport benchmark::benchmark)
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# Every fuzz/*_fuzz.cpp of a folder becomes one libFuzzer target (only with
# ZAV_FUZZ=ON and clang), built by the target "fuzzers" into <build>/fuzz.
# A folder fuzz/corpus/<stem>/ beside it holds the seed corpus.
function(zav_add_fuzzers_in dir)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  if(NOT ZAV_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_fuzz.cpp)
  foreach(f ${fuzzers})
    get_filename_component(stem ${f} NAME_WE)
    add_executable(${stem} ${f})
    target_link_libraries(${stem} PRIVATE ${F_LIBS})
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${stem})
    set_property(GLOBAL APPEND PROPERTY ZAV_FUZZ_CORPORA "${stem}=${CMAKE_CURRENT_SOURCE_DIR}/${dir}/corpus/${stem}")
  endforeach()
endfunction()
