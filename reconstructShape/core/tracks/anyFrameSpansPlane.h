// Whether any frame's points determine a camera rotation.
#pragma once
#include <cstdint>

// tracks is 2F x P (frame f in rows 2f and 2f + 1), centred per frame.
// *spans <- true when the points of at least one frame span a plane in the
// image beyond rounding: its second singular value above 1e-10 times the
// largest first singular value of all frames. Rounding is the tracks' own,
// not the frame's: a frame whose spread is far below the others' is a point
// to the factorization, which works on all frames at once. False when the
// working memory cannot be had.
bool anyFrameSpansPlane(const double* tracks, int32_t P, int32_t F, bool* spans);
