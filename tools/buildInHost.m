function outputFolder = buildInHost(outputFolder)
% buildInHost  Compile rotationSweep, basisSolve, modePosterior, modeSmoother, basisExact and the reconstruction with the host's own mex command.
%
%   buildInHost
%   buildInHost(outputFolder)
%   outputFolder = buildInHost(...)
%
% Run at the Octave or MATLAB prompt; no CMake is needed.  It compiles the
% modules from the project's sources into outputFolder (default: build/toolbox
% under the project's root), the reconstruction's compiled module into its
% private/ folder, copies their help files and the reconstruction's .m code
% (reconstructShape, reconstructionError) beside them, and says what to
% addpath.  Afterwards
%
%   addpath(outputFolder); help rotationSweep; help basisSolve; help modePosterior; help modeSmoother; help basisExact
%
% Octave:  mkoctfile --mex, with Octave's own BLAS (mkoctfile -p BLAS_LIBS);
%          64-bit BLAS integers (-DBLAS_ILP64) only when Octave's Fortran
%          integers are 8 bytes wide.  The result is <name>.mex.
% MATLAB:  mex with MATLAB's BLAS (-lmwblas), which takes 64-bit integers
%          (-DBLAS_ILP64); on Windows its symbols carry no trailing
%          underscore (-DBLAS_NO_UNDERSCORE).  The result is <name>.<mexext>.
%
% Both builds compile as C++17 and forbid the compiler to fuse a multiply and
% an add into one rounding (-ffp-contract=off for GCC and Clang, /fp:precise
% for Microsoft's compiler), so the results are those of the CMake build.
% The source files of each module are read from the add_host_module calls
% of its folder's CMakeLists.txt, so the two builds always compile the same
% files; a module marked CORE also compiles the reconstruction core (every
% .cpp file of reconstructShape/core and the sources its CMakeLists.txt names
% by ${PROJECT_SOURCE_DIR}), with Eigen and BLAS, and one marked PRIVATE
% goes into outputFolder/private.  Modules marked EIGEN there are compiled with Eigen's headers, from
% the folder EIGEN3_INCLUDE_DIR names or else the usual places
% (/usr/include/eigen3, /usr/local/include/eigen3, /opt/homebrew/include/eigen3).  Object files go to a temporary
% folder, never into the source tree.
%
% See also rotationSweep, basisSolve, modePosterior, modeSmoother, basisExact, reconstructShape.

  root = fileparts(fileparts(mfilename('fullpath')));
  if nargin < 1 || isempty(outputFolder)
    outputFolder = fullfile(root, 'build', 'toolbox');
  end
  if ~exist(outputFolder, 'dir')
    [made, message] = mkdir(outputFolder);
    if ~made
      error('buildInHost:outputFolder', 'cannot create the output folder %s: %s', outputFolder, message);
    end
  end
  outputFolder = absolutePath(outputFolder);
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

  modules = [readModules(root, 'rotation'), readModules(root, 'basis'), readModules(root, 'posterior'), ...
             readModules(root, 'basisExact'), readModules(root, 'reconstructShape')];
  hostSources = {fullfile(root, 'host', 'hostCounts.cpp'), fullfile(root, 'host', 'sizeArithmetic.cpp'), ...
                 fullfile(root, 'host', 'hostErrors.cpp'), fullfile(root, 'host', 'hostMemory.cpp')};

  % Object files are written to the current folder: compile in a scratch one.
  scratch = tempname();
  mkdir(scratch);
  here = pwd();
  restore = onCleanup(@() leaveScratch(here, scratch));
  cd(scratch);

  for m = 1:numel(modules)
    module = modules{m};
    sources = [module.sources, hostSources];
    if module.usesCore
      % Each file once: the core names some of the host layer's files too.
      sources = unique([sources, coreSources(root, module.folder)], 'stable');
    end
    moduleFolder = outputFolder;
    if module.isPrivate
      moduleFolder = fullfile(outputFolder, 'private');
      if ~exist(moduleFolder, 'dir')
        mkdir(moduleFolder);
      end
    end
    if isOctave
      target = buildForOctave(root, moduleFolder, module, sources);
    else
      target = buildForMatlab(root, moduleFolder, module, sources);
    end
    if ~isempty(module.help)
      copyfile(module.help, outputFolder);
    end
    fprintf('buildInHost: built %s\n', target);
  end
  copyReconstruction(root, outputFolder);
  fprintf('buildInHost: add the modules to the path with  addpath(''%s'')\n', outputFolder);
end

function copyReconstruction(root, outputFolder)
% The reconstruction's .m code beside the modules.
  source = fullfile(root, 'reconstructShape');
  files = dir(fullfile(source, '*.m'));
  for i = 1:numel(files)
    copyfile(fullfile(source, files(i).name), outputFolder);
  end
  fprintf('buildInHost: copied reconstructShape and reconstructionError\n');
end

function sources = coreSources(root, folder)
% The reconstruction core's sources: every .cpp file of folder/core and of
% its stage folders, and the files its CMakeLists.txt names under
% ${PROJECT_SOURCE_DIR}.
  coreFolder = fullfile(root, folder, 'core');
  sources = sourcesBelow(coreFolder);
  text = fileread(fullfile(coreFolder, 'CMakeLists.txt'));
  named = regexp(text, '\$\{PROJECT_SOURCE_DIR\}/([\w./-]+\.cpp)', 'tokens');
  for i = 1:numel(named)
    sources{end + 1} = fullfile(root, named{i}{1}); %#ok<AGROW>
  end
end

function file = sourcePath(root, folder, base, name)
% A source file as a CMakeLists.txt of folder names it.
  if strcmp(base, 'PROJECT_SOURCE_DIR')
    file = fullfile(root, name);
  else
    file = fullfile(root, folder, name);
  end
end

function sources = sourcesBelow(folder)
% Every .cpp file of folder and of the folders below it, in name order.
  files = dir(fullfile(folder, '*.cpp'));
  sources = cellfun(@(name) fullfile(folder, name), {files.name}, 'UniformOutput', false);
  entries = dir(folder);
  for i = 1:numel(entries)
    if entries(i).isdir && entries(i).name(1) ~= '.'
      sources = [sources, sourcesBelow(fullfile(folder, entries(i).name))]; %#ok<AGROW>
    end
  end
end

function modules = readModules(root, folder)
% Name, sources, help file and BLAS and Eigen use of every module in
% root/folder, from the add_host_module calls of its CMakeLists.txt.
  listFile = fullfile(root, folder, 'CMakeLists.txt');
  text = fileread(listFile);
  calls = regexp(text, 'add_host_module\s*\(\s*NAME\s+(\w+)(.*?)\)', 'tokens');
  if isempty(calls)
    error('buildInHost:sources', 'no add_host_module(NAME ...) call in %s', listFile);
  end
  modules = cell(1, numel(calls));
  for c = 1:numel(calls)
    module.name = calls{c}{1};
    body = calls{c}{2};
    % A module's own files are named from its folder, shared ones (the
    % gateways' argument helpers) from the project's root.
    files = regexp(body, '\$\{(CMAKE_CURRENT_SOURCE_DIR|PROJECT_SOURCE_DIR)\}/([\w./-]+\.cpp)', 'tokens');
    if isempty(files)
      error('buildInHost:sources', 'no source files listed for %s in %s', module.name, listFile);
    end
    module.sources = cellfun(@(f) sourcePath(root, folder, f{1}, f{2}), files, 'UniformOutput', false);
    module.folder = folder;
    module.isPrivate = ~isempty(regexp(body, '(^|\s)PRIVATE(\s|$)', 'once'));
    module.usesCore = ~isempty(regexp(body, '(^|\s)CORE\s', 'once'));
    help = regexp(body, 'HELP\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}/([\w./-]+\.m)', 'tokens', 'once');
    if ~isempty(help)
      module.help = fullfile(root, folder, help{1});
    elseif module.isPrivate
      module.help = '';                  % called only by the toolbox's .m code
    else
      module.help = fullfile(root, folder, [module.name, '.m']);
    end
    module.usesBlas = module.usesCore || ~isempty(regexp(body, '(^|\s)BLAS(\s|$)', 'once'));
    module.usesEigen = module.usesCore || ~isempty(regexp(body, '(^|\s)EIGEN(\s|$)', 'once'));
    modules{c} = module;
  end
end

function folder = eigenIncludeFolder()
% The folder that holds Eigen's headers (Eigen/Eigenvalues inside it).
  candidates = {getenv('EIGEN3_INCLUDE_DIR'), '/usr/include/eigen3', '/usr/local/include/eigen3', ...
                '/opt/homebrew/include/eigen3'};
  for i = 1:numel(candidates)
    folder = candidates{i};
    if ~isempty(folder) && exist(fullfile(folder, 'Eigen', 'Eigenvalues'), 'file') == 2
      return;
    end
  end
  error('buildInHost:eigen', ['Eigen''s headers were not found: install Eigen 3.3 or later (Debian: ', ...
        'libeigen3-dev) or set EIGEN3_INCLUDE_DIR to the folder that holds Eigen/']);
end

function target = buildForOctave(root, outputFolder, module, sources)
% mkoctfile --mex with Octave's compiler flags plus ours, and Octave's BLAS.
  flags = [strtrim(mkoctfile('-p', 'CXXFLAGS')), ' -std=c++17 -ffp-contract=off -Wno-psabi'];
  previous = getenv('CXXFLAGS');
  setenv('CXXFLAGS', flags);
  resetFlags = onCleanup(@() restoreVariable('CXXFLAGS', previous));

  args = {'--mex', '-o', fullfile(outputFolder, module.name), ['-I', root]};
  if module.usesEigen
    args{end + 1} = ['-I', eigenIncludeFolder()];
  end
  if module.usesBlas
    build = feval('__octave_config_info__', 'build_environment');   % (a name MATLAB cannot parse)
    if isfield(build, 'F77_INTEGER_8_FLAG') && ~isempty(strtrim(build.F77_INTEGER_8_FLAG))
      args{end + 1} = '-DBLAS_ILP64';
    end
  end
  if isunix() && ~ismac()
    % Only mexFunction leaves the module, as in the CMake build.
    args{end + 1} = ['-Wl,--version-script=', fullfile(root, 'cmake', 'mexExports.map')];
  end
  args = [args, sources];
  if module.usesBlas
    args = [args, strsplit(strtrim(mkoctfile('-p', 'BLAS_LIBS')), ' ')];
  end
  [output, status] = mkoctfile(args{:});
  if status ~= 0
    error('buildInHost:compile', 'mkoctfile failed for %s:\n%s', module.name, output);
  end
  target = fullfile(outputFolder, [module.name, '.mex']);
end

function target = buildForMatlab(root, outputFolder, module, sources)
% mex with MATLAB's BLAS, 64-bit BLAS integers and the right float flags.
  args = {'-outdir', outputFolder, '-output', module.name, ['-I', root]};
  if module.usesEigen
    args{end + 1} = ['-I', eigenIncludeFolder()];
  end
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if ~isempty(compiler) && ~isempty(strfind(lower(compiler(1).ShortName), 'msvc'))
    args{end + 1} = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
  else
    args{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off';
  end
  if module.usesBlas
    args = [args, {'-DBLAS_ILP64'}];
    if ispc()
      args{end + 1} = '-DBLAS_NO_UNDERSCORE';
    end
  end
  args = [args, sources];
  if module.usesBlas
    args{end + 1} = '-lmwblas';
  end
  mex(args{:});
  target = fullfile(outputFolder, [module.name, '.', mexext()]);
end

function restoreVariable(name, value)
% Put an environment variable back as it was (unset when it was empty).
  if isempty(value)
    unsetenv(name);
  else
    setenv(name, value);
  end
end

function path = absolutePath(path)
% The folder as an absolute path (it exists).
  here = pwd();
  cd(path);
  path = pwd();
  cd(here);
end

function leaveScratch(here, scratch)
% Return to the caller's folder and delete the object files.
  cd(here);
  if exist(scratch, 'dir')
    confirm = [];
    if exist('OCTAVE_VERSION', 'builtin') ~= 0
      confirm = confirm_recursive_rmdir(false);
    end
    rmdir(scratch, 's');
    if ~isempty(confirm)
      confirm_recursive_rmdir(confirm);
    end
  end
end
