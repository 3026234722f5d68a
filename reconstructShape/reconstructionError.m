function [err, perFrame, aligned] = reconstructionError(shapes, truth, varargin)
%RECONSTRUCTIONERROR  3-D error of reconstructed shapes against the true ones.
%   E = RECONSTRUCTIONERROR(SHAPES, TRUTH) is e3D, the mean over frames of
%   norm(T_f - A_f * X_f, 'fro') / norm(T_f, 'fro'), where X_f and T_f are
%   frame f's reconstructed and true shapes, both centred on their points'
%   mean, and A_f is the orthogonal 3 x 3 matrix (a reflection allowed) that
%   best aligns X_f to T_f (orthogonal Procrustes: A_f = U*V' for the SVD
%   U*S*V' of T_f * X_f'). This is the error the non-rigid structure from
%   motion literature reports on motion-capture sequences.
%
%   E = RECONSTRUCTIONERROR(SHAPES, TRUTH, 'Measure', M, ...) chooses the
%   measure (names and values in any case):
%     'frame'     (default) e3D, as above: every frame aligned on its own.
%     'camera'    the camera-frame error. Every frame is first expressed in
%                 its own camera's coordinates: Xc_f = R_f * X_f with R_f
%                 the rotation of the reconstruction's camera of frame f,
%                 and Tc_f = G_f * T_f with G_f the true camera's; each has
%                 the rows r1, r2 and cross(r1, r2), r1 and r2 the camera's
%                 two image rows. Then ONE orthogonal A aligns the whole
%                 sequence: the nearest orthogonal matrix (by SVD; a
%                 reflection allowed) to the least-squares 3 x 3 map B of
%                 all centred Xc points onto the Tc points, B = M * pinv(N)
%                 with M = sum_f Tc_f * Xc_f' and N = sum_f Xc_f * Xc_f'.
%                 E is the mean over frames of
%                 norm(Tc_f - A * Xc_f, 'fro') / norm(Tc_f, 'fro').
%     'sequence'  the sequence error of the older literature's tables. ONE
%                 orthogonal A for the whole sequence: the nearest
%                 orthogonal matrix (a reflection allowed) to the
%                 least-squares 3 x 3 map of all centred reconstructed
%                 points (all frames together) onto the true ones, as for
%                 'camera' but with X_f and T_f. E is the mean over frames
%                 and points of the Euclidean distance between A * X_f(:, p)
%                 and T_f(:, p), divided by the truth's scale: the mean over
%                 its 3F coordinate rows of std(T_f(i, :)), the standard
%                 deviation (normalised by P - 1) of the row's P values.
%   The camera measure needs the cameras, as options:
%     'Quaternions'      4 x F, the reconstruction's cameras (INFO.quaternions
%                        of reconstructShape): scalar part first, Hamilton
%                        convention, any non-zero length; frame f's image
%                        rows are the first two rows of the rotation matrix
%                        of Q(:, f) / norm(Q(:, f)).
%     'TrueQuaternions'  4 x F, the true cameras, in the same form; or
%     'Tracks'           the true image tracks W, 2 x P x F or 2F x P (as
%                        reconstructShape takes them, complete). Then frame
%                        f's true image rows are the 2 x 3 matrix with
%                        orthonormal rows nearest (by SVD) to the
%                        least-squares map of the centred true shape onto
%                        the centred tracks, W_f * T_f' * pinv(T_f * T_f');
%                        for exact tracks W_f = G(1:2, :) * T_f these are
%                        the true camera's rows.
%   Give one of TrueQuaternions and Tracks. The other measures accept the
%   camera options (they are checked) and do not use them.
%
%   [E, PERFRAME] = RECONSTRUCTIONERROR(...) also returns the 1 x F terms
%   whose mean E is: frame and camera, frame f's relative error; sequence,
%   frame f's mean point distance divided by the truth's scale.
%   [E, PERFRAME, ALIGNED] also returns the centred reconstructed shapes as
%   the measure aligns them, 3 x P x F: frame, A_f * X_f; sequence, A * X_f;
%   camera, A * Xc_f, in the camera's coordinates (compare with Tc_f).
%
%   SHAPES and TRUTH are 3 x P x F, or 3F x P with frame f in rows 3f-2..3f,
%   finite, of the same size. The result does not depend on the units:
%   every frame is scaled by a power of two (exactly) before any product,
%   so coordinates near the ends of the floating-point range give the same
%   answer as coordinates near 1. A true frame whose points all coincide
%   has no relative error (reconstructionError:degenerate) for the frame
%   and camera measures; the sequence measure needs one such frame that is
%   not. Tracks must give every frame a camera (two independent directions).
%
%   Example:
%     truth = randn(3, 10, 4);
%     reconstructionError(-truth, truth)      % 0: a mirror image counts as exact
%     shapes = truth;
%     shapes(:, :, 2) = [0 -1 0; 1 0 0; 0 0 1] * truth(:, :, 2);
%     reconstructionError(shapes, truth)      % 0: each frame aligned on its own
%     reconstructionError(shapes, truth, 'Measure', 'sequence')   % > 0
%     Q = repmat([1; 0; 0; 0], 1, 4);         % the truth's cameras: identity
%     Q(:, 2) = [cos(pi / 4); 0; 0; -sin(pi / 4)];  % undoes frame 2's turn
%     reconstructionError(shapes, truth, 'Measure', 'camera', ...
%                         'Quaternions', Q, 'TrueQuaternions', repmat([1; 0; 0; 0], 1, 4))  % 0
%
%   See also RECONSTRUCTSHAPE.

  shapes = framesOf(shapes, 'SHAPES');
  truth = framesOf(truth, 'TRUTH');
  if ~isequal(size(shapes), size(truth))
    error('reconstructionError:invalidShape', 'SHAPES and TRUTH must have the same size.');
  end
  [~, P, F] = size(truth);
  if P == 0 || F == 0
    error('reconstructionError:invalidShape', 'SHAPES and TRUTH must hold at least one point and one frame.');
  end
  options = parseOptions(varargin, P, F);

  % X(:, :, f) * 2^ex(f) is frame f centred, exactly; likewise T and et.
  [X, ex] = centredFrames(shapes);
  [T, et] = centredFrames(truth);
  liveShape = reshape(any(any(X ~= 0, 1), 2), 1, F);
  liveTruth = reshape(any(any(T ~= 0, 1), 2), 1, F);
  % A zero frame takes the other's exponent, so that the pair shares a scale.
  ex(~liveShape) = et(~liveShape);
  et(~liveTruth) = ex(~liveTruth);

  switch options.measure
    case 'frame'
      refuseZeroFrames(liveTruth);
      A = zeros(3, 3, F);
      for f = 1:F
        A(:, :, f) = nearestOrthogonal(T(:, :, f) * X(:, :, f)');
      end
      [perFrame, aligned] = relativeErrors(T, et, X, ex, A);
    case 'camera'
      refuseZeroFrames(liveTruth);
      R = rotationsOf(options.quaternions);
      if isempty(options.tracks)
        G = rotationsOf(options.trueQuaternions);
      else
        G = camerasFromTracks(options.tracks, T);
      end
      for f = 1:F
        X(:, :, f) = R(:, :, f) * X(:, :, f);
        T(:, :, f) = G(:, :, f) * T(:, :, f);
      end
      A = sequenceAlignment(T, et, liveTruth, X, ex, liveShape);
      [perFrame, aligned] = relativeErrors(T, et, X, ex, repmat(A, [1, 1, F]));
    case 'sequence'
      if ~any(liveTruth)
        error('reconstructionError:degenerate', ...
              'TRUTH has all points of every frame at one place, so the sequence error has no scale.');
      end
      % The scale is 2^top * scale: the mean of the 3F rows' standard deviations.
      top = max(et(liveTruth));
      deviations = timesPow2(std(T, 0, 2), reshape(et - top, 1, 1, F));
      scale = mean(deviations(:));
      A = sequenceAlignment(T, et, liveTruth, X, ex, liveShape);
      perFrame = zeros(1, F);
      aligned = zeros(size(X));
      for f = 1:F
        Y = A * X(:, :, f);
        common = max(et(f), ex(f));
        D = timesPow2(T(:, :, f), et(f) - common) - timesPow2(Y, ex(f) - common);
        perFrame(f) = timesPow2(mean(sqrt(sum(D .^ 2, 1))) / scale, common - top);
        aligned(:, :, f) = timesPow2(Y, ex(f));
      end
  end
  err = mean(perFrame);
end

function S = framesOf(S, name)
  if ~isnumeric(S) || ~isreal(S)
    error('reconstructionError:invalidInput', '%s must be a real numeric array.', name);
  end
  S = double(full(S));
  if ~all(isfinite(S(:)))
    error('reconstructionError:invalidInput', '%s must be finite (it holds NaN or Inf).', name);
  end
  if ndims(S) == 3 && size(S, 1) == 3
    return;
  end
  if ismatrix(S) && mod(size(S, 1), 3) == 0
    S = permute(reshape(S, 3, size(S, 1) / 3, size(S, 2)), [1, 3, 2]);
    return;
  end
  error('reconstructionError:invalidShape', '%s must be 3 x P x F or 3F x P.', name);
end

function options = parseOptions(args, P, F)
  options = struct('measure', 'frame', 'quaternions', [], 'trueQuaternions', [], 'tracks', []);
  if mod(numel(args), 2) ~= 0
    error('reconstructionError:invalidInput', 'Options must come in name-value pairs.');
  end
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if isa(name, 'string')
      name = char(name);
    end
    if ~ischar(name)
      error('reconstructionError:invalidInput', 'Option %d: its name must be text.', (i + 1) / 2);
    end
    switch lower(name)
      case 'measure'
        if isa(value, 'string')
          value = char(value);
        end
        if ~ischar(value) || ~any(strcmpi(value, {'frame', 'camera', 'sequence'}))
          error('reconstructionError:invalidInput', 'Measure must be ''frame'', ''camera'' or ''sequence''.');
        end
        options.measure = lower(value);
      case 'quaternions'
        options.quaternions = quaternionsOf(value, 'Quaternions', F);
      case 'truequaternions'
        options.trueQuaternions = quaternionsOf(value, 'TrueQuaternions', F);
      case 'tracks'
        options.tracks = tracksOf(value, P, F);
      otherwise
        error('reconstructionError:invalidInput', ...
              'Unknown option ''%s''; the options are Measure, Quaternions, TrueQuaternions and Tracks.', name);
    end
  end
  if strcmp(options.measure, 'camera')
    if isempty(options.quaternions)
      error('reconstructionError:invalidInput', ...
            'The camera measure needs the reconstruction''s cameras: option Quaternions (4 x F).');
    end
    if isempty(options.trueQuaternions) && isempty(options.tracks)
      error('reconstructionError:invalidInput', ...
            'The camera measure needs the true cameras: option TrueQuaternions (4 x F) or Tracks (2 x P x F).');
    end
  end
  if ~isempty(options.trueQuaternions) && ~isempty(options.tracks)
    error('reconstructionError:invalidInput', 'Give TrueQuaternions or Tracks, not both.');
  end
end

function Q = quaternionsOf(Q, name, F)
  if ~isnumeric(Q) || ~isreal(Q) || ~isequal(size(Q), [4, F])
    error('reconstructionError:invalidInput', '%s must be a real 4 x F = 4 x %d array.', name, F);
  end
  Q = double(full(Q));
  if ~all(isfinite(Q(:)))
    error('reconstructionError:invalidInput', '%s must be finite (it holds NaN or Inf).', name);
  end
  zero = find(all(Q == 0, 1), 1);
  if ~isempty(zero)
    error('reconstructionError:invalidInput', '%s(:, %d) is zero; a camera quaternion needs a non-zero length.', ...
          name, zero);
  end
end

function W = tracksOf(W, P, F)
  if ~isnumeric(W) || ~isreal(W)
    error('reconstructionError:invalidInput', 'Tracks must be a real numeric array.');
  end
  W = double(full(W));
  if ismatrix(W) && isequal(size(W), [2 * F, P])
    W = permute(reshape(W, 2, F, P), [1, 3, 2]);
  elseif ~isequal(size(W), [2, P, F])
    error('reconstructionError:invalidInput', 'Tracks must be 2 x P x F = 2 x %d x %d, or 2F x P.', P, F);
  end
  if ~all(isfinite(W(:)))
    error('reconstructionError:invalidInput', 'Tracks must be finite and complete (it holds NaN or Inf).');
  end
end

function refuseZeroFrames(liveTruth)
  zero = find(~liveTruth, 1);
  if ~isempty(zero)
    error('reconstructionError:degenerate', ...
          'TRUTH frame %d has all its points at one place, so its relative error is undefined.', zero);
  end
end

function [S, e] = centredFrames(S)
% S(:, :, f) * 2^e(f) is the input's frame f centred on its points' mean;
% each frame's largest absolute coordinate lies in [0.5, 1) (or it is zero).
% Scaling first keeps the mean from overflowing; scaling again afterwards
% keeps the products formed later from underflowing.
  [S, first] = scaledFrames(S);
  S = bsxfun(@minus, S, mean(S, 2));
  [S, second] = scaledFrames(S);
  e = first + second;
end

function [S, e] = scaledFrames(S)
  largest = max(max(abs(S), [], 1), [], 2);
  [~, e] = log2(largest);           % largest = m * 2^e, m in [0.5, 1); e = 0 for 0
  S = timesPow2(S, -e);
  e = reshape(e, 1, []);
end

function x = timesPow2(x, e)
% x .* 2.^e (broadcast), exact where the result is a normal number, also
% when 2^e alone would overflow or underflow: three factors of the same sign
% of exponent, each representable, so no partial product leaves the range
% the result lies in.
  a = fix(e / 3);
  x = bsxfun(@times, x, 2 .^ a);
  x = bsxfun(@times, x, 2 .^ a);
  x = bsxfun(@times, x, 2 .^ (e - 2 * a));
end

function A = nearestOrthogonal(B)
  [U, ~, V] = svd(B);
  A = U * V';
end

function [perFrame, aligned] = relativeErrors(T, et, X, ex, A)
% Per frame, norm(T_f - A_f X_f, 'fro') / norm(T_f, 'fro') on the frames'
% true scales, and A_f X_f on the input's scale.
  F = size(T, 3);
  perFrame = zeros(1, F);
  aligned = zeros(size(X));
  for f = 1:F
    Y = A(:, :, f) * X(:, :, f);
    common = max(et(f), ex(f));
    D = timesPow2(T(:, :, f), et(f) - common) - timesPow2(Y, ex(f) - common);
    [~, k] = log2(max(abs(D(:))));
    perFrame(f) = timesPow2(norm(timesPow2(D, -k), 'fro') / norm(T(:, :, f), 'fro'), k + common - et(f));
    aligned(:, :, f) = timesPow2(Y, ex(f));
  end
end

function A = sequenceAlignment(T, et, liveTruth, X, ex, liveShape)
% The nearest orthogonal matrix to the least-squares map of all frames'
% points X onto T: B = M * pinv(N), M = sum_f T_f X_f', N = sum_f X_f X_f'
% on the frames' true scales. Each sum is formed relative to its largest
% frame's scale; a common positive factor of M or N does not change A.
  M = zeros(3);
  N = zeros(3);
  both = liveTruth & liveShape;
  if any(both)
    top = max(et(both) + ex(both));
    for f = find(both)
      M = M + timesPow2(T(:, :, f) * X(:, :, f)', et(f) + ex(f) - top);
    end
  end
  if any(liveShape)
    top = max(2 * ex(liveShape));
    for f = find(liveShape)
      N = N + timesPow2(X(:, :, f) * X(:, :, f)', 2 * ex(f) - top);
    end
  end
  A = nearestOrthogonal(M * pinv(N));
end

function R = rotationsOf(Q)
% Frame f's camera rotation: the rows r1, r2 of the rotation matrix of
% Q(:, f) / norm(Q(:, f)) (Hamilton convention, scalar part first) and
% cross(r1, r2). Each column is scaled by a power of two before its norm is
% formed, so any finite non-zero length works.
  [~, e] = log2(max(abs(Q), [], 1));
  Q = timesPow2(Q, -e);
  Q = bsxfun(@rdivide, Q, sqrt(sum(Q .^ 2, 1)));
  F = size(Q, 2);
  R = zeros(3, 3, F);
  for f = 1:F
    w = Q(1, f); x = Q(2, f); y = Q(3, f); z = Q(4, f);
    r1 = [w ^ 2 + x ^ 2 - y ^ 2 - z ^ 2, 2 * (x * y - w * z), 2 * (x * z + w * y)];
    r2 = [2 * (x * y + w * z), w ^ 2 - x ^ 2 + y ^ 2 - z ^ 2, 2 * (y * z - w * x)];
    R(:, :, f) = [r1; r2; cross(r1, r2)];
  end
end

function G = camerasFromTracks(W, T)
% Frame f's true camera from its tracks: the 2 x 3 matrix with orthonormal
% rows nearest (U*V' of its SVD) to the least-squares map of the centred
% true shape onto the centred tracks, B = W_f T_f' pinv(T_f T_f'),
% completed by the cross product of its rows. For exact tracks B is the
% camera itself. (The polar factor of W_f T_f' alone would not be: for a
% 2 x 3 camera the fit's quadratic term depends on the camera.) A frame
% whose B has numerically rank below two has no unique camera and is
% refused.
  W = centredFrames(W);
  F = size(W, 3);
  G = zeros(3, 3, F);
  for f = 1:F
    [U, S, V] = svd(W(:, :, f) * T(:, :, f)' * pinv(T(:, :, f) * T(:, :, f)'), 'econ');
    s = diag(S);
    if s(2) <= 3 * eps * s(1)
      error('reconstructionError:degenerate', ...
            'Tracks of frame %d do not span two directions, so they give no camera for it.', f);
    end
    rows = U * V';
    G(:, :, f) = [rows; cross(rows(1, :), rows(2, :))];
  end
end

%!shared rz90, octahedron
%! % A quarter turn about z, and six points on the axes: centred, with
%! % X * X' = 2 I, so that every alignment below can be written down.
%! rz90 = [0 -1 0; 1 0 0; 0 0 1];
%! octahedron = [1 -1 0 0 0 0; 0 0 1 -1 0 0; 0 0 0 0 1 -1];

%!function q = quaternionOf(R)
%! % A unit quaternion of the rotation R, from the largest of its four forms.
%! c = [1 + trace(R), 1 + R(1,1) - R(2,2) - R(3,3), 1 - R(1,1) + R(2,2) - R(3,3), 1 - R(1,1) - R(2,2) + R(3,3)];
%! [~, i] = max(c);
%! s = sqrt(c(i)) * 2;
%! switch i
%!   case 1
%!     q = [s / 4; (R(3,2) - R(2,3)) / s; (R(1,3) - R(3,1)) / s; (R(2,1) - R(1,2)) / s];
%!   case 2
%!     q = [(R(3,2) - R(2,3)) / s; s / 4; (R(1,2) + R(2,1)) / s; (R(1,3) + R(3,1)) / s];
%!   case 3
%!     q = [(R(1,3) - R(3,1)) / s; (R(1,2) + R(2,1)) / s; s / 4; (R(2,3) + R(3,2)) / s];
%!   otherwise
%!     q = [(R(2,1) - R(1,2)) / s; (R(1,3) + R(3,1)) / s; (R(2,3) + R(3,2)) / s; s / 4];
%! end
%!endfunction

%!function R = rotationOf(q)
%! q = q / norm(q);
%! w = q(1); x = q(2); y = q(3); z = q(4);
%! R = [w^2+x^2-y^2-z^2, 2*(x*y-w*z), 2*(x*z+w*y);
%!      2*(x*y+w*z), w^2-x^2+y^2-z^2, 2*(y*z-w*x);
%!      2*(x*z-w*y), 2*(y*z+w*x), w^2-x^2-y^2+z^2];
%!endfunction

%!test
%! % A rotation, a mirror image or an offset of any frame costs nothing.
%! truth = randn(3, 8, 5);
%! shapes = truth;
%! [R, ~] = qr(randn(3));
%! shapes(:, :, 2) = R * truth(:, :, 2) + 5;
%! shapes(:, :, 4) = -truth(:, :, 4);
%! [e, ~, aligned] = reconstructionError(shapes, truth);
%! assert(e, 0, 1e-12);
%! assert(aligned, truth - repmat(mean(truth, 2), [1, 8, 1]), 1e-12);

%!test
%! % Hand-computed: one frame exact, one frame's points scaled by 2 (the best
%! % orthogonal alignment is the identity, error ||X - T|| / ||T|| = 1).
%! truth = cat(3, [1 -1 0; 0 0 0; 0 0 0], [1 -1 0; 0 1 -1; 1 0 -1]);
%! shapes = truth;
%! shapes(:, :, 2) = 2 * truth(:, :, 2);
%! [e, perFrame] = reconstructionError(shapes, truth);
%! assert(perFrame, [0, 1], 1e-12);
%! assert(e, 0.5, 1e-12);
%! assert(reconstructionError(reshape(permute(shapes, [1, 3, 2]), 6, 3), reshape(permute(truth, [1, 3, 2]), 6, 3)), 0.5, 1e-12);
%! assert(reconstructionError(shapes, truth, 'measure', 'FRAME'), 0.5, 1e-12);

%!test
%! % One fixed rotation of the whole sequence (the cameras turned back by it)
%! % costs nothing under any measure; so does a mirror image.
%! truth = randn(3, 7, 6);
%! [G, ~] = qr(randn(3));
%! G = G * det(G);                                % a rotation
%! trueQ = randn(4, 6);
%! shapes = reshape(G * reshape(truth, 3, []), 3, 7, 6) + 2;
%! W = zeros(2, 7, 6);
%! Q = zeros(4, 6);
%! for f = 1:6
%!   n = trueQ(:, f) / norm(trueQ(:, f));
%!   R = [n(1)^2+n(2)^2-n(3)^2-n(4)^2, 2*(n(2)*n(3)-n(1)*n(4)), 2*(n(2)*n(4)+n(1)*n(3));
%!        2*(n(2)*n(3)+n(1)*n(4)), n(1)^2-n(2)^2+n(3)^2-n(4)^2, 2*(n(3)*n(4)-n(1)*n(2));
%!        2*(n(2)*n(4)-n(1)*n(3)), 2*(n(3)*n(4)+n(1)*n(2)), n(1)^2-n(2)^2-n(3)^2+n(4)^2];
%!   W(:, :, f) = R(1:2, :) * truth(:, :, f);
%!   Q(:, f) = quaternionOf(R * G');              % the camera of the rotated shape
%! end
%! for measure = {'frame', 'sequence', 'camera'}
%!   args = {'Measure', measure{1}, 'Quaternions', Q, 'Tracks', W};
%!   assert(reconstructionError(shapes, truth, args{:}), 0, 1e-12);
%! end
%! assert(reconstructionError(-truth, truth, 'Measure', 'sequence'), 0, 1e-12);
%! assert(reconstructionError(-truth, truth, 'Measure', 'camera', 'Quaternions', trueQ, 'TrueQuaternions', trueQ), 0, 1e-12);


%!test
%! % Frame 2 turned a quarter about z, frame 1 not: e3D 0, each frame aligned
%! % on its own. One alignment for both: M = 2 I + 2 Rz(90)', N = 4 I, so A
%! % is the turn by -45 degrees about z; each frame is then 45 degrees off,
%! % its four points off the z axis at distance 2 sin(pi/8), the two on it at
%! % 0. Sequence error: (4/6) * 2 sin(pi/8) over the scale sqrt(2/5) (the std
%! % of [1 -1 0 0 0 0]). Camera error with identity cameras (the camera frame
%! % is the shape itself): sqrt(4 (2 sin(pi/8))^2 / 6) = 4 sin(pi/8) / sqrt(6)
%! % per frame.
%! truth = repmat(octahedron, [1, 1, 2]);
%! shapes = cat(3, octahedron, rz90 * octahedron);
%! identity = repmat([1; 0; 0; 0], 1, 2);
%! assert(reconstructionError(shapes, truth), 0, 1e-15);
%! [e, perFrame, aligned] = reconstructionError(shapes, truth, 'Measure', 'sequence');
%! assert(e, (4 / 3) * sin(pi / 8) / sqrt(2 / 5), 1e-14);
%! assert(perFrame, [e, e], 1e-14);
%! turn = [cos(pi / 4), sin(pi / 4), 0; -sin(pi / 4), cos(pi / 4), 0; 0 0 1];
%! assert(aligned, cat(3, turn * octahedron, turn * rz90 * octahedron), 1e-14);
%! [e, perFrame] = reconstructionError(shapes, truth, 'Measure', 'camera', ...
%!                                      'Quaternions', identity, 'TrueQuaternions', identity);
%! assert(perFrame, 4 * sin(pi / 8) / sqrt(6) * [1, 1], 1e-14);
%! % The reconstruction's camera of frame 2 undoes its quarter turn: then
%! % the camera frames agree and the camera error is 0.
%! Q = [identity(:, 1), [cos(pi / 4); 0; 0; -sin(pi / 4)]];
%! [e, perFrame, aligned] = reconstructionError(shapes, truth, 'Measure', 'camera', ...
%!                                             'Quaternions', Q, 'TrueQuaternions', identity);
%! assert(e, 0, 1e-15);
%! assert(aligned, truth, 1e-15);

%!test
%! % The camera error does not see a per-frame rotation of the shapes that the
%! % reconstruction's cameras undo, and the true cameras from exact tracks
%! % (in either layout, with offsets) give the same as the true quaternions.
%! P = 9; F = 5;
%! truth = randn(3, P, F);
%! shapes = truth + 0.1 * randn(3, P, F);
%! Q = randn(4, F);
%! trueQ = randn(4, F);
%! W = zeros(2, P, F);
%! turned = shapes;
%! turnedQ = Q;
%! for f = 1:F
%!   G = rotationOf(trueQ(:, f));
%!   W(:, :, f) = G(1:2, :) * truth(:, :, f) + randn(2, 1);
%!   [H, ~] = qr(randn(3));
%!   H = H * det(H);
%!   turned(:, :, f) = H * shapes(:, :, f);
%!   turnedQ(:, f) = 1e-3 * f * quaternionOf(rotationOf(Q(:, f)) * H');  % any length
%! end
%! [e, perFrame] = reconstructionError(shapes, truth, 'Measure', 'camera', 'Quaternions', Q, 'TrueQuaternions', trueQ);
%! assert(e > 0.01);
%! [e2, perFrame2] = reconstructionError(turned, truth, 'Measure', 'camera', 'Quaternions', turnedQ, 'TrueQuaternions', trueQ);
%! assert(perFrame2, perFrame, 1e-12);
%! [e3, perFrame3] = reconstructionError(shapes, truth, 'Measure', 'Camera', 'Quaternions', Q, 'Tracks', W);
%! assert(perFrame3, perFrame, 1e-12);
%! Wstacked = reshape(permute(W, [1, 3, 2]), 2 * F, P);
%! assert(reconstructionError(shapes, truth, 'measure', 'camera', 'quaternions', Q, 'tracks', Wstacked), e, 1e-12);


%!test
%! % The sequence measure against a direct computation with Octave's own
%! % least squares over all points at once, on frames of different sizes.
%! P = 6; F = 4;
%! truth = randn(3, P, F);
%! shapes = truth + 0.3 * randn(3, P, F);
%! for f = 1:F
%!   truth(:, :, f) = 10 ^ (f - 2) * truth(:, :, f);
%!   shapes(:, :, f) = 10 ^ (2 - f) * shapes(:, :, f) + f;
%! end
%! T = reshape(truth - repmat(mean(truth, 2), [1, P, 1]), 3, []);
%! X = reshape(shapes - repmat(mean(shapes, 2), [1, P, 1]), 3, []);
%! B = (X' \ T')';
%! [U, ~, V] = svd(B);
%! distances = sqrt(sum((T - U * V' * X) .^ 2, 1));
%! scale = mean(std(reshape(permute(truth, [2, 1, 3]), P, []), 0, 1));
%! [e, perFrame] = reconstructionError(shapes, truth, 'Measure', 'sequence');
%! assert(e, mean(distances) / scale, 1e-12 * e);
%! assert(perFrame, mean(reshape(distances, P, F), 1) / scale, 1e-12 * e);

%!test
%! % Any scale, from 1e-200 to 1e200: a mirror image and a rotation cost 0
%! % under every measure, and the hand-computed cases keep their values.
%! identity = repmat([1; 0; 0; 0], 1, 2);
%! Q = [identity(:, 1), [cos(pi / 4); 0; 0; -sin(pi / 4)]];
%! G = [2 1 2; -2 2 1; -1 -2 2] / 3;               % a rotation
%! flat = [1 -1 0; 0 1 -1; 1 0 -1];
%! for s = [1e-200, 1e-160, 1, 1e154, 1e200]
%!   truth = s * cat(3, octahedron, [1 2 0 -1 0 -2; 0 1 1 0 -1 -1; 0 0 2 1 -2 -1]);
%!   mirror = -truth;
%!   turned = reshape(G * reshape(truth, 3, []), 3, 6, 2);
%!   camG = [quaternionOf(G'), quaternionOf(G')];  % the cameras that undo G
%!   for shapes = {mirror, turned}
%!     assert(reconstructionError(shapes{1}, truth), 0, 1e-14);
%!     assert(reconstructionError(shapes{1}, truth, 'Measure', 'sequence'), 0, 1e-14);
%!   end
%!   assert(reconstructionError(mirror, truth, 'Measure', 'camera', 'Quaternions', identity, 'TrueQuaternions', identity), 0, 1e-14);
%!   assert(reconstructionError(turned, truth, 'Measure', 'camera', 'Quaternions', camG, 'TrueQuaternions', identity), 0, 1e-14);
%!   [~, perFrame] = reconstructionError(s * cat(3, flat, 2 * flat), s * cat(3, flat, flat));
%!   assert(perFrame, [0, 1], 1e-14);
%!   pair = s * cat(3, octahedron, rz90 * octahedron);
%!   truthPair = s * repmat(octahedron, [1, 1, 2]);
%!   assert(reconstructionError(pair, truthPair, 'Measure', 'sequence'), (4 / 3) * sin(pi / 8) / sqrt(2 / 5), 1e-14);
%!   assert(reconstructionError(pair, truthPair, 'Measure', 'camera', 'Quaternions', s * identity, ...
%!                              'Tracks', truthPair(1:2, :, :)), 4 * sin(pi / 8) / sqrt(6), 1e-14);
%!   [~, ~, aligned] = reconstructionError(mirror, truth);
%!   assert(aligned / s, truth / s, 1e-14);
%! end
%! % Shapes and truth on scales 1e600 apart: the reconstruction counts as a
%! % point, relative error 1; the other way round, it is 1e600 (Inf).
%! truth = randn(3, 5, 2);
%! assert(reconstructionError(1e-300 * truth, 1e300 * truth), 1, 1e-14);
%! assert(reconstructionError(1e300 * truth, 1e-300 * truth), Inf);
%! assert(reconstructionError(1e-300 * truth, 1e300 * truth, 'Measure', 'sequence'), ...
%!        reconstructionError(zeros(3, 5, 2), truth, 'Measure', 'sequence'), 1e-14);

%!test
%! % The sequence measure takes a true frame of one point's copies; a
%! % reconstructed frame that is a point is simply far from the truth.
%! truth = cat(3, ones(3, 6), octahedron);
%! [e, perFrame] = reconstructionError(cat(3, octahedron, octahedron), truth, 'Measure', 'sequence');
%! assert(perFrame(2), 0, 1e-15);
%! % One alignment from frame 2 alone: A = I. Frame 1's points lie at
%! % distance 1 from their true place; the scale is the mean of three
%! % zeros and three times sqrt(2/5).
%! assert(perFrame(1), 1 / (sqrt(2 / 5) / 2), 1e-14);
%! assert(reconstructionError(zeros(3, 6, 2), repmat(octahedron, [1, 1, 2])), 1, 1e-15);

%!test
%! % Bad inputs: each refused with its identifier and a message naming it.
%! S = randn(3, 4, 2);
%! Q = randn(4, 2);
%! W = randn(2, 4, 2);
%! withNaN = S; withNaN(2) = NaN;
%! flatTruth = S; flatTruth(:, :, 2) = 3;
%! cases = {
%!   {randn(3, 4, 2), randn(3, 4, 3)}, 'reconstructionError:invalidShape', 'same size'
%!   {randn(4, 4, 2), randn(4, 4, 2)}, 'reconstructionError:invalidShape', 'SHAPES must be'
%!   {zeros(3, 4, 0), zeros(3, 4, 0)}, 'reconstructionError:invalidShape', 'one point'
%!   {withNaN, S}, 'reconstructionError:invalidInput', 'SHAPES must be finite'
%!   {S, S * Inf}, 'reconstructionError:invalidInput', 'TRUTH must be finite'
%!   {S, complex(S)}, 'reconstructionError:invalidInput', 'TRUTH must be a real'
%!   {'abc', S}, 'reconstructionError:invalidInput', 'SHAPES must be a real'
%!   {S, flatTruth}, 'reconstructionError:degenerate', 'frame 2'
%!   {S, flatTruth, 'Measure', 'camera', 'Quaternions', Q, 'TrueQuaternions', Q}, 'reconstructionError:degenerate', 'frame 2'
%!   {S, repmat(flatTruth(:, :, 2), [1, 1, 2]), 'Measure', 'sequence'}, 'reconstructionError:degenerate', 'no scale'
%!   {S, S, 'Measure'}, 'reconstructionError:invalidInput', 'pairs'
%!   {S, S, 3, 'frame'}, 'reconstructionError:invalidInput', 'name must be text'
%!   {S, S, 'Norm', 'frame'}, 'reconstructionError:invalidInput', 'Unknown option ''Norm'''
%!   {S, S, 'Measure', 'points'}, 'reconstructionError:invalidInput', 'Measure must be'
%!   {S, S, 'Measure', 'camera'}, 'reconstructionError:invalidInput', 'option Quaternions'
%!   {S, S, 'Measure', 'camera', 'Quaternions', Q}, 'reconstructionError:invalidInput', 'TrueQuaternions (4 x F) or Tracks'
%!   {S, S, 'Measure', 'camera', 'Quaternions', Q, 'TrueQuaternions', Q, 'Tracks', W}, 'reconstructionError:invalidInput', 'not both'
%!   {S, S, 'Quaternions', randn(4, 3)}, 'reconstructionError:invalidInput', 'Quaternions must be a real 4 x F'
%!   {S, S, 'Quaternions', [Q(:, 1), zeros(4, 1)]}, 'reconstructionError:invalidInput', 'Quaternions(:, 2) is zero'
%!   {S, S, 'TrueQuaternions', [Q(:, 1), [NaN; 0; 0; 1]]}, 'reconstructionError:invalidInput', 'TrueQuaternions must be finite'
%!   {S, S, 'Tracks', randn(2, 5, 2)}, 'reconstructionError:invalidInput', 'Tracks must be 2 x P x F'
%!   {S, S, 'Tracks', cat(3, W(:, :, 1), [Inf; 0] * ones(1, 4))}, 'reconstructionError:invalidInput', 'Tracks must be finite'
%!   {S, S, 'Measure', 'camera', 'Quaternions', Q, 'Tracks', cat(3, W(:, :, 1), [1; 1] * W(1, :, 2))}, 'reconstructionError:degenerate', 'frame 2'
%! };
%! for i = 1:rows(cases)
%!   try
%!     reconstructionError(cases{i, 1}{:});
%!     error('case %d: no error', i);
%!   catch err
%!     assert(err.identifier, cases{i, 2}, sprintf('case %d', i));
%!     assert(~isempty(strfind(err.message, cases{i, 3})), sprintf('case %d: %s', i, err.message));
%!   end
%! end
