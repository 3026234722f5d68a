function x = octaveBasisSolve(method, u, v, coeffMeans, coeffMoments, cameraRows)
% x = octaveBasisSolve(method, u, v, coeffMeans, coeffMoments, cameraRows):
% what an Octave/MATLAB user would run in place of basisSolve, with the same
% inputs and the same n x 1 result: the sparse normal equations of
% octaveBasisSystem, solved by
%   'direct'  A \ b (a sparse factorization);
%   'pcg'     pcg(A, b, 1e-9, 1000), basisSolve's tolerance and iteration
%             limit, from a zero start.
  [A, b] = octaveBasisSystem(u, v, coeffMeans, coeffMoments, cameraRows);
  switch method
    case 'direct'
      x = A \ b;
    case 'pcg'
      [x, ~] = pcg(A, b, 1e-9, 1000);
    otherwise
      error('octaveBasisSolve:method', 'method must be ''direct'' or ''pcg'', not ''%s''', method);
  end
end
