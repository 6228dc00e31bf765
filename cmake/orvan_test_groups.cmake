# Run with `cmake -P` after a test program is built (see orvan_tests in
# cmake/orvan.cmake): lists the program's tests and writes a ctest file with
# one test per suite, "<prefix>.<Suite>", which runs that suite's tests in one
# process. Starting a process per test cost more than most tests do (the
# sanitizer's set-up and the relocations of a large program, and under wine
# the start of a Windows process), while a suite's tests share a fixture.
#
# Variables: TEST_EXECUTABLE, TEST_EXECUTOR (a list, may be empty), TEST_PREFIX,
# TEST_WORKING_DIR, TEST_ENVIRONMENT (a list), CTEST_FILE, DISCOVERY_TIMEOUT.

if(NOT EXISTS "${TEST_EXECUTABLE}")
  message(FATAL_ERROR "No test program at ${TEST_EXECUTABLE}")
endif()
execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# A listing names each suite on a line of its own, "Suite." (a typed or
# parameterised one with a comment after it), and its tests indented beneath.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(tests 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  ")
    math(EXPR tests "${tests} + 1")
  elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${listing}")
endif()

# A value as text inside a quoted argument of the ctest file, and as the
# quoted argument itself.
function(orvan_escape out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  string(REPLACE ";" "\\;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
function(orvan_quote out value)
  orvan_escape(value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(command)
foreach(part IN LISTS TEST_EXECUTOR ITEMS "${TEST_EXECUTABLE}")
  orvan_quote(q "${part}")
  string(APPEND command " ${q}")
endforeach()
# The property takes its entries as one list: quoted whole, ';' between them.
set(environment)
foreach(entry IN LISTS TEST_ENVIRONMENT)
  orvan_escape(entry "${entry}")
  list(APPEND environment "${entry}")
endforeach()
orvan_quote(directory "${TEST_WORKING_DIR}")

string(CONCAT orvan_all_skipped "\\\\[  PASSED  \\\\] 0 tests\\\\.[\\r\\n]+"
       "\\\\[  SKIPPED \\\\] [0-9]+ tests?, listed below:[\\r\\n]+"
       "(\\\\[  SKIPPED \\\\] [^\\r\\n]*[\\r\\n]+)*[\\r\\n ]*$")

list(LENGTH suites count)
set(script "# ${count} suites, ${tests} tests of ${TEST_EXECUTABLE}\n")
foreach(suite IN LISTS suites)
  orvan_quote(name "${TEST_PREFIX}.${suite}")
  orvan_quote(filter "--gtest_filter=${suite}.*")
  string(APPEND script "add_test(${name}${command} ${filter})\n")
  # A suite whose every test skipped itself is reported as skipped: gtest's
  # summary then ends with "[  PASSED  ] 0 tests." and the list of skipped
  # tests alone. A suite whose tests failed also passed none, and its summary
  # goes on with the failed ones, so the match must reach the end of the
  # output (ctest's skip match wins over the exit code).
  string(APPEND script "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory}"
                       " SKIP_REGULAR_EXPRESSION \"${orvan_all_skipped}\"")
  if(TEST_ENVIRONMENT)
    string(APPEND script " ENVIRONMENT \"${environment}\"")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
