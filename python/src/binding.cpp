// The Python binding of the reconstruction core: shapebasis._core.reconstruct.
// It stays thin: the package's Python layer checks the options and builds
// the result's dict and exceptions; here the arrays are handed to
// reconstruct() as they are (a C-ordered F x P x 2 array is the core's
// 2 x P x F column-major layout) and the core's arrays come back as numpy
// arrays of the same memory order.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "reconstructShape/core/reconstruction.h"

namespace py = pybind11;

namespace {

using CArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// What the observer's callbacks share: the host's callables and the first
// Python exception raised in one of them, re-raised after the core returns.
struct BindingContext {
    py::object write;      // text -> None, or None
    py::object outputFcn;  // (shapes, state) -> anything, or None
    // P and F give observeIteration the shapes of the arrays it copies out of the core's bare
    // pointers.
    int32_t P = 0;
    int32_t F = 0;
    // While this is set, printText writes nothing and observeIteration returns false, so the first
    // exception stays and a later one cannot replace it.
    std::optional<py::error_already_set> pending;
};

// Copies the values into a new numpy array, so the result stays valid after the core's buffer is
// gone. The caller guarantees as many doubles as the product of shape. The last axis varies
// fastest, so a 3 x P x F column-major block comes out as F x P x 3 with no reordering.
py::array_t<double> arrayOf(const double* values, std::vector<py::ssize_t> shape) {
    py::array_t<double> out(shape);
    size_t count = 1;
    for (py::ssize_t n : shape) count *= static_cast<size_t>(n);
    // With a zero in shape nothing is copied, so values may be null then.
    if (count > 0) std::memcpy(out.mutable_data(), values, count * sizeof(double));
    return out;
}

// Checks the length before the copy, which could otherwise read past the vector's end or drop
// values. With F = 10 and P = 4, shape {F, P, 3} asks for 120 values; another size throws, which
// reaches Python as RuntimeError.
py::array_t<double> arrayOf(const std::vector<double>& values, std::vector<py::ssize_t> shape) {
    size_t count = 1;
    for (py::ssize_t n : shape) count *= static_cast<size_t>(n);
    if (values.size() != count) throw std::runtime_error("shapebasis: the core returned an array of an unexpected size");
    return arrayOf(values.data(), std::move(shape));
}

// A Python exception is stored rather than thrown through the core's own code. This function
// returns nothing, so a failed write is first signalled to the core by the next observeIteration,
// which then returns false.
void printText(void* context, const char* text) {
    auto* binding = static_cast<BindingContext*>(context);
    if (binding->pending || binding->write.is_none()) return;
    try {
        binding->write(py::str(text));
    } catch (py::error_already_set& e) {
        binding->pending = std::move(e);
    }
}

// Returns true to go on, and false once an exception is pending, whether from an earlier printText
// or from this call.
bool observeIteration(void* context, const IterationState& state) {
    auto* binding = static_cast<BindingContext*>(context);
    if (binding->pending) return false;
    try {
        // Ctrl-C stops the call between two iterations.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        // Tested after the signal check, so Ctrl-C works without an output function too.
        if (binding->outputFcn.is_none()) return true;
        const py::ssize_t P = binding->P, F = binding->F;
        py::dict fields;
        fields["iteration"] = state.iteration;
        fields["modes"] = state.modes;
        fields["rms"] = state.rms;
        fields["quaternions"] = arrayOf(state.quaternions, {F, 4});
        // Both arrays are copies, so the callable may keep or change them without touching the
        // core's state. Its return value is ignored.
        binding->outputFcn(arrayOf(state.shapes, {F, P, 3}), fields);
        return true;
    } catch (py::error_already_set& e) {
        binding->pending = std::move(e);
        return false;
    }
}

// The match is exact and case-sensitive. Other text raises ValueError while the options are being
// filled, before the core runs.
DisplayLevel displayLevel(const std::string& text) {
    if (text == "off") return DisplayLevel::off;
    if (text == "iter") return DisplayLevel::iter;
    if (text == "final") return DisplayLevel::final;
    throw py::value_error("display must be one of: off, final, iter.");
}

// An unknown name throws here and in objectFrame as it does in displayLevel, instead of falling
// back to a default.
StartMode startMode(const std::string& text) {
    if (text == "auto") return StartMode::automatic;
    if (text == "nonrigid") return StartMode::nonrigid;
    if (text == "rigid") return StartMode::rigid;
    if (text == "leading") return StartMode::leading;
    throw py::value_error("start must be one of: auto, nonrigid, rigid, leading.");
}

ObjectFrame objectFrame(const std::string& text) {
    if (text == "steady_camera") return ObjectFrame::steadyCamera;
    if (text == "least_deformation") return ObjectFrame::leastDeformation;
    if (text == "model") return ObjectFrame::model;
    throw py::value_error("object_frame must be one of: steady_camera, least_deformation, model.");
}

// The mode count is worked out from the length of the basis, which holds K + 1 shapes of 3P
// values. With P = 20, 180 values are 180 / 60 = 3 shapes, hence K = 2 and coefficients of F x 2.
// A length that does not divide evenly fails arrayOf's size check.
py::dict resultDict(const ReconstructionResult& result, py::ssize_t P, py::ssize_t F) {
    // P = 0 would divide by zero; the shape count and K are 0 then.
    const py::ssize_t basisShapes = P > 0 ? static_cast<py::ssize_t>(result.basis.size() / (3 * static_cast<size_t>(P))) : 0;
    const py::ssize_t K = basisShapes > 0 ? basisShapes - 1 : 0;
    py::dict info;
    info["shapes"] = arrayOf(result.shapes, {F, P, 3});
    info["quaternions"] = arrayOf(result.quaternions, {F, 4});
    info["translations"] = arrayOf(result.translations, {F, 2});
    info["basis"] = arrayOf(result.basis, {basisShapes, P, 3});
    info["coefficients"] = arrayOf(result.coefficients, {F, K});
    info["frame_rotations"] = arrayOf(result.frameRotations, {F, 3, 3});
    info["camera_turn"] = arrayOf(result.cameraTurn, {3});
    // Rows of six values: 18 values become a 3 x 6 array, and an empty history a 0 x 6 one.
    info["history"] = arrayOf(result.history, {static_cast<py::ssize_t>(result.history.size() / 6), 6});
    info["stages"] = arrayOf(result.stages, {static_cast<py::ssize_t>(result.stages.size() / 6), 6});
    info["noise_variance"] = result.noiseVariance;
    info["white_noise_std"] = result.whiteNoiseStd;
    info["temporal_coefficient"] = result.temporalCoefficient;
    info["iterations"] = result.iterations;
    info["converged"] = result.converged;
    info["start"] = result.start;
    info["path"] = result.path;
    info["start_cost"] = result.startCost;
    info["depth_determination"] = result.depthDetermination;
    info["depth_excess"] = result.depthExcess;
    info["depth_std"] = result.depthStd;
    info["shape_std"] = arrayOf(result.shapeStd, {F, P, 3});
    info["relative_shape_std"] = result.relativeShapeStd;
    info["frame_depth_std"] = arrayOf(result.frameDepthStd, {F});
    info["log_likelihood"] = result.logLikelihood;
    info["evaluations"] = result.evaluations;
    info["gradient_size"] = result.gradientSize;
    info["missing"] = result.missing;
    py::dict timing;
    timing["start"] = result.timing.start;
    timing["posterior"] = result.timing.posterior;
    timing["basis"] = result.timing.basis;
    timing["rotations"] = result.timing.rotations;
    timing["total"] = result.timing.total;
    info["timing"] = timing;
    py::list warnings;
    for (const ReconstructionWarning& w : result.warnings) warnings.append(py::make_tuple(w.identifier, w.message));
    info["warnings"] = warnings;
    return info;
}

// Runs the core. Returns a dict: on success the result's fields (shapes
// among them) and "warnings", a list of (identifier, message); on a refused
// input "error": (identifier, message). Raises MemoryError when working
// memory could not be had, and re-raises an exception of write or
// output_fcn.
py::dict reconstructBinding(CArray W, double K, int32_t maxIterations, double tolerance, const std::string& display,
                            const std::string& start, int32_t starts, double seed, bool coarseToFine,
                            bool temporalPrior, bool acceleration, const std::string& solver, const std::string& frame,
                            bool zeroUndeterminedDepth, double depthPrior, py::object cameraPrior, bool search, py::object quaternions, py::object outputFcn,
                            py::object write) {
    // ndim is tested first because shape(2) exists only on an array with at least three axes.
    if (W.ndim() != 3 || W.shape(2) != 2) throw py::value_error("W must be an F x P x 2 array.");
    const py::ssize_t F = W.shape(0), P = W.shape(1);
    constexpr py::ssize_t largest = std::numeric_limits<int32_t>::max();
    // The core takes int32_t sizes; without this test the casts below could turn a large F or P
    // into a wrong, even negative, count.
    if (F > largest || P > largest) throw py::value_error("W is too large: F and P may be at most 2147483647.");

    // Declared outside the block that fills it because input.quaternions points into its buffer,
    // which may be a converted copy made by the cast; it must live until reconstruct() returns.
    CArray Q;
    ReconstructionInput input;
    // Borrowed, not copied: the by-value parameter W keeps the buffer alive through the call.
    input.W = W.data();
    input.P = static_cast<int32_t>(P);
    input.F = static_cast<int32_t>(F);
    input.K = K;
    if (!quaternions.is_none()) {
        Q = quaternions.cast<CArray>();
        if (Q.ndim() != 2 || Q.shape(0) != F || Q.shape(1) != 4)
            throw py::value_error("quaternions must be an F x 4 array.");
        input.quaternions = Q.data();
    }

    ReconstructionOptions options;
    options.maxIterations = maxIterations;
    options.tolerance = tolerance;
    options.display = displayLevel(display);
    options.start = startMode(start);
    options.starts = starts;
    options.seed = seed;
    options.coarseToFine = coarseToFine;
    options.temporalPrior = temporalPrior;
    options.acceleration = acceleration;
    // The text is not checked here as display, start and frame are: any value but "alternating"
    // selects quasiNewton.
    options.solver = solver == "alternating" ? Solver::alternating : Solver::quasiNewton;
    options.objectFrame = objectFrame(frame);
    options.zeroUndeterminedDepth = zeroUndeterminedDepth;
    options.depthPrior = depthPrior;
    // None: the steady-camera path where it applies; a number (0 included):
    // that prior throughout, and no such path.
    if (!cameraPrior.is_none()) {
        options.cameraPrior = cameraPrior.cast<double>();
        options.steadyCameraPath = false;
    }
    options.search = search;

    BindingContext context;
    // The callables are moved out of the parameters here, so the test for an output function below
    // has to read context.outputFcn.
    context.write = std::move(write);
    context.outputFcn = std::move(outputFcn);
    context.P = input.P;
    context.F = input.F;
    ReconstructionObserver observer;
    observer.context = &context;
    observer.print = printText;
    observer.iteration = observeIteration;
    // observeIteration reads state.shapes only when there is a callable to receive them.
    observer.shapes = !context.outputFcn.is_none();

    ReconstructionResult result;
    ReconstructionError error;
    ReconstructionStatus status;
    // A bad_alloc that escapes the core becomes a status instead of leaving this function at once,
    // so a pending Python exception is still raised first.
    try {
        status = reconstruct(input, options, observer, &result, &error);
    } catch (const std::bad_alloc&) {
        status = ReconstructionStatus::outOfMemory;
    }
    // Comes before the status so that the callback's own exception wins over whatever the core
    // returned, even ok, as when a write fails after the last iteration.
    if (context.pending) throw *context.pending;
    switch (status) {
        case ReconstructionStatus::ok:
            return resultDict(result, P, F);
        case ReconstructionStatus::failed: {
            // On refusal the dict holds nothing but "error", so the caller must look for that key
            // before reading result fields.
            py::dict refused;
            refused["error"] = py::make_tuple(error.identifier, error.message);
            return refused;
        }
        case ReconstructionStatus::outOfMemory:
            throw std::bad_alloc();  // pybind11 raises MemoryError
        case ReconstructionStatus::interrupted:
            break;
    }
    // Reached by interrupted with nothing pending. observeIteration has stored an exception
    // whenever it returns false, so its own stop request cannot lead here.
    throw std::runtime_error("shapebasis: the reconstruction was interrupted with no exception pending");
}

}  // namespace

// The names are bound to reconstructBinding's parameters by position, so the two lists must change
// together. No argument has a default: a call must give all twenty. The GIL is not released, which
// lets the callbacks run Python code directly.
PYBIND11_MODULE(_core, module) {
    module.doc() = "The compiled reconstruction core of shapebasis; use shapebasis.reconstruct_shape.";
    module.def("reconstruct", &reconstructBinding, py::arg("W"), py::arg("K"), py::arg("max_iterations"),
               py::arg("tolerance"), py::arg("display"), py::arg("start"), py::arg("starts"), py::arg("seed"),
               py::arg("coarse_to_fine"), py::arg("temporal_prior"), py::arg("acceleration"), py::arg("solver"),
               py::arg("object_frame"), py::arg("zero_undetermined_depth"), py::arg("depth_prior"), py::arg("camera_prior"),
               py::arg("search"),
               py::arg("quaternions"),
               py::arg("output_fcn"), py::arg("write"));
}
