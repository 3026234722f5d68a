function [written, why] = plotMocapReconstruction(pngFile, truth, shapes, bones, frames, curves, curveNames, passMark)
% [written, why] = plotMocapReconstruction(pngFile, truth, shapes, bones,
% frames, curves, curveNames, passMark): the figure of reconstructMocap, as
% a PNG.
%
% Top two rows: the skeleton (the point pairs in bones, L x 2) of each of
% the given frames, true (blue) against reconstructed (red), from the front
% and from the side.  truth and shapes are 3 x P x F; each reconstructed
% frame is aligned to the true one as e3D aligns it (both centred, then the
% orthogonal matrix, a reflection allowed, that best maps it onto the truth).
% Bottom row: e3D against the iteration, one curve per cell of curves (each
% n x 2, rows [iteration, e3D]; named by curveNames), with passMark dashed.
%
% writeFigurePng writes it, with or without a display; written and why say
% whether it did.

  % Both skeletons of every shown frame, centred, the reconstruction aligned
  % as e3D aligns it.
  [~, P, ~] = size(truth);
  trueFrames = truth(:, :, frames) - repmat(mean(truth(:, :, frames), 2), [1, P, 1]);
  [~, ~, foundFrames] = reconstructionError(shapes(:, :, frames), truth(:, :, frames));
  % One box for every panel, so that the frames compare.
  both = [reshape(trueFrames, 3, []), reshape(foundFrames, 3, [])];
  margin = 0.05 * max(max(both, [], 2) - min(both, [], 2));
  box = reshape([min(both, [], 2) - margin, max(both, [], 2) + margin]', 1, 6);
  [written, why] = writeFigurePng(pngFile, [13, 10], ...
      @() drawPanels(trueFrames, foundFrames, bones, frames, box, curves, curveNames, passMark));
end

function drawPanels(trueFrames, foundFrames, bones, frames, box, curves, curveNames, passMark)
  shown = numel(frames);
  views = [0, 10; 90, 10];                     % azimuth, elevation: front, side
  viewNames = {'front', 'side'};
  for row = 1:2
    for i = 1:shown
      subplot(3, shown, (row - 1) * shown + i);
      [tx, ty, tz] = boneLines(trueFrames(:, :, i), bones);
      [fx, fy, fz] = boneLines(foundFrames(:, :, i), bones);
      % The truth drawn wider, so that it shows where the two agree.
      plot3(tx, ty, tz, 'b-', 'LineWidth', 3.5);
      hold on;
      plot3(fx, fy, fz, 'r-', 'LineWidth', 1.2);
      hold off;
      axis(box);
      axis equal;
      axis off;
      view(views(row, 1), views(row, 2));
      title(sprintf('frame %d, %s', frames(i), viewNames{row}));
    end
  end

  subplot(3, 1, 3);
  styles = {'r.-', 'b.-', 'g.-', 'm.-'};
  longest = 1;
  for c = 1:numel(curves)
    loglog(curves{c}(:, 1), curves{c}(:, 2), styles{1 + mod(c - 1, numel(styles))});
    hold on;
    longest = max(longest, max(curves{c}(:, 1)));
  end
  loglog([1, longest], [passMark, passMark], 'k--');
  hold off;
  legend([curveNames(:)', {sprintf('pass mark %.2f', passMark)}]);
  xlabel('iteration');
  ylabel('e3D');
  title('e3D against the true shapes (skeletons above: blue true, red reconstructed and aligned)');
end

function [x, y, z] = boneLines(shape, bones)
% Coordinates of every bone's two ends, the bones separated by NaN so that
% one line draws the whole skeleton.
  L = size(bones, 1);
  ends = [shape(:, bones(:, 1)); shape(:, bones(:, 2)); NaN(3, L)];   % 9 x L
  x = reshape(ends([1, 4, 7], :), 1, 3 * L);
  y = reshape(ends([2, 5, 8], :), 1, 3 * L);
  z = reshape(ends([3, 6, 9], :), 1, 3 * L);
end
