// reconstruct(): the checks, the working units, the completed and centred
// tracks, the two ways to K modes and the choice between them, the result
// in W's units, its warnings and its display line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/tracks/tracks.h"
#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/report/report.h"
#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/reconstruction.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of the completion of missing entries, at most.
const int32_t completionRounds = 200;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* startName(StartKind kind)
{
    switch (kind) {
        case StartKind::nonrigid: return "nonrigid";
        case StartKind::given: return "given";
        case StartKind::leading: return "leading";
        case StartKind::rigid: break;
    }
    return "rigid";
}

// The candidate path takes the kept one's place (and name) when it fits
// better (betterFit, or the rule given).
void keepBetter(PathResult* candidate, const char* name, PathResult* kept, const char** pathName,
                bool (*better)(const PathResult&, const PathResult&) = betterFit)
{
    if (better(*candidate, *kept)) {
        *kept = std::move(*candidate);
        *pathName = name;
    }
}

ReconstructionStatus degenerate(const char* message, ReconstructionError* error)
{
    error->identifier = "reconstructShape:degenerate";
    error->message = message;
    return ReconstructionStatus::failed;
}

std::vector<double> scaled(const std::vector<double>& values, double factor)
{
    std::vector<double> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = factor * values[i];
    return out;
}

ReconstructionStatus reconstructChecked(const ReconstructionInput& input, const ReconstructionOptions& options,
                                        const ReconstructionObserver& observer, ReconstructionResult* result,
                                        ReconstructionError* error)
{
    const ReconstructionStatus failed = ReconstructionStatus::failed;
    if (!checkOptions(options, error)) return failed;
    if (!checkTracks(input.W, input.P, input.F, error)) return failed;
    const int32_t P = input.P;
    const int32_t F = input.F;
    int32_t K = 0;
    if (!checkModeCount(input.K, P, F, &K, error)) return failed;

    // Counts of the working arrays, each of which must be addressable.
    size_t entries = 0;
    size_t values = 0;
    size_t bytes = 0;
    if (!sizeProduct(static_cast<size_t>(P), static_cast<size_t>(F), &entries) ||
        !sizeProduct(entries, 2, &values) || !sizeProduct(values, sizeof(double), &bytes)) {
        return ReconstructionStatus::outOfMemory;
    }
    const size_t frames = static_cast<size_t>(F);
    const size_t points = static_cast<size_t>(P);

    // A point counts as missing in a frame when either coordinate is NaN.
    std::vector<uint8_t> observed(entries);
    size_t missing = 0;
    for (size_t e = 0; e < entries; ++e) {
        observed[e] = !std::isnan(input.W[2 * e]) && !std::isnan(input.W[2 * e + 1]);
        missing += !observed[e];
    }
    if (!checkObservations(observed.data(), P, F, error)) return failed;
    const int32_t missingCount = static_cast<int32_t>(std::min<size_t>(missing, INT32_MAX));
    const Clock::time_point started = Clock::now();

    // W in a power-of-two unit near its largest coordinate: exact, and no
    // square below over- or underflows whatever W's units.
    const double unit = workingUnit(input.W, values);
    std::vector<double> W(values);
    for (size_t i = 0; i < values; ++i) W[i] = input.W[i] / unit;

    // The tracks of K + 1 basis shapes (the mean and the modes) have rank
    // 3(K + 1), capped by the rank the centred tracks can have.
    const int32_t shapeLimit =
        static_cast<int32_t>(std::min(2 * static_cast<int64_t>(F), static_cast<int64_t>(P) - 1) / 3);
    std::vector<double> centred(values);
    std::vector<double> translations(2 * frames);
    if (!completeTracks(W.data(), observed.data(), P, F, 3 * std::min(K + 1, shapeLimit), completionRounds,
                        centred.data(), translations.data())) {
        return ReconstructionStatus::outOfMemory;
    }
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            centred[2 * (p + points * f)] -= translations[2 * f];
            centred[2 * (p + points * f) + 1] -= translations[2 * f + 1];
        }
    }
    const double scale = trackSpread(centred.data(), observed.data(), P, F);
    if (!(scale > 0) || !std::isfinite(scale)) {
        return degenerate("W shows no spread: in every frame all points coincide, so no shape can be reconstructed.",
                          error);
    }
    for (double& value : centred) value /= scale;
    for (double& value : translations) value /= scale;
    const double outScale = scale * unit;

    // The same values stacked 2F x P, frame f in rows 2f and 2f + 1.
    std::vector<double> tracks(values);
    for (size_t p = 0; p < points; ++p) {
        for (size_t f = 0; f < frames; ++f) {
            tracks[2 * f + 2 * frames * p] = centred[2 * (p + points * f)];
            tracks[2 * f + 1 + 2 * frames * p] = centred[2 * (p + points * f) + 1];
        }
    }
    bool spans = false;
    if (!anyFrameSpansPlane(tracks.data(), P, F, &spans)) return ReconstructionStatus::outOfMemory;
    if (!spans) {
        return degenerate("The tracks determine no camera rotation: every frame's points lie on one line.", error);
    }
    // An empty array of quaternions is none given.
    const double* givenQ =
        input.quaternionRows != 0 && input.quaternionColumns != 0 ? input.quaternions : nullptr;
    if (givenQ != nullptr && !checkQuaternions(givenQ, input.quaternionRows, input.quaternionColumns, F, error)) {
        return failed;
    }
    for (double& value : W) value /= scale;

    PreparedTracks prepared;
    prepared.tracks = tracks.data();
    prepared.centred = centred.data();
    prepared.translations = translations.data();
    prepared.W = W.data();
    prepared.observed = observed.data();
    prepared.givenQ = givenQ;
    prepared.P = P;
    prepared.F = F;
    prepared.shapeLimit = shapeLimit;
    prepared.outScale = outScale;
    prepared.missingCount = missingCount;
    // The depth prior's scale from the tracks' in-image variance per
    // coordinate (about 1 / 2P in working units).
    const double variance = inImageVariance(W.data(), observed.data(), P, F);
    if (options.depthPrior > 0 && variance > 0) prepared.depthPrecision = 1 / (options.depthPrior * variance);
    if (options.cameraPrior > 0) prepared.cameraPrecision = 1 / (options.cameraPrior * options.cameraPrior);
    // With the search, where neither way to K reaches a maximum, both again
    // from their starts under the depth prior, whose depth cannot run off,
    // each released to the tracks' own maximum.
    const bool searchable =
        options.search && options.solver == Solver::quasiNewton && !(options.depthPrior > 0) && variance > 0;

    // All K modes at once; and, when the modes are added one at a time, that
    // path too. The two can reach different fixed points of the same model
    // (either can be the better one), so the one that explains the tracks
    // better is kept. Both starts are made first: the centred tracks (both
    // layouts) are needed by the starts alone and are freed before the
    // paths' own memory is had.
    const bool stepwisePath = options.coarseToFine && K > 1;
    ReconstructionTiming timing;
    PathStart directStart, stepwiseStart;
    const PathTask directTask{&prepared, &options, observer, K, K, 0};
    const PathTask stepwiseTask{&prepared, &options, observer, K, 1, 0};
    ReconstructionStatus status = startPath(directTask, &timing, &directStart);
    if (status != ReconstructionStatus::ok) return status;
    if (stepwisePath) {
        status = startPath(stepwiseTask, &timing, &stepwiseStart);
        if (status != ReconstructionStatus::ok) return status;
    }
    PathStart searchStarts[2];
    // All K modes at once from the factorization whose triple has rows of
    // unit length (the leading start), where the call's own start is
    // another: with the automatic start wherever the two starts' cameras
    // differ, with an explicit one as part of the search. Under strong
    // deformation the non-rigid start's frame scales can cross zero, and
    // its paths settle in, or crawl through, a basin of the wrong cameras;
    // the leading start's cameras come from the mean shape's triple alone.
    ReconstructionOptions leadingOptions = options;
    leadingOptions.start = StartMode::leading;
    const PathTask leadingTask{&prepared, &leadingOptions, observer, K, K, 0};
    const bool leadingEligible =
        options.solver == Solver::quasiNewton && K > 0 && !givenQ && options.start != StartMode::leading;
    bool leadingByDefault = leadingEligible && options.start == StartMode::automatic;
    PathStart leadingStart;
    if (leadingByDefault || (searchable && leadingEligible)) {
        status = startPath(leadingTask, &timing, &leadingStart);
        if (status != ReconstructionStatus::ok) return status;
    }
    if (leadingByDefault) {
        // A start whose cameras lie close to the call's own mostly ends in
        // the same basin, and the path costs a whole fit.
        double separation = 0;
        if (!cameraRowDistance(leadingStart.state.cameraRows.data(), directStart.state.cameraRows.data(), F,
                               &separation)) {
            return ReconstructionStatus::outOfMemory;
        }
        if (!(separation > leadingStartSeparation)) {
            leadingByDefault = false;
            if (!(searchable && leadingEligible)) leadingStart = PathStart();
        }
    }
    if (searchable) {
        searchStarts[0] = directStart;
        if (stepwisePath) searchStarts[1] = stepwiseStart;
    }
    // Where the kept fit's cameras turn to and fro (see steadyCameraLevel),
    // both ways to K again from their starts under the camera-motion prior,
    // each released to the tracks alone. Not for a rigid fit: a rigid shape
    // follows a deforming body only through its cameras' turns, so no
    // steady camera explains such tracks better.
    const bool steadyEligible =
        options.solver == Solver::quasiNewton && options.steadyCameraPath && !(options.cameraPrior > 0) && K > 0 &&
        !givenQ && F >= 3;
    PathStart steadyStarts[2];
    if (steadyEligible) {
        steadyStarts[0] = directStart;
        if (stepwisePath) steadyStarts[1] = stepwiseStart;
    }
    std::vector<double>().swap(tracks);
    std::vector<double>().swap(centred);
    prepared.tracks = nullptr;
    prepared.centred = nullptr;

    PathResult kept;
    status = reconstructPath(directTask, &directStart, &timing, &kept);
    if (status != ReconstructionStatus::ok) return status;
    const char* pathName = "direct";
    if (stepwisePath) {
        // The first path's shapes follow from its basis and coefficients:
        // they are formed again below if it is kept, not held through the
        // second path.
        std::vector<double>().swap(kept.frameShapes);
        PathResult stepwise;
        // Each path counts its iterations from 1, as its history and its
        // display lines do.
        status = reconstructPath(stepwiseTask, &stepwiseStart, &timing, &stepwise);
        if (status != ReconstructionStatus::ok) return status;
        keepBetter(&stepwise, "coarseToFine", &kept, &pathName);
    } else if (options.coarseToFine) {
        pathName = "coarseToFine";
    }
    // The leading path, kept only where it fits better outright; its start
    // is freed once it has run.
    auto leadingPath = [&]() {
        std::vector<double>().swap(kept.frameShapes);
        PathResult leading;
        const ReconstructionStatus ran = reconstructPath(leadingTask, &leadingStart, &timing, &leading);
        if (ran == ReconstructionStatus::ok) keepBetter(&leading, "leading", &kept, &pathName, likelierFit);
        leadingStart = PathStart();
        return ran;
    };
    if (leadingByDefault) {
        status = leadingPath();
        if (status != ReconstructionStatus::ok) return status;
    }
    // Both ways to K again from their starts under a prior of priorTracks',
    // each released to the tracks alone (the camera prior's or the depth
    // prior's), kept by the rule given.
    auto releasedWays = [&](const PreparedTracks& priorTracks, bool releaseCamera, PathStart* starts, const char* name,
                            bool (*better)(const PathResult&, const PathResult&)) {
        for (int way = 0; way < (stepwisePath ? 2 : 1); ++way) {
            PathTask priorTask{&priorTracks, &options, observer, K, way == 0 ? K : 1, 0};
            priorTask.releasePrior = !releaseCamera;
            priorTask.releaseCameraPrior = releaseCamera;
            PathResult released;
            const ReconstructionStatus ran = reconstructPath(priorTask, &starts[way], &timing, &released);
            if (ran != ReconstructionStatus::ok) return ran;
            keepBetter(&released, name, &kept, &pathName, better);
            std::vector<double>().swap(kept.frameShapes);
        }
        return ReconstructionStatus::ok;
    };
    // Only from a fit at its maximum: cameras stopped on the way (the
    // iteration limit, a depth that runs off) say nothing of the body.
    const double turnChange = steadyEligible && kept.converged ? cameraTurnChange(kept.cameraRows.data(), F) : 0;
    if (turnChange > steadyCameraLevel && turnChange <= steadyCameraJump) {
        std::vector<double>().swap(kept.frameShapes);
        PreparedTracks steadyTracks = prepared;
        steadyTracks.cameraPrecision = 1 / (steadyCameraLevel * steadyCameraLevel);
        status = releasedWays(steadyTracks, true, steadyStarts, "cameraPrior", likelierFit);
        if (status != ReconstructionStatus::ok) return status;
    }
    for (PathStart& start : steadyStarts) start = PathStart();
    if (searchable && !kept.converged) {
        // Both ways to K again, each under the prior and then released.
        std::vector<double>().swap(kept.frameShapes);
        PreparedTracks priorTracks = prepared;
        priorTracks.depthPrecision = 1 / (searchDepthPrior * variance);
        status = releasedWays(priorTracks, false, searchStarts, "depthPrior", betterFit);
        if (status != ReconstructionStatus::ok) return status;
        if (leadingEligible && !leadingByDefault) {
            // And once from the leading start, on the tracks alone.
            status = leadingPath();
            if (status != ReconstructionStatus::ok) return status;
            std::vector<double>().swap(kept.frameShapes);
        }
    }
    for (PathStart& start : searchStarts) start = PathStart();
    leadingStart = PathStart();
    // How sure the kept fit is of its shapes (the other path's is never
    // read); both tasks name the same tracks, options and K.
    ShapeUncertainty uncertainty;
    status = pathUncertainty(directTask, &kept, &uncertainty);
    if (status != ReconstructionStatus::ok) return status;
    std::vector<double>().swap(W);
    prepared.W = nullptr;

    // The result in W's units, the shapes scaled where they are, turned
    // into the object frame first (in working units, where no square of
    // theirs over- or underflows).
    ReconstructionResult out;
    if (kept.frameShapes.empty()) {
        kept.frameShapes.assign(3 * points * frames, 0.0);
        expectedShapes(kept.basis.data(), kept.coeffMeans.data(), P, F, K, kept.frameShapes.data());
    }
    // The fit's residual, read twice: for an entry far off the rest, and
    // for the share of it that is noise (the noise variance the fit found
    // holds, besides the tracks' noise, the deformation its modes leave
    // unexplained, smooth in time where the noise is not; the shapes'
    // deviations are the noise's alone).
    std::vector<double> residual(2 * points * frames);
    fitResidual(input.W, 1 / outScale, observed.data(), kept.cameraRows.data(), kept.frameShapes.data(),
                kept.translations.data(), P, F, residual.data());
    const OutlierScore outlier = outlierScore(residual.data(), observed.data(), P, F);
    const double noiseShare = whiteResidualShare(residual.data(), observed.data(), P, F);
    std::vector<double>().swap(residual);
    // Depth that the tracks leave free, or that ran off far beyond
    // anything the images show, is not kept unless asked for.
    const bool depthUndetermined = kept.depthStd > depthStdLevel || kept.depthExcess > implausibleDepthLevel;
    if (depthUndetermined && options.zeroUndeterminedDepth) {
        flattenDepth(kept.cameraRows.data(), P, F, kept.frameShapes.data());
    }
    size_t rotationValues = 0;
    if (!sizeProduct(frames, 9, &rotationValues)) return ReconstructionStatus::outOfMemory;
    out.frameRotations.assign(rotationValues, 0.0);
    if (options.objectFrame != ObjectFrame::model) {
        if (!objectFrame(kept.frameShapes.data(), kept.Q.data(), P, F, out.frameRotations.data(), nullptr)) {
            return ReconstructionStatus::outOfMemory;
        }
        if (options.objectFrame == ObjectFrame::steadyCamera &&
            !steadyCamera(kept.frameShapes.data(), kept.Q.data(), P, F, out.frameRotations.data(), out.cameraTurn)) {
            return ReconstructionStatus::outOfMemory;
        }
    } else {
        for (size_t f = 0; f < frames; ++f)
            for (size_t i = 0; i < 3; ++i) out.frameRotations[9 * f + 4 * i] = 1;
    }
    out.shapeStd.assign(3 * points * frames, 0.0);
    out.frameDepthStd.assign(frames, 0.0);
    shapeStd(kept.basis.data(), kept.coeffMeans.data(), uncertainty, out.frameRotations.data(),
             kept.cameraRows.data(), P, F, out.shapeStd.data(), out.frameDepthStd.data());
    ShapeUncertainty().swap(uncertainty);
    // Each deviation scales with the noise's standard deviation; an
    // unbounded one (Inf) stays so.
    for (double& value : out.shapeStd) {
        if (std::isfinite(value)) value *= noiseShare;
        value = outScale * value;
    }
    for (double& value : out.frameDepthStd) {
        if (std::isfinite(value)) value *= noiseShare;
    }
    for (double& value : kept.frameShapes) value = outScale * value;
    out.shapes = std::move(kept.frameShapes);
    {
        // The summary: the deviations' RMS over the shapes' own.
        double deviations = 0, sizes = 0;
        for (size_t i = 0; i < out.shapes.size(); ++i) {
            deviations += out.shapeStd[i] * out.shapeStd[i];
            sizes += out.shapes[i] * out.shapes[i];
        }
        out.relativeShapeStd = std::sqrt(deviations / sizes);
    }
    out.quaternions = kept.Q;
    out.translations = scaled(kept.translations, outScale);
    out.basis = scaled(kept.basis, outScale);
    out.coefficients = kept.coeffMeans;
    out.history = kept.history;
    out.stages = kept.stages;
    out.noiseVariance = kept.noiseVariance * std::pow(outScale, 2.0);
    out.whiteNoiseStd = noiseShare * std::sqrt(out.noiseVariance);
    out.temporalCoefficient = kept.a;
    // The density in W's units: each observed coordinate is outScale times
    // its working value.
    out.logLikelihood = kept.logLikelihood - 2 * static_cast<double>(entries - missing) * std::log(outScale);
    out.evaluations = kept.evaluations;
    out.gradientSize = kept.gradientSize;
    out.startCost = kept.startCost;
    out.depthDetermination = kept.depthDetermination;
    out.depthExcess = kept.depthExcess;
    out.depthStd = kept.depthStd;
    out.iterations = static_cast<int32_t>(kept.history.size() / 6);
    out.missing = missingCount;
    // A depth whose change raises the likelihood is no maximum, whatever
    // the stop read from shapes without it.
    // With the depth prior the maximum is the posterior's, which the prior
    // holds whatever the tracks leave free.
    out.converged = kept.converged && (prepared.depthPrecision > 0 || !(kept.depthGain > depthGainLimit));
    out.start = startName(kept.start);
    out.path = pathName;
    out.timing = timing;
    out.timing.total = secondsSince(started);
    reconstructionWarnings(out.depthStd, out.depthExcess, out.converged, out.iterations, options,
                           &out.warnings);
    // Tracks too few or too damaged for the model: flagged, not converged.
    if (trackWarnings(P, F, K, missingCount, outlier, outScale, &out.warnings)) out.converged = false;
    if (options.display != DisplayLevel::off && observer.print != nullptr) {
        const double rms = out.history.empty() ? NAN : out.history[out.history.size() - 6] / outScale;
        const std::string line = finalDisplayLine(out.converged, out.iterations, secondsSince(started), out.start,
                                                  out.path, rms * outScale,
                                                  std::sqrt(kept.noiseVariance) * outScale);
        observer.print(observer.context, line.c_str());
    }
    *result = std::move(out);
    return ReconstructionStatus::ok;
}

}  // namespace

ReconstructionStatus reconstruct(const ReconstructionInput& input, const ReconstructionOptions& options,
                                 const ReconstructionObserver& observer, ReconstructionResult* result,
                                 ReconstructionError* error)
{
    try {
        return reconstructChecked(input, options, observer, result, error);
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    } catch (const std::length_error&) {
        return ReconstructionStatus::outOfMemory;
    }
}
