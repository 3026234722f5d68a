% helpTest: help prints the usage line of every function a user calls.

usage = {
  'rotationSweep',     '\[Q, costs\] = rotationSweep\s*\(W, S, Q0\)';
  'basisSolve',        'basisVector = basisSolve\s*\(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows\)';
};
for i = 1:size(usage, 1)
  text = evalc(sprintf('help %s', usage{i, 1}));
  assert(~isempty(regexp(text, usage{i, 2}, 'once')), 'help %s does not show its usage line:\n%s', usage{i, 1}, text);
  assert(~isempty(regexp(text, 'See also', 'once')), 'help %s has no See also line', usage{i, 1});
end
fprintf('help: usage lines of rotationSweep and basisSolve found\n');
