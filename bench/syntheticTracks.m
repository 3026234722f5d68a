function [W, S, R] = syntheticTracks(varargin)
%SYNTHETICTRACKS Tracks of a deforming body of known shape, for choosing and checking settings.
%   [W, S, R] = syntheticTracks('Name', value, ...) returns the 2F x P
%   orthographic tracks W of a smooth low-rank deforming body, its true
%   shapes S (3F x P, frame f in rows 3f-2:3f, the layout of the data
%   files) and the true camera rotations R (3 x 3 x F).
%
%   The body: a mean shape of P points drawn from a Gaussian with axes
%   1, 0.8, 0.6, plus Modes smooth deformation fields (each a random
%   quadratic, or cubic, function of the mean shape's coordinates, so that
%   nearby points move alike), weighted by coefficients that vary smoothly in time
%   (each a sum of three sinusoids of 0.5 to 3 cycles per sequence), scaled
%   so that the deformation's RMS is Deformation times the mean shape's.
%   The camera turns about an axis tilted 0.3 rad from the image's vertical,
%   by Turn radians in all from the first frame to the last (0: a fixed
%   camera). Gaussian noise of Noise times the shape's RMS is added to
%   every track coordinate.
%
%   Options (defaults): 'Points' (40), 'Frames' (200), 'Modes' (3),
%   'Deformation' (0.3), 'Turn' (pi/2), 'Noise' (1e-3), 'Seed' (1),
%   'Jitter' (0: each frame's camera turned further by a rotation vector
%   of Jitter radians per component, drawn for each frame alone: a shaking
%   hand-held camera),
%   'NoiseSeed' (0: the noise drawn after the body from Seed's sequence;
%   any other value draws it from a sequence of its own, so that the same
%   body and cameras get other noise), 'Fields' ('quadratic', 'cubic' or
%   'waves').
%
%   The quadratic fields are combinations of 9 functions of a point's
%   coordinates (x, y, z and their 6 products of two), the mean shape's
%   own 3 among them: the shapes of every frame span at most 9 such
%   functions, so with 3 or more modes the centred tracks have rank 9,
%   below the 3(Modes + 1) of a generic body, and a factorization at that
%   rank holds directions of noise. 'cubic' adds the 10 products of three
%   (19 functions): full rank up to 5 modes. 'waves' draws each field from
%   40 plane waves sin(w'x + b) over the mean shape (w of unit spread per
%   axis): full rank up to 13 modes. The default stays 'quadratic', the
%   bodies every earlier measurement used.
%
%   Nothing here touches the host's random generators: the draws come from
%   a small generator of its own (Park and Miller's minimal standard with
%   the Box-Muller transform), so Octave and MATLAB give the same tracks.

o = struct('Points', 40, 'Frames', 200, 'Modes', 3, 'Deformation', 0.3, 'Turn', pi / 2, ...
           'Noise', 1e-3, 'Seed', 1, 'NoiseSeed', 0, 'Fields', 'quadratic', 'Jitter', 0);
for i = 1:2:numel(varargin)
  if ~isfield(o, varargin{i})
    error('syntheticTracks:option', 'syntheticTracks: unknown option ''%s''', varargin{i});
  end
  o.(varargin{i}) = varargin{i + 1};
end
P = o.Points; F = o.Frames; K = o.Modes;
state = 1 + mod(round(o.Seed) * 7919, 2147483646);

[g, state] = minimalStandardNormals(3 * P, state);
meanShape = diag([1, 0.8, 0.6]) * reshape(g, 3, P);
meanShape = meanShape - repmat(mean(meanShape, 2), 1, P);

% Each mode: a random quadratic (or cubic) field of the mean shape's
% coordinates, so that the deformation is smooth over the body.
x = meanShape;
features = [x; x .^ 2; x(1, :) .* x(2, :); x(2, :) .* x(3, :); x(3, :) .* x(1, :)];
if strcmpi(o.Fields, 'cubic')
  features = [features; x .^ 3; x(1, :) .^ 2 .* x(2, :); x(1, :) .^ 2 .* x(3, :); x(2, :) .^ 2 .* x(1, :); ...
              x(2, :) .^ 2 .* x(3, :); x(3, :) .^ 2 .* x(1, :); x(3, :) .^ 2 .* x(2, :); x(1, :) .* x(2, :) .* x(3, :)];
elseif strcmpi(o.Fields, 'waves')
  % 40 plane waves over the body, sin(w'x + b), w of unit spread per axis:
  % smooth, and with the mean shape's 3 coordinates 43 functions of a
  % point, so the tracks have the full rank 3(Modes + 1) up to 13 modes.
  [w, state] = minimalStandardNormals(3 * 40, state);
  [b, state] = minimalStandardUniforms(40, state);
  features = [x; sin(reshape(w, 40, 3) * x + repmat(2 * pi * b(:), 1, P))];
elseif ~strcmpi(o.Fields, 'quadratic')
  error('syntheticTracks:option', 'syntheticTracks: Fields must be ''quadratic'', ''cubic'' or ''waves''');
end
modes = zeros(3, P, K);
for k = 1:K
  [c, state] = minimalStandardNormals(3 * size(features, 1), state);
  field = reshape(c, 3, size(features, 1)) * features;
  field = field - repmat(mean(field, 2), 1, P);
  modes(:, :, k) = field / sqrt(mean(field(:) .^ 2));
end

% Smooth coefficients: three sinusoids each, unit RMS.
t = (0:F - 1) / max(F - 1, 1);
coefficients = zeros(K, F);
for k = 1:K
  [u, state] = minimalStandardUniforms(9, state);
  for j = 1:3
    coefficients(k, :) = coefficients(k, :) + (0.5 + u(j)) * sin(2 * pi * (0.5 + 2.5 * u(3 + j)) * t + 2 * pi * u(6 + j));
  end
  coefficients(k, :) = coefficients(k, :) / sqrt(mean(coefficients(k, :) .^ 2));
end

shapeRms = sqrt(mean(meanShape(:) .^ 2));
S = zeros(3 * F, P);
W = zeros(2 * F, P);
R = zeros(3, 3, F);
tilt = [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
if o.NoiseSeed > 0
  % Another draw of the noise on the same body and cameras.
  [noise, ~] = minimalStandardNormals(2 * F * P, 1 + mod(round(o.NoiseSeed) * 104729, 2147483646));
else
  [noise, state] = minimalStandardNormals(2 * F * P, state);
end
noise = reshape(noise, 2 * F, P);
deformations = zeros(3, P, F);
for f = 1:F
  d = zeros(3, P);
  for k = 1:K
    d = d + coefficients(k, f) * modes(:, :, k);
  end
  deformations(:, :, f) = d;
end
if K > 0
  deformations = deformations * (o.Deformation * shapeRms / sqrt(mean(deformations(:) .^ 2)));
end
% A hand-held camera's shake: each frame's camera turned further by a
% rotation vector of Jitter radians per component, drawn for every frame
% on its own (after everything else, so the rest of the body is the same).
shake = zeros(3, F);
if o.Jitter > 0
  [j, state] = minimalStandardNormals(3 * F, state);
  shake = o.Jitter * reshape(j, 3, F);
end
for f = 1:F
  shape = meanShape + deformations(:, :, f);
  angle = o.Turn * t(f);
  turn = [cos(angle), 0, sin(angle); 0, 1, 0; -sin(angle), 0, cos(angle)];
  R(:, :, f) = shakeRotation(shake(:, f)) * tilt * turn;
  S(3 * f - 2:3 * f, :) = shape;
  W(2 * f - 1:2 * f, :) = R(1:2, :, f) * shape;
end
W = W + o.Noise * shapeRms * noise;
end

function G = shakeRotation(v)
% The rotation of rotation vector v (Rodrigues).
angle = norm(v);
if angle == 0
  G = eye(3);
  return;
end
k = v / angle;
K = [0, -k(3), k(2); k(3), 0, -k(1); -k(2), k(1), 0];
G = eye(3) + sin(angle) * K + (1 - cos(angle)) * K * K;
end
