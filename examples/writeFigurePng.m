function [written, why] = writeFigurePng(pngFile, paperSize, draw)
% [written, why] = writeFigurePng(pngFile, paperSize, draw): a figure drawn
% by draw() into an invisible figure of paperSize ([width, height] inches),
% printed to the PNG file pngFile at 80 dots per inch.
%
% Works without a display: in Octave through the gnuplot toolkit (Debian's
% gnuplot-nox), for this figure only so that the session's default toolkit
% stays, and cairo's PNG device; in MATLAB through an invisible figure.
% When no back end is available, or drawing or printing fails, nothing is
% written, written is false and why says what went wrong; the caller goes on.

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
      figureHandle = figure('visible', 'off', '__graphics_toolkit__', 'gnuplot');
    else
      figureHandle = figure('visible', 'off');
    end
    set(figureHandle, 'PaperUnits', 'inches', 'PaperPosition', [0, 0, paperSize]);
    draw();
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
