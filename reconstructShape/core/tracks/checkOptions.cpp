/*
 * Tests the option values one after another and stops at the first bad one, so the error describes
 * a single option even when several are wrong. Each test hands its message to refuse, whose
 * constant false becomes the result.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cmath>

namespace {

bool refuse(const char* message, ReconstructionError* error)
{
    error->identifier = "reconstructShape:invalidInput";
    error->message = message;
    return false;
}

}  // namespace

bool checkOptions(const ReconstructionOptions& options, ReconstructionError* error)
{
    if (options.maxIterations < 0) return refuse("MaxIterations must be a whole number of at least 0.", error);
    // The negated comparison is true for NaN as well as for negative values, since NaN fails every
    // comparison; isfinite adds infinity.
    if (!(options.tolerance >= 0) || !std::isfinite(options.tolerance))
        return refuse("Tolerance must be a non-negative finite number.", error);
    // An enum can hold a value outside its enumerators, for instance after a cast from an integer.
    // A newly added enumerator is refused until it is listed here.
    if (options.display != DisplayLevel::off && options.display != DisplayLevel::final &&
        options.display != DisplayLevel::iter)
        return refuse("Display must be one of: off, final, iter.", error);
    if (options.start != StartMode::automatic && options.start != StartMode::nonrigid &&
        options.start != StartMode::rigid && options.start != StartMode::leading)
        return refuse("Start must be one of: auto, nonrigid, rigid, leading.", error);
    if (options.objectFrame != ObjectFrame::steadyCamera && options.objectFrame != ObjectFrame::leastDeformation &&
        options.objectFrame != ObjectFrame::model)
        return refuse("ObjectFrame must be one of: steadyCamera, leastDeformation, model.", error);
    if (options.starts < 1) return refuse("Starts must be a whole number of at least 1.", error);
    // isfinite is needed because positive infinity equals its own rounding and is not below 0, so
    // the other two tests would let it through.
    if (!std::isfinite(options.seed) || options.seed != std::round(options.seed) || options.seed < 0)
        return refuse("Seed must be a whole number of at least 0.", error);
    if (!(options.depthPrior >= 0) || !std::isfinite(options.depthPrior))
        return refuse("DepthPrior must be a non-negative finite number.", error);
    // A prior of 0 goes with either solver; only a positive one conflicts with the alternating
    // solver. The value is already known to be finite and non-negative here.
    if (options.solver == Solver::alternating && options.depthPrior > 0)
        return refuse("DepthPrior needs the quasiNewton solver; the alternating one fits the likelihood alone.", error);
    if (!(options.cameraPrior >= 0) || !std::isfinite(options.cameraPrior))
        return refuse("CameraPrior must be a non-negative finite number.", error);
    if (options.solver == Solver::alternating && options.cameraPrior > 0)
        return refuse("CameraPrior needs the quasiNewton solver; the alternating one fits the likelihood alone.", error);
    return true;
}
