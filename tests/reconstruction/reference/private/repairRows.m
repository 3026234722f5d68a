function [rows, repaired] = repairRows(rows)
% [rows, repaired] = repairRows(rows): camera rows for the frames whose own
% are not finite, taken from the nearest frame (in frame order) whose are.
%
% rows is 2F x 3, frame f in rows 2f-1 and 2f.  A frame whose points all
% coincide, or lie on one line through their mean, gives the factorization
% no camera of its own; its neighbour's rows are the natural start, and the
% iterations refine them.  repaired lists those frames; rows is returned
% unchanged, and repaired empty, when no frame has finite rows.

  F = size(rows, 1) / 2;
  finite = all(isfinite(reshape(rows', 6, F)), 1);
  repaired = find(~finite);
  good = find(finite);
  if isempty(good) || isempty(repaired)
    if isempty(good)
      repaired = [];
    end
    return;
  end
  for f = repaired
    [~, nearest] = min(abs(good - f));
    source = good(nearest);
    rows(2 * f - 1:2 * f, :) = rows(2 * source - 1:2 * source, :);
  end
end
