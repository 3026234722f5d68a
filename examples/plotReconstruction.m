function [written, why] = plotReconstruction(pngFile, history, noisePixels, truthShapes, shapes)
% [written, why] = plotReconstruction(pngFile, history, noisePixels,
% truthShapes, shapes): the figure of reconstructSheet, as a PNG.
%
% Panels: the reprojection RMS against the iteration (with the noise level),
% the 3-D error against the iteration, and the true (circles) and
% reconstructed (crosses) points of four frames.  history is an
% iterations x 2 array, row i [RMS in pixels, relative 3-D error] after
% iteration i; truthShapes and shapes are 3 x P x F, the reconstruction
% aligned to the truth.
%
% writeFigurePng writes it, with or without a display; written and why say
% whether it did.

  [written, why] = writeFigurePng(pngFile, [13, 7.5], @() drawPanels(history, noisePixels, truthShapes, shapes));
end

function drawPanels(history, noisePixels, truthShapes, shapes)
  iterations = 1:size(history, 1);
  subplot(2, 3, 1);
  semilogy(iterations, history(:, 1), 'b.-', iterations, noisePixels + 0 * iterations, 'k--');
  % The two curves share their iteration axis; its label goes below the lower one only.
  ylabel('pixels');
  title('reprojection RMS, noise dashed');
  subplot(2, 3, 4);
  semilogy(iterations, 100 * history(:, 2), 'r.-');
  xlabel('iteration');
  ylabel('% of the shape''s size');
  title('3-D error after alignment');

  [~, P, F] = size(shapes);
  shown = unique(round(linspace(1, F, 4)));
  panels = [2, 3, 5, 6];
  for i = 1:numel(shown)
    f = shown(i);
    subplot(2, 3, panels(i));
    T = truthShapes(:, :, f) - repmat(mean(truthShapes(:, :, f), 2), 1, P);
    X = shapes(:, :, f);
    plot3(T(1, :), T(2, :), T(3, :), 'bo', X(1, :), X(2, :), X(3, :), 'r+');
    view(-15, 8);                   % nearly side-on: the bending shows
    axis equal;
    set(gca, 'XTickLabel', {}, 'YTickLabel', {}, 'ZTickLabel', {});
    title(sprintf('frame %d (o true, + found)', f));
  end
end
