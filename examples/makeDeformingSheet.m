function [W, truth] = makeDeformingSheet(F, noisePixels, seed)
% [W, truth] = makeDeformingSheet(F, noisePixels, seed): tracks of a deforming
% object seen by a turning orthographic camera, for reconstructShape.
%
% The object is a sheet of 8 x 7 points (2 x 1.4 units) above a rigid block
% of 24 points.  The sheet bends up and down and carries a ripple that travels
% along it; its shape in every frame is the rest shape plus three fixed
% deformation modes with smoothly varying weights.  A camera looks down on it
% and swings smoothly around it (azimuth +-60 degrees, changing elevation and
% roll) while the image drifts, at 120 pixels per unit.  Gaussian noise of standard
% deviation noisePixels (in pixels) is added to every image coordinate, drawn
% after randn('state', seed), so a run repeats exactly.
%
% W is 2 x P x F (P = 80): column p of W(:, :, f) is the image position of
% point p in frame f, in pixels, not centred.  truth has fields
%   shapes     3 x P x F  the 3-D shape of every frame, in pixels
%   rotations  3 x 3 x F  the camera rotation of every frame
%   noise      the noise standard deviation in pixels
%   modes      the number of deformation modes (3)

  pixelsPerUnit = 120;

  % Rest shape: the sheet in the plane z = 0 above a rigid block of 4 x 3 x 2 points.
  [sx, sy] = ndgrid(linspace(-1, 1, 8), linspace(-0.7, 0.7, 7));
  [bx, by, bz] = ndgrid(linspace(-1, 1, 4), [-0.7, 0, 0.7], [-0.7, -0.35]);
  block = [bx(:)'; by(:)'; bz(:)'];
  sheet = [sx(:)'; sy(:)'; zeros(1, numel(sx))];
  rest = [block, sheet];
  P = size(rest, 2);
  isSheet = [false(1, size(block, 2)), true(1, size(sheet, 2))];

  % Deformation modes: out-of-plane displacements of the sheet (a bend and the
  % two phases of a ripple along x), with their best fit by a + b*x + c*y
  % removed so that no mode mimics a shift or a small tilt of the sheet.
  x = sheet(1, :)';
  y = sheet(2, :)';
  plane = [ones(size(x)), x, y];
  displacement = [0.5 * x .^ 2, 0.25 * sin(2 * pi * x), 0.25 * cos(2 * pi * x)];
  displacement = displacement - plane * (plane \ displacement);
  modeShapes = zeros(3, P, 3);
  for k = 1:3
    modeShapes(3, isSheet, k) = displacement(:, k)';
  end
  t = (0:F - 1) / max(F - 1, 1);
  weights = [sin(2 * pi * 2 * t); cos(2 * pi * 3 * t); -sin(2 * pi * 3 * t)];   % the ripple travels

  % Camera: looks down on the sheet from 20-50 degrees above its plane while
  % swinging +-60 degrees around it, with a little roll; its image drifts.
  azimuth = (90 + 60 * sin(2 * pi * t)) * pi / 180;
  elevation = (35 + 15 * sin(pi * t + 0.5)) * pi / 180;
  roll = 10 * sin(3 * pi * t) * pi / 180;
  drift = [320 + 40 * sin(2 * pi * t); 240 + 25 * cos(2 * pi * t)];

  randn('state', seed);
  W = zeros(2, P, F);
  truth.shapes = zeros(3, P, F);
  truth.rotations = zeros(3, 3, F);
  for f = 1:F
    shape = rest;
    for k = 1:3
      shape = shape + weights(k, f) * modeShapes(:, :, k);
    end
    R = cameraRotation(azimuth(f), elevation(f), roll(f));
    truth.shapes(:, :, f) = pixelsPerUnit * shape;
    truth.rotations(:, :, f) = R;
    W(:, :, f) = pixelsPerUnit * R(1:2, :) * shape + repmat(drift(:, f), 1, P);
  end
  W = W + noisePixels * randn(size(W));
  truth.noise = noisePixels;
  truth.modes = 3;
end

function R = cameraRotation(azimuth, elevation, roll)
% Rotation whose third row is the viewing direction (from the given azimuth
% and elevation towards the origin) and whose first row is horizontal (in
% the plane z = 0) before the image is rolled by `roll`.
  viewing = -[cos(elevation) * cos(azimuth), cos(elevation) * sin(azimuth), sin(elevation)];
  across = cross([0, 0, 1], viewing);
  across = across / norm(across);
  up = cross(viewing, across);
  R = [cos(roll) * across + sin(roll) * up; -sin(roll) * across + cos(roll) * up; viewing];
end
