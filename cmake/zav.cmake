# Project helpers: programs land in <build>/bin under their lower-case
# names; tests are GoogleTest executables registered with ctest and told
# where the programs are.
set(ZAV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(ZAV_MAN_DIR ${PROJECT_SOURCE_DIR}/docs/man)

# A program is installed with its manual page, docs/man/<name>.1; a program
# without one is reported (the package check of scripts/test.sh fails then).
function(zav_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZAV_BIN_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(EXISTS ${ZAV_MAN_DIR}/${name}.1)
    install(FILES ${ZAV_MAN_DIR}/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "${name} has no manual page ${ZAV_MAN_DIR}/${name}.1")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZAV_INSTALLED_PROGRAMS ${name})
endfunction()

# zav_add_test(name SOURCES ... LIBS ... [NEEDS program...] [LABELS ...])
function(zav_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;NEEDS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zavtestsupport zavtestmain GTest::gmock)
  if(T_NEEDS)
    add_dependencies(${name} ${T_NEEDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS ${T_LABELS})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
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

# Every fuzz/*_fuzz.cpp of a folder is a libFuzzer target: with ZAV_FUZZ=ON
# (clang) it is built by the target "fuzzers" into <build>/fuzz; a folder
# fuzz/corpus/<stem>/ beside it holds the seed corpus, fuzz/<stem>.dict an
# optional dictionary, fuzz/<stem>.shared the names of folders of the shared
# test data to add as seeds (from $ZAV_SHARED_TESTDATA or ../shared/testdata,
# where present). <build>/fuzz/targets.txt lists them for
# scripts/fuzz.sh, one line per target: stem, corpus, shared folders, by tabs.
#
# In every other build each target is also linked with a small driver that
# replays its seed corpus once, as the ctest "<stem>_corpus", so that the
# inputs kept there (among them every finding, once fixed) run under the
# normal and the sanitizer builds alike.
set(ZAV_FUZZ_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/../platform/fuzz/support)
set(ZAV_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
if(ZAV_FUZZ)
  file(REMOVE ${CMAKE_BINARY_DIR}/fuzz/targets.txt)
endif()

function(zav_add_fuzzers_in dir)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_fuzz.cpp)
  foreach(f ${fuzzers})
    get_filename_component(stem ${f} NAME_WE)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/corpus/${stem})
    set(shared)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${stem}.shared)
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${stem}.shared names)
      foreach(n ${names})
        foreach(root $ENV{ZAV_SHARED_TESTDATA} ${PROJECT_SOURCE_DIR}/../shared/testdata)
          if(IS_DIRECTORY ${root}/${n})
            get_filename_component(d ${root}/${n} ABSOLUTE)
            list(APPEND shared ${d})
            break()
          endif()
        endforeach()
      endforeach()
    endif()
    if(ZAV_FUZZ)
      set(exe ${stem})
      add_executable(${exe} ${f})
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
      add_dependencies(fuzzers ${exe})
      set_property(GLOBAL APPEND PROPERTY ZAV_FUZZ_CORPORA "${stem}=${corpus}")
      list(JOIN shared "\t" extra)
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${stem}\t${corpus}\t${extra}\n")
    else()
      set(exe ${stem}_replay)
      add_executable(${exe} ${f} ${ZAV_FUZZ_REPLAY_MAIN})
      add_test(NAME ${stem}_corpus COMMAND ${exe} ${corpus} ${shared})
      set_tests_properties(${stem}_corpus PROPERTIES LABELS fuzz-corpus TIMEOUT 300)
    endif()
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_include_directories(${exe} PRIVATE ${ZAV_FUZZ_SUPPORT_DIR})
    target_link_libraries(${exe} PRIVATE ${F_LIBS})
  endforeach()
endfunction()
