function [W, S, R] = amplifiedSequence(name, dataFolder, amplify, turnScale, noise, noiseSeed)
% [W, S, R] = amplifiedSequence(name, dataFolder, amplify, turnScale, noise, noiseSeed):
% a motion-capture sequence made harder, for choosing and checking settings
% on real bodies beyond the ones given: its true shapes deform amplify
% times as much about their mean, and its cameras turn turnScale times as
% far, then the new shapes are projected through the new cameras.
%
%   name        'drink' or 'pickup' (a file name.mat in dataFolder, with the
%               tracks W, 2F x P, and the true shapes S, 3F x P)
%   amplify     1 keeps the body's deformation; 2 to 4 makes it a strongly
%               deforming body
%   turnScale   1 keeps the cameras' turn; 1/2, 1/4 turn less; 0 fixes the
%               camera at its rotation in the middle frame
%   noise       Gaussian noise added to every track coordinate, times the
%               shapes' RMS per coordinate (default 1e-3), from a generator
%               of its own (syntheticTracks' draws), so that Octave and
%               MATLAB give the same tracks
%   noiseSeed   the state the noise's draws start from (default 12345): other
%               values give other noise on the same shapes and cameras
%
% W (2F x P) and S (3F x P, frame f in rows 3f-2:3f) have the data files'
% layout; R (3 x 3 x F) holds the new cameras (rows 1:2 project).
%
% The deformation: each frame's shape is turned onto the sequence's mean
% shape (generalised Procrustes, five rounds), its difference from the mean
% is scaled by amplify, and it is turned back, so the body's own rigid
% motion is kept and only its deformation grows. The cameras: each frame's
% 2 x 3 projection of the true shape onto its track (least squares, then
% the nearest orthonormal rows), completed to a rotation; each frame's
% turn from its neighbour (towards the middle frame) is scaled by
% turnScale about the same axis, so the path is kept and slowed.

  if nargin < 5, noise = 1e-3; end
  if nargin < 6, noiseSeed = 12345; end
  loaded = load(fullfile(dataFolder, [name, '.mat']));
  W0 = loaded.W;
  S0 = loaded.S;
  F = size(S0, 1) / 3;
  P = size(S0, 2);

  shapes = zeros(3, P, F);
  for f = 1:F
    x = S0(3 * f - 2:3 * f, :);
    shapes(:, :, f) = x - repmat(mean(x, 2), 1, P);
  end

  % The frames turned onto their mean, rounds of generalised Procrustes.
  turns = repmat(eye(3), [1, 1, F]);
  meanShape = shapes(:, :, round(F / 2));
  for round_ = 1:5
    aligned = zeros(3, P);
    for f = 1:F
      [U, ~, V] = svd(meanShape * shapes(:, :, f)');
      D = diag([1, 1, sign(det(U * V'))]);
      turns(:, :, f) = U * D * V';
      aligned = aligned + turns(:, :, f) * shapes(:, :, f);
    end
    meanShape = aligned / F;
  end
  S = zeros(3 * F, P);
  for f = 1:F
    deformation = turns(:, :, f) * shapes(:, :, f) - meanShape;
    S(3 * f - 2:3 * f, :) = turns(:, :, f)' * (meanShape + amplify * deformation);
  end

  % The true cameras, from the original tracks and shapes.
  R = zeros(3, 3, F);
  for f = 1:F
    w = W0(2 * f - 1:2 * f, :);
    w = w - repmat(mean(w, 2), 1, P);
    M = w * pinv(shapes(:, :, f));
    [U, ~, V] = svd(M, 'econ');
    rows = U * V';
    R(:, :, f) = [rows; cross(rows(1, :), rows(2, :))];
  end
  % Each frame's turn from its neighbour towards the middle frame is
  % scaled, outward from the middle frame: the cameras follow the same
  % smooth path at turnScale times the speed. (Scaling each frame's whole
  % turn away from the middle frame instead would jump wherever that turn
  % passes a half turn and its axis flips.)
  middle = round(F / 2);
  scaled = R;
  for f = [middle + 1:F, middle - 1:-1:1]
    neighbour = f - sign(f - middle);
    scaled(:, :, f) = scaledTurn(R(:, :, f) * R(:, :, neighbour)', turnScale) * scaled(:, :, neighbour);
  end
  R = scaled;

  W = zeros(2 * F, P);
  for f = 1:F
    W(2 * f - 1:2 * f, :) = R(1:2, :, f) * S(3 * f - 2:3 * f, :);
  end
  spread = sqrt(mean(S(:) .^ 2));
  W = W + noise * spread * reshape(minimalStandardNormals(2 * F * P, noiseSeed), 2 * F, P);
end

function G = scaledTurn(G, t)
% The rotation about G's axis by t times G's angle.
  angle = acos(max(-1, min(1, (trace(G) - 1) / 2)));
  if angle < 1e-12
    G = eye(3);
    return;
  end
  axis = [G(3, 2) - G(2, 3); G(1, 3) - G(3, 1); G(2, 1) - G(1, 2)];
  if norm(axis) < 1e-9
    % A half turn: the axis from G + I.
    [~, j] = max(diag(G));
    axis = G(:, j) + (j == (1:3)');
  end
  axis = axis / norm(axis);
  A = [0, -axis(3), axis(2); axis(3), 0, -axis(1); -axis(2), axis(1), 0];
  G = eye(3) + sin(t * angle) * A + (1 - cos(t * angle)) * A * A;
end
