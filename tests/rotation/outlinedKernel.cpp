// The cost kernel's two evaluations as functions of their own, for the
// tests that route a descent's evaluations through recorders.
#define ROTATION_KERNEL_BODIES
#include "rotation/frameCostKernel.h"
