# Helpers shared by the folders' CMakeLists.

# The library a folder's sources go to and the test helpers its tests link.
# core/CMakeLists.txt sets them to orvan_core and orvan_testing_core, so the
# foundation builds and tests without the kit; every other folder keeps these.
set(ORVAN_LIBRARY orvan_kit)
set(ORVAN_TEST_HELPERS orvan_testing)

# orvan_sources(a.cpp b.cpp ...): adds a folder's sources to its library.
function(orvan_sources)
  if(ARGN)
    target_sources(${ORVAN_LIBRARY} PRIVATE ${ARGN})
  endif()
endfunction()

# orvan_tests(a_test.cpp ...): one test executable per source folder, named
# test_<folder with '/' as '_'>, each of its suites listed in ctest as
# "<folder>.Suite" with '/' as '.', so that `ctest -R '^core\.'` runs one folder.
function(orvan_tests)
  if(NOT ORVAN_BUILD_TESTS OR NOT ARGN)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" exe_suffix "${rel}")
  string(REPLACE "/" "." prefix "${rel}")
  set(exe test_${exe_suffix})
  # A folder may list its tests in several blocks; they make one executable.
  if(TARGET ${exe})
    target_sources(${exe} PRIVATE ${ARGN})
    return()
  endif()
  add_executable(${exe} ${ARGN})
  target_link_libraries(${exe} PRIVATE ${ORVAN_TEST_HELPERS} ${ORVAN_LIBRARY} GTest::gtest GTest::gmock GTest::gtest_main)
  # The paths become arrays of a generated source (cmake/build_speed.cmake).
  target_compile_definitions(${exe} PRIVATE ORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                            ORVAN_TEST_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden")
  # A debug build compiles the test code itself without optimisation, and a
  # release build (the shipped 32-bit module's, whose tests run under wine)
  # at the first level: the optimiser's passes over the long test bodies
  # took most of the build's time (a batch of tests: 28 s at -O2, 20 s at
  # -O1), while the tests spend theirs in the kit, which keeps its level.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:Debug>:-O0> $<$<CONFIG:Release>:-O1>)
  orvan_add_test_groups(${exe} ${prefix} "ORVAN_MODULE=$<TARGET_FILE:OrvanFbxExporter_x86_v00>")
endfunction()

# orvan_add_test_groups(exe prefix [env ...]): once exe is built, its tests
# are listed and each suite becomes one ctest test "<prefix>.<Suite>" that
# runs the suite's tests in one process (cmake/orvan_test_groups.cmake), with
# the environment entries given. A cross build runs the listing and the tests
# through its emulator.
function(orvan_add_test_groups exe prefix)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
  # Set from CMAKE_CROSSCOMPILING_EMULATOR when the target was made.
  get_property(executor TARGET ${exe} PROPERTY CROSSCOMPILING_EMULATOR)
  add_custom_command(TARGET ${exe} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${exe}>"
            -D "TEST_EXECUTOR=${executor}"
            -D "TEST_PREFIX=${prefix}"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_ENVIRONMENT=${ARGN}"
            -D "CTEST_FILE=${ctest_file}"
            -D "DISCOVERY_TIMEOUT=60"
            -P "${PROJECT_SOURCE_DIR}/cmake/orvan_test_groups.cmake"
    VERBATIM)
  # A program that was not built (or whose listing failed) shows as one
  # failing test rather than as no tests at all.
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${prefix}.NOT_BUILT ${exe}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The names of the functions that include/OrvanFbxExporter.h declares, read
# from the header itself so that the export check and the demo host never
# keep a second list.
function(orvan_read_interface_names out_var)
  file(READ ${PROJECT_SOURCE_DIR}/include/OrvanFbxExporter.h header)
  string(REGEX MATCHALL "ORVAN_API[^;(]*(OrvanFbxExporter_[A-Za-z0-9_]+)[ \t\r\n]*\\(" decls "${header}")
  set(names)
  foreach(d IN LISTS decls)
    string(REGEX MATCH "OrvanFbxExporter_[A-Za-z0-9_]+" n "${d}")
    list(APPEND names ${n})
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# No fused multiply-add on any build: the compiler must not change a result
# by contracting a * b + c, whatever the target offers. (Scripts run with
# `cmake -P` include this file for its functions only.)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_compile_options(-ffp-contract=off)
endif()
