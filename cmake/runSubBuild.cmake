# Configures, builds and tests one sub-build of the project (see
# SubBuilds.cmake):
#   cmake -DSOURCE_DIR=<src> -DBINARY_DIR=<dir> -DSETTINGS=<a|b|...> -DJOBS=<n> -P runSubBuild.cmake
# Fails on the first step that fails, showing that step's output.
cmake_minimum_required(VERSION 3.18)

string(REPLACE "|" ";" settings "${SETTINGS}")

# Sanitizer reports carry a stack, and the first report ends the program.
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=0:strict_string_checks=1")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DHOST_BUILDS=standin ${settings}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure of ${BINARY_DIR} failed:\n${output}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j ${JOBS}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "build of ${BINARY_DIR} failed:\n${output}")
endif()

execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure -j ${JOBS}
  WORKING_DIRECTORY ${BINARY_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tests of ${BINARY_DIR} failed")
endif()
