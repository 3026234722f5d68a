# Installs the build in BUILD_DIR into a fresh prefix and checks, in Octave,
# that the one folder <prefix>/toolbox holds the modules, their help and the
# examples, and that the installed modules answer.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DOCTAVE=... -P installCheck.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed")
endif()
set(check "
  folder = '${PREFIX}/toolbox'; addpath(folder);
  for name = {'rotationSweep', 'basisSolve', 'modePosterior', 'basisExact', 'modeSmoother', 'reconstructShape'}
    assert(strncmp(which(name{1}), folder, numel(folder)), '%s is not in %s', name{1}, folder);
  end
  assert(exist(fullfile(folder, 'rotationSweep.m'), 'file') == 2 && exist(fullfile(folder, 'basisSolve.m'), 'file') == 2 && exist(fullfile(folder, 'modePosterior.m'), 'file') == 2 && exist(fullfile(folder, 'basisExact.m'), 'file') == 2 && exist(fullfile(folder, 'modeSmoother.m'), 'file') == 2);
  for name = {'reconstructMocap', 'reconstructSheet', 'demoRotationSweep'}
    assert(strcmp(which(name{1}), fullfile(folder, [name{1}, '.m'])), 'the example %s is not in %s', name{1}, folder);
  end
  assert(isequal(size(rotationSweep(zeros(2, 3, 2), zeros(3, 3, 2), [1 1; 0 0; 0 0; 0 0])), [4, 2]));
  assert(isequal(size(basisSolve(zeros(0, 2), zeros(0, 2), zeros(0, 0), zeros(0, 0), zeros(0, 3))), [6, 1]));
  assert(isequal(basisExact(zeros(0, 2), zeros(0, 2), zeros(0, 0), zeros(0, 0), zeros(0, 3)), zeros(6, 1)));
  assert(isequal(modePosterior(NaN(2, 3, 2), eye(4, 3), zeros(3, 3, 2), 1, zeros(2, 2)), [0, 0]));
  assert(isequal(modeSmoother(NaN(2, 3, 2), eye(4, 3), zeros(3, 3, 2), 1, zeros(2, 2), 0.5), [0, 0]));
  assert(exist(fullfile(folder, 'private', 'reconstructShapeCore.mex'), 'file') == 3, 'the reconstruction module is not in %s/private', folder);
  [shapes, info] = reconstructShape(cat(3, [0 1 0 1; 0 0 1 1], [0 1 0 1; 0 0 1 1]), 0, 'Display', 'off');
  assert(isequal(size(shapes), [3, 4, 2]));
  assert(exist(fullfile(folder, '..', 'data', 'pickup.mat'), 'file') == 2, 'the data are not in %s/../data', folder);
  disp('installed toolbox: modules, help files, reconstruction, data and example found; modules answer');
")
execute_process(COMMAND ${OCTAVE} --norc --no-gui --no-window-system --eval "${check}" RESULT_VARIABLE checked)
file(REMOVE_RECURSE ${PREFIX})
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "the installed toolbox in ${PREFIX}/toolbox is incomplete")
endif()
