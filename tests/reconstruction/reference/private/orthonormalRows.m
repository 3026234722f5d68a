function rows = orthonormalRows(A)
% rows = orthonormalRows(A): for every frame, the pair of orthonormal rows
% nearest to its two rows of A (Frobenius norm).
%
% A is 2F x 3, frame f in rows 2f-1 and 2f.  The nearest orthonormal pair is
% (A_f A_f')^(-1/2) A_f; for the 2 x 2 matrix X = A_f A_f' with d = sqrt(det X)
% and s = sqrt(trace X + 2 d), X^(1/2) = (X + d I) / s, so its inverse is
% s (X + d I)^(-1), formed here in closed form for all frames at once.

  first = A(1:2:end, :);
  second = A(2:2:end, :);
  a = sum(first .^ 2, 2);
  b = sum(first .* second, 2);
  c = sum(second .^ 2, 2);
  d = sqrt(max(a .* c - b .^ 2, 0));
  s = sqrt(a + c + 2 * d);
  % (X + d I)^(-1) = [c + d, -b; -b, a + d] / det(X + d I)
  scale = s ./ ((a + d) .* (c + d) - b .^ 2);
  rows = zeros(size(A));
  rows(1:2:end, :) = bsxfun(@times, scale .* (c + d), first) - bsxfun(@times, scale .* b, second);
  rows(2:2:end, :) = bsxfun(@times, scale .* (a + d), second) - bsxfun(@times, scale .* b, first);
end
