function [shapes, info, seconds] = timedReconstruction(W, K, options)
% [shapes, info, seconds] = timedReconstruction(W, K, options): one
% reconstructShape call with Display 'off' and the name-value options (a
% cell), its warnings silenced (the benchmarks print what they measure) and
% the host's warning state restored, and the call's wall-clock seconds.
  state = warning('off', 'all');
  started = tic;
  [shapes, info] = reconstructShape(W, K, 'Display', 'off', options{:});
  seconds = toc(started);
  warning(state);
end
