# add_sub_build_test(NAME <test> SETTINGS <-Dname=value...> [TIMEOUT <seconds>])
#
# Registers a test that configures, builds and runs the C++ tests of a second
# build of this project in ${PROJECT_BINARY_DIR}/subBuilds/<test>, with the
# given cache settings and only the stand-in side (HOST_BUILDS=standin). The
# test fails when the configure, the build or any of that build's tests fails,
# so one ctest run of the main build also covers, for instance, a sanitizer
# build and a 32-bit build.
set(SUB_BUILD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/runSubBuild.cmake)
# Two sub-builds run side by side with the main build's other tests, and a
# sanitizer compile of the Eigen-heavy sources takes about a gigabyte: each
# gets half the cores, and no more jobs than 3 GB of memory apiece allow.
cmake_host_system_information(RESULT logicalCores QUERY NUMBER_OF_LOGICAL_CORES)
cmake_host_system_information(RESULT memoryMiB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR SUB_BUILD_JOBS "${logicalCores} / 2")
math(EXPR memoryJobs "${memoryMiB} / 3072")
if(memoryJobs LESS SUB_BUILD_JOBS)
  set(SUB_BUILD_JOBS ${memoryJobs})
endif()
if(SUB_BUILD_JOBS LESS 1)
  set(SUB_BUILD_JOBS 1)
endif()

function(add_sub_build_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SETTINGS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 2400)
  endif()
  # The settings travel as one argument; "|" separates them, since a
  # setting's value may hold spaces.
  string(REPLACE ";" "|" settings "${ARG_SETTINGS}")
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DBINARY_DIR=${PROJECT_BINARY_DIR}/subBuilds/${ARG_NAME}
      -DSETTINGS=${settings}
      -DJOBS=${SUB_BUILD_JOBS}
      -P ${SUB_BUILD_SCRIPT})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
