# Builds each module three ways from the same sources:
#   <name>_standin  a static library against the stand-in runtime (C++ tests,
#                   benchmarks, fuzzers);
#   <name>_octave   <name>.mex for Octave, in ${TOOLBOX_DIR} beside its help file
#                   (in ${TOOLBOX_DIR}/private for a PRIVATE module, which only
#                   the toolbox's own .m code calls);
#   <name>_matlab   a MATLAB MEX file, only when a MATLAB is found.
# A module with CORE <library> links that library (<library>_standin into
# the stand-in build).

set(TOOLBOX_DIR ${PROJECT_BINARY_DIR}/toolbox CACHE PATH "Where the built modules and their help files go")
file(MAKE_DIRECTORY ${TOOLBOX_DIR})

set(OCTAVE_FOUND OFF)
if(HOST_BUILDS STREQUAL "all")
  find_program(MKOCTFILE_EXECUTABLE mkoctfile)
  find_program(OCTAVE_EXECUTABLE octave-cli)
endif()
if(MKOCTFILE_EXECUTABLE AND OCTAVE_EXECUTABLE)
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p OCTLIBDIR
                  OUTPUT_VARIABLE OCTAVE_LIB_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS ${OCTAVE_INCLUDE_DIR}/mex.h)
    set(OCTAVE_FOUND ON)
    add_library(octaveMex INTERFACE)
    target_include_directories(octaveMex SYSTEM INTERFACE ${OCTAVE_INCLUDE_DIR} ${OCTAVE_INCLUDE_DIR}/..)
    target_link_directories(octaveMex INTERFACE ${OCTAVE_LIB_DIR})
    target_link_libraries(octaveMex INTERFACE octinterp octave)
  endif()
endif()
if(NOT OCTAVE_FOUND AND HOST_BUILDS STREQUAL "all")
  message(STATUS "Octave (octave-cli, mkoctfile, mex.h) not found: the Octave modules and tests are skipped")
endif()

if(HOST_BUILDS STREQUAL "all")
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY BLAS_LIBRARY)
endif()

# Eigen (headers only) for the small dense linear algebra of the modules
# that ask for it (add_host_module ... EIGEN).
find_package(Eigen3 3.3 NO_MODULE QUIET)
if(NOT TARGET Eigen3::Eigen)
  message(FATAL_ERROR "Eigen 3.3 or later was not found (Debian: apt-get install libeigen3-dev, or run "
                      "tools/setup.sh); set Eigen3_DIR to the folder of its Eigen3Config.cmake")
endif()
get_target_property(EIGEN3_INCLUDE_DIRS Eigen3::Eigen INTERFACE_INCLUDE_DIRECTORIES)

set(HOST_LAYER_SOURCES
  ${PROJECT_SOURCE_DIR}/host/hostCounts.cpp
  ${PROJECT_SOURCE_DIR}/host/sizeArithmetic.cpp
  ${PROJECT_SOURCE_DIR}/host/hostErrors.cpp
  ${PROJECT_SOURCE_DIR}/host/hostMemory.cpp)

function(blas_definitions target)
  if(BLAS_ILP64)
    target_compile_definitions(${target} PRIVATE BLAS_ILP64)
  endif()
  if(BLAS_NO_UNDERSCORE)
    target_compile_definitions(${target} PRIVATE BLAS_NO_UNDERSCORE)
  endif()
endfunction()

# add_host_module(NAME <name> SOURCES <files...> [HELP <file.m>] [BLAS] [EIGEN]
#                 [PRIVATE] [CORE <library>])
function(add_host_module)
  cmake_parse_arguments(ARG "BLAS;EIGEN;PRIVATE" "NAME;HELP;CORE" "SOURCES" ${ARGN})
  set(name ${ARG_NAME})
  set(moduleDir ${TOOLBOX_DIR})
  set(installDir toolbox)
  if(ARG_PRIVATE)
    set(moduleDir ${TOOLBOX_DIR}/private)
    set(installDir toolbox/private)
  endif()

  add_library(${name}_standin STATIC ${ARG_SOURCES} ${HOST_LAYER_SOURCES})
  target_compile_definitions(${name}_standin PUBLIC HOST_STANDIN)
  target_include_directories(${name}_standin PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_standin PUBLIC standinRuntime)
  if(ARG_BLAS)
    target_link_libraries(${name}_standin PUBLIC ${PROJECT_BLAS_LIBRARY})
    blas_definitions(${name}_standin)
  endif()
  if(ARG_EIGEN)
    target_link_libraries(${name}_standin PUBLIC Eigen3::Eigen)
  endif()
  if(ARG_CORE)
    target_link_libraries(${name}_standin PUBLIC ${ARG_CORE}_standin)
  endif()

  if(OCTAVE_FOUND)
    add_library(${name}_octave MODULE ${ARG_SOURCES} ${HOST_LAYER_SOURCES})
    target_include_directories(${name}_octave PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_octave PRIVATE octaveMex)
    if(ARG_BLAS)
      target_link_libraries(${name}_octave PRIVATE ${PROJECT_BLAS_LIBRARY})
      blas_definitions(${name}_octave)
    endif()
    if(ARG_EIGEN)
      target_link_libraries(${name}_octave PRIVATE Eigen3::Eigen)
    endif()
    if(ARG_CORE)
      target_link_libraries(${name}_octave PRIVATE ${ARG_CORE})
    endif()
    # Only mexFunction leaves the module, so two modules never share a symbol.
    target_link_options(${name}_octave PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexExports.map -Wl,--no-undefined)
    set_target_properties(${name}_octave PROPERTIES
      OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mex"
      LIBRARY_OUTPUT_DIRECTORY ${moduleDir})
    if(ARG_HELP)
      # The help file is copied whenever it changes, not only when the module relinks.
      get_filename_component(helpName ${ARG_HELP} NAME)
      add_custom_command(OUTPUT ${TOOLBOX_DIR}/${helpName}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_HELP} ${TOOLBOX_DIR}/
        DEPENDS ${ARG_HELP})
      add_custom_target(${name}_help ALL DEPENDS ${TOOLBOX_DIR}/${helpName})
      add_dependencies(${name}_octave ${name}_help)
    endif()
    install(TARGETS ${name}_octave LIBRARY DESTINATION ${installDir})
  endif()
  if(ARG_HELP)
    install(FILES ${ARG_HELP} DESTINATION toolbox)
  endif()

  if(Matlab_FOUND)
    matlab_add_mex(NAME ${name}_matlab SRC ${ARG_SOURCES} ${HOST_LAYER_SOURCES}
                   OUTPUT_NAME ${name} LINK_TO ${Matlab_BLAS_LIBRARY} ${ARG_CORE})
    target_include_directories(${name}_matlab PRIVATE ${PROJECT_SOURCE_DIR})
    # MATLAB's BLAS takes 64-bit integers; on Windows its symbols carry no underscore.
    target_compile_definitions(${name}_matlab PRIVATE BLAS_ILP64 $<$<PLATFORM_ID:Windows>:BLAS_NO_UNDERSCORE>)
    if(ARG_EIGEN)
      target_include_directories(${name}_matlab SYSTEM PRIVATE ${EIGEN3_INCLUDE_DIRS})
    endif()
    if(ARG_PRIVATE)
      set_target_properties(${name}_matlab PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${moduleDir} RUNTIME_OUTPUT_DIRECTORY ${moduleDir})
    endif()
  endif()
endfunction()

# add_octave_help_test(NAME <test> FUNCTION <fn>): runs the %! blocks of
# <fn>.m in ${TOOLBOX_DIR} with Octave's own test runner.
function(add_octave_help_test)
  cmake_parse_arguments(ARG "" "NAME;FUNCTION" "" ${ARGN})
  if(OCTAVE_FOUND)
    add_test(NAME ${ARG_NAME}
      COMMAND ${OCTAVE_EXECUTABLE} --norc --no-gui --no-window-system --eval
        "addpath('${TOOLBOX_DIR}'); [n, nmax] = test('${ARG_FUNCTION}', 'quiet', stdout); printf('%d passed, %d failed\\n', n, nmax - n); exit(nmax == 0 || n != nmax);")
  endif()
endfunction()

# add_octave_script_test(NAME <test> SCRIPT <file.m> [DIRECTORY <dir>]
#                        [SETUP <code>]):
# runs an Octave script with the toolbox on the path, after the Octave
# statements SETUP (e.g. variables the script reads); an error fails the test.
function(add_octave_script_test)
  # PARSE_ARGV keeps the semicolons inside SETUP.
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;SCRIPT;DIRECTORY;SETUP" "")
  if(OCTAVE_FOUND)
    if(NOT ARG_DIRECTORY)
      get_filename_component(ARG_DIRECTORY ${ARG_SCRIPT} DIRECTORY)
    endif()
    add_test(NAME ${ARG_NAME}
      COMMAND ${OCTAVE_EXECUTABLE} --norc --no-gui --no-window-system --eval
        "addpath('${TOOLBOX_DIR}'); cd('${ARG_DIRECTORY}'); ${ARG_SETUP} run('${ARG_SCRIPT}');")
  endif()
endfunction()
