// Missing entries of the tracks filled by a low-rank completion.
#pragma once
#include <cstdint>
// W is 2 x P x F with NaN where a point is missing, observed its P x F mask
// (1 = seen). The tracks, stacked 2F x P and centred per frame, are modelled
// as a matrix of the given rank plus one translation per frame: missing
// entries start at their frame's observed mean and are replaced, in turn, by
// the rank-r approximation of the completed tracks plus the translation, for
// at most `iterations` rounds or until the fill no longer moves.
// filled (2 x P x F) <- the completed, uncentred tracks; translations
// (2 x F) <- the per-frame means of the completed tracks. False when the
// working memory cannot be had.
bool completeTracks(const double* W, const uint8_t* observed, int32_t P, int32_t F, int32_t rank,
                    int32_t iterations, double* filled, double* translations);
