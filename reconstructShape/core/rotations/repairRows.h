// Camera rows for the frames whose own are not finite.
#pragma once
#include <cstdint>

// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major). A frame
// whose points all coincide, or lie on one line through their mean, gives
// the factorization no camera of its own: its rows are replaced by those of
// the nearest frame (in frame order, the earlier of two equally near) whose
// rows are finite; the iterations refine them. Nothing changes when no
// frame's rows are finite. Returns the number of frames repaired.
int32_t repairRows(double* rows, int32_t F);
