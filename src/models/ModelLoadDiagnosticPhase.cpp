/*
 * Maps each load phase to a raw text and to the lines shown to the user. Reading a raw text back
 * goes through the same function that writes it, so the spellings live in one switch. Nothing here
 * tracks time or changes phase; the caller picks the phase and asks for its texts.
 */
#include "models/ModelLoadDiagnosticPhase.h"

#include "core/LocalizedText.h"
#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "ModelLoadDiagnostics";

constexpr LocalizedText kOptimizingText{kContext, "model_loading_optimizing", "First Core ML model preparation",
                                        "Optimizing model for this computer\u2026"};
constexpr LocalizedText kOptimizingAgainText{kContext, "model_loading_optimizing_again",
                                             "Suspected repeated Core ML model preparation",
                                             "This model is being prepared again\u2026"};
constexpr LocalizedText kLoadingText{kContext, "model_loading_text", "Loading model...", "Loading model..."};
constexpr LocalizedText kRepeatedPreparationHelp{
    kContext, "model_loading_repeated_preparation_help", "Repeated Core ML preparation recovery guidance",
    "This model loaded before. If this keeps happening, check free disk space or cleaner tools."};
constexpr LocalizedText kFirstPreparationLong{kContext, "model_loading_first_preparation_long",
                                              "First model preparation is taking longer",
                                              "The first preparation of a model can take several minutes."};

// The phases that can be read back from raw text. The compiler does not tie this list to the enum:
// a phase missing here would still be written but not recognised on reading.
constexpr ModelLoadDiagnosticPhase kAllPhases[] = {
    ModelLoadDiagnosticPhase::loading,  ModelLoadDiagnosticPhase::firstOptimization,
    ModelLoadDiagnosticPhase::suspectedRepeatedOptimization, ModelLoadDiagnosticPhase::timedOut,
    ModelLoadDiagnosticPhase::failed,   ModelLoadDiagnosticPhase::ready,
};

} // namespace

QString modelLoadDiagnosticPhaseRawText(ModelLoadDiagnosticPhase phase) {
    // Has no default, so that compilers which warn about unhandled enumerators can point out a new
    // phase.
    switch (phase) {
    case ModelLoadDiagnosticPhase::loading: return u"loading"_s;
    case ModelLoadDiagnosticPhase::firstOptimization: return u"firstOptimization"_s;
    case ModelLoadDiagnosticPhase::suspectedRepeatedOptimization: return u"suspectedRepeatedOptimization"_s;
    case ModelLoadDiagnosticPhase::timedOut: return u"timedOut"_s;
    case ModelLoadDiagnosticPhase::failed: return u"failed"_s;
    case ModelLoadDiagnosticPhase::ready: return u"ready"_s;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

std::optional<ModelLoadDiagnosticPhase> modelLoadDiagnosticPhaseFromRaw(QStringView raw) {
    return valueFromRawText<ModelLoadDiagnosticPhase>(kAllPhases, raw, modelLoadDiagnosticPhaseRawText);
}

QString modelLoadDiagnosticPhaseLoadingText(ModelLoadDiagnosticPhase phase) {
    switch (phase) {
    case ModelLoadDiagnosticPhase::firstOptimization: return kOptimizingText.text();
    case ModelLoadDiagnosticPhase::suspectedRepeatedOptimization: return kOptimizingAgainText.text();
    // Covers timedOut, failed and ready as well, so the caller must decide whether a loading line
    // still belongs on screen.
    default: return kLoadingText.text();
    }
}

std::optional<QString> modelLoadDiagnosticPhaseGuidanceText(ModelLoadDiagnosticPhase phase) {
    switch (phase) {
    case ModelLoadDiagnosticPhase::suspectedRepeatedOptimization: return kRepeatedPreparationHelp.text();
    case ModelLoadDiagnosticPhase::firstOptimization: return kFirstPreparationLong.text();
    // None, rather than an empty string, tells the caller that there is no second line.
    default: return std::nullopt;
    }
}
