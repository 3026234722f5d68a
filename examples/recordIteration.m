function recordIteration(iterationLog, iteration, schedule, measure, varargin)
% recordIteration(iterationLog, iteration, schedule, measure, args...):
% stores [measure(args{:}), seconds that took] under the key iteration of
% iterationLog, a containers.Map with numeric keys, when iteration is one of
% schedule (every iteration when schedule is empty).
%
% A containers.Map is a handle, so what is stored here is seen by whoever
% made the map.  That lets a script, which cannot define functions that
% share its variables in both Octave and MATLAB, collect values from
% reconstructShape's OutputFcn:
%   iterationLog = containers.Map('KeyType', 'double', 'ValueType', 'any');
%   outputFcn = @(shapes, state) recordIteration(iterationLog, state.iteration, [], @reconstructionError, shapes, truth);
%   reconstructShape(W, K, 'OutputFcn', outputFcn);
%   rows = [cell2mat(keys(iterationLog))', cell2mat(values(iterationLog)')];
% gives one row [iteration, value, seconds] per recorded iteration, in order.
% The seconds let the caller tell its own bookkeeping from the
% reconstruction's time. A call that runs several paths numbers each
% path's iterations from 1: a later path's value replaces the earlier one
% under the same key, and its seconds are added to the earlier ones, so
% that the seconds still sum to all the measuring done.

  if ~isempty(schedule) && ~any(schedule == iteration)
    return;
  end
  clock = tic;
  value = measure(varargin{:});
  spent = toc(clock);
  if isKey(iterationLog, iteration)
    earlier = iterationLog(iteration);
    spent = spent + earlier(end);
  end
  iterationLog(iteration) = [value(:)', spent]; %#ok<NASGU> a handle: the caller's map changes
end
