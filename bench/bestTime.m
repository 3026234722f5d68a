function [seconds, varargout] = bestTime(fn)
% [seconds, out1, out2, ...] = bestTime(fn): the shortest wall-clock time of
% a few calls of fn (a function handle without arguments), and the outputs
% of the last call.  Calls taking more than a second run once; faster ones
% run until about a second has passed (at most 20 times), after a first,
% untimed warm-up call.
  outputs = cell(1, max(nargout - 1, 1));
  started = tic();
  [outputs{:}] = fn();
  seconds = toc(started);
  if seconds < 1
    spent = 0;
    for run = 1:20
      started = tic();
      [outputs{:}] = fn();
      elapsed = toc(started);
      seconds = min(seconds, elapsed);
      spent = spent + elapsed;
      if spent > 1
        break;
      end
    end
  end
  varargout = outputs(1:nargout - 1);
end
