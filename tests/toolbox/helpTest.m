% helpTest: help prints the usage line of every function a user calls, with
% a See also line, and the example in each help text runs as written.

usage = {
  'rotationSweep',     '\[Q, costs\] = rotationSweep\s*\(W, S, Q0\)';
  'basisSolve',        'basisVector = basisSolve\s*\(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows\)';
  'basisExact',        '\[basisVector, spectrum\] = basisExact\s*\(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows\)';
  'modePosterior',     '\[coeffMeans, coeffMoments, residuals, filled, logLikelihood\] = modePosterior\s*\(W, cameraRows, basis, noiseVariance, translations\)';
  'modeSmoother',      '\[coeffMeans, coeffMoments, residuals, filled, lagMoments, logLikelihood\] = modeSmoother\s*\(W, cameraRows, basis, noiseVariance, translations, a\)';
  'reconstructShape',  '\[SHAPES, INFO\] = RECONSTRUCTSHAPE\(W, K, Name, Value, \.\.\.\)';
  'reconstructionError', 'E = RECONSTRUCTIONERROR\(SHAPES, TRUTH\)';
};
for i = 1:size(usage, 1)
  name = usage{i, 1};
  text = evalc(sprintf('help %s', name));
  assert(~isempty(regexp(text, usage{i, 2}, 'once')), 'help %s does not show its usage line:\n%s', name, text);
  assert(~isempty(regexp(text, 'See also', 'once')), 'help %s has no See also line', name);

  % The example: the indented lines after "Example" up to the next blank line.
  lines = strsplit(text, "\n", "CollapseDelimiters", false);
  first = find(strncmp(strtrim(lines), 'Example', 7), 1);
  assert(~isempty(first), 'help %s has no example', name);
  last = first + find(cellfun(@isempty, strtrim(lines(first + 1:end))), 1) - 1;
  code = strjoin(lines(first + 1:last), "\n");
  evalc(code);     % fails the test if the example raises an error
end
fprintf('help: usage lines, See also and running examples of rotationSweep, basisSolve, basisExact, modePosterior, modeSmoother, reconstructShape and reconstructionError\n');
