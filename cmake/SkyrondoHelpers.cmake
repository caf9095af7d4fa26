# sky_add_library(NAME DIR [DEPS libs...])
# A static library of every .cpp/.c file under DIR (recursively); DIR is its include root.
function(sky_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# sky_add_test_suite(NAME SOURCES files... LIBS libs... [SANITIZE] [TSAN])
# One GoogleTest program registered with CTest. Tests run headless: no display,
# no sound card, a private config folder per run.
# SANITIZE: also built and run in the address/undefined sanitizer build.
# TSAN: also built and run in the thread sanitizer build.
function(sky_add_test_suite name)
  cmake_parse_arguments(ARG "SANITIZE;TSAN" "" "SOURCES;LIBS" ${ARGN})
  # A sanitizer build holds only the suites that asked for it.
  if(SKY_SANITIZE STREQUAL "address" AND NOT ARG_SANITIZE)
    return()
  endif()
  if(SKY_SANITIZE STREQUAL "thread" AND NOT ARG_TSAN)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels unit)
  if(ARG_SANITIZE)
    list(APPEND labels sanitize)
    add_dependencies(sanitize_tests ${name})
  endif()
  if(ARG_TSAN)
    list(APPEND labels tsan)
    add_dependencies(tsan_tests ${name})
  endif()
  set(testenv
      "SDL_VIDEODRIVER=offscreen"
      "SDL_AUDIODRIVER=dummy"
      "ALSOFT_DRIVERS=null"
      "SKY_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      "SKY_BINARY_DIR=${CMAKE_BINARY_DIR}"
      "SKY_TESTDATA_DIR=${CMAKE_SOURCE_DIR}/tests/data")
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  # Labels and environment are lists; handed through gtest_discover_tests they
  # get split into words and all but the first item is lost. A small script of
  # our own, read after the discovered tests, sets them whole. ctest runs the
  # cases of one suite in parallel processes, so each case gets its own home
  # and config folders (the registry store lives there).
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_LIST ${name}_TESTS
      DISCOVERY_TIMEOUT 60)
  set(props_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_script}
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
       "  foreach(t IN LISTS ${name}_TESTS)\n"
       "    string(MAKE_C_IDENTIFIER \"\${t}\" tid)\n"
       "    set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT\n"
       "        \"${testenv};HOME=${home}/\${tid};XDG_CONFIG_HOME=${home}/\${tid}/config;XDG_DATA_HOME=${home}/\${tid}/data\")\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_script})
endfunction()

# A test that drives the whole program on a virtual X display through a
# script of its own: bash SCRIPT <program> ARGS...; one at a time, no sound
# card. Left out of the sanitizer builds and where xvfb-run, xdotool or a tool
# named in NEEDS is missing.
function(sky_add_display_test name)
  cmake_parse_arguments(ARG "" "SCRIPT;TIMEOUT" "ARGS;NEEDS" ${ARGN})
  if(SKY_SANITIZE)
    return()
  endif()
  foreach(tool xvfb-run xdotool ${ARG_NEEDS})
    string(MAKE_C_IDENTIFIER "SKY_TOOL_${tool}" var)
    find_program(${var} ${tool})
    if(NOT ${var})
      return()
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND bash ${ARG_SCRIPT} $<TARGET_FILE:skyrondo> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
      LABELS unit TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL TRUE ENVIRONMENT "ALSOFT_DRIVERS=null")
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, in name order.
function(sky_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# sky_add_fuzz_target(NAME LIBS libs... [SEEDS globs...] [OPTIONS libFuzzer flags...])
# One libFuzzer program built from tools/fuzz/NAME.cpp into <build>/fuzz/.
# SEEDS: where its seed corpus comes from, globs under "dist/" (the generated
# data set of the plain build) or "src/" (this source tree).
# OPTIONS: extra libFuzzer flags for its runs (say -max_len=65536).
# Only a SKY_FUZZ build makes them; tools/fuzz/run.sh runs them.
function(sky_add_fuzz_target name)
  if(NOT SKY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SEEDS;OPTIONS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  string(REPLACE ";" "\n" seeds "${ARG_SEEDS}")
  string(REPLACE ";" " " options "${ARG_OPTIONS}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${seeds}\n")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.options "${options}\n")
  add_dependencies(fuzz_targets ${name})
endfunction()
