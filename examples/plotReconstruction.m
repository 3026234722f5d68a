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
% Works without a display: in Octave through the gnuplot toolkit (Debian's
% gnuplot-nox) and cairo's PNG device, in MATLAB through an invisible figure.
% When no back end is available or printing fails, nothing is written,
% written is false and why says what was missing; the caller goes on.

  written = false;
  why = '';
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isOctave
    if ~any(strcmp(available_graphics_toolkits(), 'gnuplot'))
      why = 'Octave has no gnuplot graphics toolkit (install gnuplot-nox to get the figure)';
      return;
    end
    device = '-dpngcairo';
  else
    device = '-dpng';
  end

  saved = warning();
  warning('off', 'all');   % the gnuplot toolkit warns that it is not Octave's default
  figureHandle = [];
  try
    if isOctave
      % gnuplot for this figure only; the session's default toolkit stays.
      figureHandle = figure('visible', 'off', '__graphics_toolkit__', 'gnuplot');
    else
      figureHandle = figure('visible', 'off');
    end
    set(figureHandle, 'PaperUnits', 'inches', 'PaperPosition', [0, 0, 13, 7.5]);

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

    print(figureHandle, pngFile, device, '-r80');
    written = exist(pngFile, 'file') == 2;
    if ~written
      why = sprintf('printing to %s produced no file', pngFile);
    end
  catch err
    why = sprintf('plotting failed: %s', err.message);
  end
  if ~isempty(figureHandle) && ishandle(figureHandle)
    close(figureHandle);
  end
  warning(saved);
end
