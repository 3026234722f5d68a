function s = shapeSize(shapes)
% s = shapeSize(shapes): the RMS over every frame and point of a 3 x P x F
% array of shapes about each frame's centroid.
  P = size(shapes, 2);
  centred = shapes - repmat(mean(shapes, 2), [1, P, 1]);
  s = sqrt(mean(centred(:) .^ 2));
end
