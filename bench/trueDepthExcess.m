% trueDepthExcess: how deep the synthetic bodies of syntheticTracks are
% along their true cameras' viewing directions against their spread in the
% images, the measure behind reconstructShape's implausibleDepth flag
% (info.depthExcess: the RMS of the centred shapes' third camera
% coordinate over the RMS of one image coordinate), computed from the true
% shapes and cameras of many seeds. It prints, for each camera turn, the
% median and the largest value and the share of seeds above 1.5.
%
% Set before running (defaults):
%   seeds             1:100
%   turns             [pi, pi / 2, pi / 8, pi / 32, 0]
%   generatorOptions  {} (more syntheticTracks name-value pairs, e.g.
%                     {'Points', 100, 'Frames', 150, 'Fields', 'cubic'})
%
% Run from the project's root:
%   octave-cli --eval "cd bench; trueDepthExcess"

if ~exist('seeds', 'var'), seeds = 1:100; end
if ~exist('turns', 'var'), turns = [pi, pi / 2, pi / 8, pi / 32, 0]; end
if ~exist('generatorOptions', 'var'), generatorOptions = {}; end

fprintf('%6s %7s %7s %9s\n', 'turn', 'median', 'largest', 'above 1.5');
for turn = turns
  excess = zeros(size(seeds));
  for i = 1:numel(seeds)
    [~, S, R] = syntheticTracks('Turn', turn, 'Seed', seeds(i), 'Noise', 0, generatorOptions{:});
    F = size(R, 3);
    P = size(S, 2);
    depth = 0;
    image = 0;
    for f = 1:F
      shape = S(3 * f - 2:3 * f, :);
      seen = R(:, :, f) * (shape - repmat(mean(shape, 2), 1, P));
      depth = depth + sum(seen(3, :) .^ 2);
      image = image + sum(sum(seen(1:2, :) .^ 2));
    end
    excess(i) = sqrt(2 * depth / image);
  end
  fprintf('%6.3f %7.3f %7.3f %9.3f\n', turn, median(excess), max(excess), mean(excess > 1.5));
end
