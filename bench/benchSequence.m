function [W, S] = benchSequence(name, dataFolder)
% [W, S] = benchSequence(name, dataFolder): tracks W (2F x P) and true shapes
% S (3F x P) of one of the reconstruction benchmark's sequences.
%
% 'drink' and 'pickup' are the motion-capture files in dataFolder as they
% are (a camera that turns around the subject). 'drinkStatic' and
% 'pickupStatic' are the same true shapes seen by one fixed camera: W is
% rows x and y of every frame of S (the identity camera), so only the
% deformation and the subject's own turning show the depth.

  static = numel(name) > 6 && strcmp(name(end - 5:end), 'Static');
  if static
    file = name(1:end - 6);
  else
    file = name;
  end
  loaded = load(fullfile(dataFolder, [file, '.mat']));
  S = loaded.S;
  if static
    F = size(S, 1) / 3;
    W = S(sort([3 * (1:F) - 2, 3 * (1:F) - 1]), :);
  else
    W = loaded.W;
  end
end
