function same = compareSnapshots(fileA, fileB)
%COMPARESNAPSHOTS Whether two fitSnapshot files hold the same results, bit for bit.
%   same = compareSnapshots(FILEA, FILEB) prints, for every call, whether
%   its shapes are the same and the info fields of FILEA's that differ in
%   FILEB (the seconds column of info.history is left out: it is the wall
%   clock's). NaN equals NaN. A field FILEB adds is not a difference.
%
%   See also fitSnapshot.
A = load(fileA);
B = load(fileB);
same = numel(A.results) == numel(B.results);
for i = 1:min(numel(A.results), numel(B.results))
  a = A.results{i};
  b = B.results{i};
  a.info.history(:, end) = 0;
  b.info.history(:, end) = 0;
  names = fieldnames(a.info);
  differing = {};
  for j = 1:numel(names)
    if ~isfield(b.info, names{j}) || ~isequaln(a.info.(names{j}), b.info.(names{j}))
      differing{end + 1} = names{j}; %#ok<AGROW>
    end
  end
  shapes = isequaln(a.shapes, b.shapes);
  same = same && shapes && isempty(differing);
  fprintf('%2d: shapes %s; info fields that differ: %s\n', i, yesNo(shapes), strjoin(differing, ', '));
end
fprintf('%s\n', ternary(same, 'the same, bit for bit', 'NOT the same'));
end

function text = yesNo(flag)
text = ternary(flag, 'the same', 'DIFFERENT');
end

function text = ternary(flag, a, b)
if flag
  text = a;
else
  text = b;
end
end
