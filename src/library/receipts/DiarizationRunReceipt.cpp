/*
 * Builds, ends, reconciles and stores the record of one diarization run. A run begins in
 * atRunStart, which copies the caller's inputs into an in-progress receipt, and one of the mark
 * methods later closes it by setting the terminal, failure reason and result fields together.
 * Those result fields feed isValidStoredResult, which reconcileStoredDiarizationReceipts uses to
 * decide whether a receipt may stay in a note's run slot. toJson and fromJson must agree on key
 * names and on the raw texts in the tables below, because stored receipts are read back through
 * them.
 */
#include "library/receipts/DiarizationRunReceipt.h"

#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/ReceiptJson.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace {

// Each table is indexed by the enumerator's integer value, so its order must follow the enum
// declaration. Inserting or reordering an enumerator without the same change here would write the
// wrong text. The texts are also the stored form: changing one makes receipts already written with
// it undecodable.
constexpr std::array<QStringView, 2> kModeRawTexts = {u"automatic", u"exactCount"};
constexpr std::array<QStringView, 5> kDiarizationTerminalRawTexts = {u"inProgress", u"complete", u"failed", u"cancelled",
                                                          u"interrupted"};
// Same order as FailureReason: noSpeakers is 0 and writes the first text, processInterrupted is 4
// and writes the last.
constexpr std::array<QStringView, 5> kFailureReasonRawTexts = {u"noSpeakers", u"persistenceFailed",
                                                               u"inferenceFailed", u"cancelled",
                                                               u"processInterrupted"};

// Gives a required text field a readable placeholder, since fromJson demands the key. An empty but
// present string is kept as it is; only an absent value is replaced.
QString orUnavailable(const std::optional<QString>& value) {
    return value.value_or(u"unavailable"_s);
}

} // namespace

// Casts the mode to an index into its table, with no bounds check, so the value must be a declared
// enumerator: exactCount is 1 and gives "exactCount".
QString diarizationModeRawText(DiarizationRunReceipt::Mode mode) {
    return ReceiptJson::rawTextOf(kModeRawTexts, mode);
}
// Scans the same table and turns the matching index back into the enumerator. A text that differs
// even in case, such as "Automatic", gives nullopt.
std::optional<DiarizationRunReceipt::Mode> diarizationModeFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<DiarizationRunReceipt::Mode>(kModeRawTexts, raw);
}
QString diarizationTerminalRawText(DiarizationRunReceipt::Terminal terminal) {
    return ReceiptJson::rawTextOf(kDiarizationTerminalRawTexts, terminal);
}
// Passed to requireEnum by fromJson, where a terminal must be present.
std::optional<DiarizationRunReceipt::Terminal> diarizationTerminalFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<DiarizationRunReceipt::Terminal>(kDiarizationTerminalRawTexts, raw);
}
QString diarizationFailureReasonRawText(DiarizationRunReceipt::FailureReason reason) {
    return ReceiptJson::rawTextOf(kFailureReasonRawTexts, reason);
}
// Passed to readEnum rather than requireEnum, since a run in progress or completed carries no
// reason.
std::optional<DiarizationRunReceipt::FailureReason> diarizationFailureReasonFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<DiarizationRunReceipt::FailureReason>(kFailureReasonRawTexts, raw);
}

// Fills in what is known before any audio is processed. Cluster, refinement, final count and
// completion fields keep their defaults, so a receipt stored at this point reads as a run still
// under way.
DiarizationRunReceipt DiarizationRunReceipt::atRunStart(const StartInputs& inputs) {
    DiarizationRunReceipt receipt;
    receipt.schemaVersion = kSchemaVersion.toString();
    receipt.operationID = inputs.operationID;
    receipt.generation = inputs.generation;
    receipt.createdAt = inputs.createdAt;
    receipt.sourceType = inputs.sourceType;
    // The mode is derived from whether a count was requested, not from its value: a request for 3
    // gives exactCount, an absent request gives automatic, and a present 0 would also give
    // exactCount.
    receipt.mode = inputs.requestedSpeakerCount ? Mode::exactCount : Mode::automatic;
    receipt.requestedSpeakerCount = inputs.requestedSpeakerCount;
    receipt.clusteringThreshold = inputs.clusteringThreshold;
    receipt.minimumSegmentDurationSeconds = inputs.minimumSegmentDurationSeconds;
    receipt.appVersion = orUnavailable(inputs.appVersion);
    receipt.appBuild = orUnavailable(inputs.appBuild);
    receipt.sourceCommit = inputs.sourceCommit;
    receipt.sourceTree = inputs.sourceTree;
    receipt.speechToolkitRevision = inputs.speechToolkitRevision;
    receipt.modelManifestSHA256 = inputs.modelManifestSHA256;
    // The route receipt is only read during this call; its values are copied and the pointer is
    // not kept. With a null pointer the transcription fields stay empty.
    if (const ASRRouteReceipt* route = inputs.routeReceipt) {
        receipt.asrBackend = route->backend;
        receipt.asrModel = route->model;
        receipt.requestedLanguage = route->requestedLanguage;
        receipt.effectiveLanguage = route->effectiveLanguage;
        receipt.detectedLanguage = route->detectedLanguage;
        receipt.inputCoverageRatio = route->inputCoverageRatio;
        receipt.normalizedInputSHA256 = route->normalizedInputSHA256;
    }
    // Must follow the route block, which assigns the digest unconditionally and would overwrite a
    // fallback set earlier. The route's digest wins when both exist.
    if (!receipt.normalizedInputSHA256)
        receipt.normalizedInputSHA256 = inputs.ownedMediaSHA256;
    receipt.inputDurationSeconds = inputs.inputDurationSeconds;
    receipt.inputByteCount = inputs.inputByteCount;
    receipt.runtimeArchitecture = inputs.runtimeArchitecture;
    receipt.operatingSystemVersion = inputs.operatingSystemVersion;
    receipt.physicalMemoryBytes = inputs.physicalMemoryBytes;
    // An in-progress terminal is what reconcileStoredDiarizationReceipts looks for when it detects
    // a run that never reached one of the mark methods.
    receipt.terminal = Terminal::inProgress;
    receipt.resultPersisted = false;
    receipt.engine = inputs.engine;
    receipt.modelArchive = inputs.modelArchive;
    receipt.computeUnits = inputs.computeUnits;
    receipt.feedBlockSeconds = inputs.feedBlockSeconds;
    // Relies on the mode set above. An automatic run leaves the method empty even though the
    // inputs carry a default text for it.
    if (receipt.mode == Mode::exactCount)
        receipt.speakerCountMethod = inputs.speakerCountMethod;
    return receipt;
}

// Looks at both slots because a failed attempt can be newer than the stored result. With run at 3
// and last attempt at 5 the next is 6; reusing a number would let a result generation match the
// wrong run.
quint64 DiarizationRunReceipt::nextGeneration(const std::optional<DiarizationRunReceipt>& run,
                                              const std::optional<DiarizationRunReceipt>& lastAttempt) {
    // Starting from 0 makes the first generation 1 when both slots are empty.
    quint64 highest = 0;
    if (run)
        highest = std::max(highest, run->generation);
    if (lastAttempt)
        highest = std::max(highest, lastAttempt->generation);
    return highest + 1;
}

// All three conditions must hold. An empty resultGeneration never equals generation, so clearing
// it is enough to disqualify a receipt whatever its other fields say.
bool DiarizationRunReceipt::isValidStoredResult() const {
    return terminal == Terminal::complete && resultPersisted && resultGeneration == generation;
}

namespace {

// Shared closing step for runs that end while the process is alive. It leaves the terminal and
// result fields to the caller.
void finish(DiarizationRunReceipt& receipt, double now) {
    receipt.completedAt = now;
    // The wall clock can be set back during a run: created at 100 and finished at 98 records 0,
    // not -2.
    receipt.wallDurationSeconds = std::max(0.0, now - receipt.createdAt);
}

} // namespace

// Finding nobody is recorded as a failure with its own reason, so the receipt can't count as a
// stored result and a reader can still tell it from an inference error.
void DiarizationRunReceipt::markNoSpeakers(double now) {
    finish(*this, now);
    terminal = Terminal::failed;
    failureReason = FailureReason::noSpeakers;
    // Clears both result fields so that no earlier claim of a stored result survives in this
    // receipt.
    resultGeneration.reset();
    resultPersisted = false;
}

// Sets exactly the values isValidStoredResult tests. It marks the result as persisted without
// checking, so call it only where the result is stored along with the receipt.
void DiarizationRunReceipt::markSucceeded(qint64 speakerCount, double now) {
    finalSpeakerCount = speakerCount;
    resultGeneration = generation;
    resultPersisted = true;
    finish(*this, now);
    terminal = Terminal::complete;
    // A complete run must not carry a reason left by an earlier mark call.
    failureReason.reset();
}

// One flag picks both the terminal and the reason, which keeps the pair consistent: true gives
// cancelled with cancelled, false gives failed with inferenceFailed.
void DiarizationRunReceipt::markStopped(bool wasCancelled, double now) {
    finish(*this, now);
    terminal = wasCancelled ? Terminal::cancelled : Terminal::failed;
    failureReason = wasCancelled ? FailureReason::cancelled : FailureReason::inferenceFailed;
    resultGeneration.reset();
    resultPersisted = false;
}

// Used when the run's own process is gone. The time passed in is when the interruption was
// noticed, which may be long after the work stopped.
void DiarizationRunReceipt::markInterrupted(double now) {
    terminal = Terminal::interrupted;
    failureReason = FailureReason::processInterrupted;
    completedAt = now;
    resultGeneration.reset();
    resultPersisted = false;
}

// Works in place on both slots. Afterwards the run slot is either empty or holds a valid stored
// result, and the last attempt is no longer in progress. A second call changes nothing further.
void reconcileStoredDiarizationReceipts(std::optional<DiarizationRunReceipt>& run,
                                        std::optional<DiarizationRunReceipt>& lastAttempt, double now) {
    if (run && !run->isValidStoredResult()) {
        // An existing last attempt is kept and the invalid run is dropped; the receipt moves
        // across only when the slot is free.
        if (!lastAttempt)
            lastAttempt = std::move(run);
        // Needed even after the move, because a moved-from optional still holds a value and would
        // look like a run receipt.
        run.reset();
    }
    // Comes after the move so that a run just transferred is covered too: an in-progress run of
    // generation 4 with no last attempt ends up as an interrupted last attempt of generation 4.
    if (lastAttempt && lastAttempt->terminal == DiarizationRunReceipt::Terminal::inProgress)
        lastAttempt->markInterrupted(now);
}

// Fields that fromJson requires are written with put, the optional ones with putOptional. A key
// renamed here must be renamed there as well.
QJsonObject DiarizationRunReceipt::toJson() const {
    QJsonObject o;
    put(o, u"schemaVersion", schemaVersion);
    put(o, u"operationID", operationID);
    put(o, u"generation", generation);
    put(o, u"createdAt", createdAt);
    putOptional(o, u"completedAt", completedAt);
    put(o, u"sourceType", sourceType);
    put(o, u"mode", diarizationModeRawText(mode));
    putOptional(o, u"requestedSpeakerCount", requestedSpeakerCount);
    put(o, u"clusteringThreshold", clusteringThreshold);
    put(o, u"minimumSegmentDurationSeconds", minimumSegmentDurationSeconds);
    put(o, u"appVersion", appVersion);
    put(o, u"appBuild", appBuild);
    putOptional(o, u"sourceCommit", sourceCommit);
    putOptional(o, u"sourceTree", sourceTree);
    putOptional(o, u"speechToolkitRevision", speechToolkitRevision);
    putOptional(o, u"modelManifestSHA256", modelManifestSHA256);
    putOptional(o, u"asrBackend", asrBackend);
    putOptional(o, u"asrModel", asrModel);
    putOptional(o, u"requestedLanguage", requestedLanguage);
    putOptional(o, u"effectiveLanguage", effectiveLanguage);
    putOptional(o, u"detectedLanguage", detectedLanguage);
    putOptional(o, u"inputCoverageRatio", inputCoverageRatio);
    putOptional(o, u"normalizedInputSHA256", normalizedInputSHA256);
    putOptional(o, u"inputDurationSeconds", inputDurationSeconds);
    putOptional(o, u"inputByteCount", inputByteCount);
    put(o, u"runtimeArchitecture", runtimeArchitecture);
    put(o, u"operatingSystemVersion", operatingSystemVersion);
    put(o, u"physicalMemoryBytes", physicalMemoryBytes);
    putOptional(o, u"rawClusterCount", rawClusterCount);
    put(o, u"refinementAttempted", refinementAttempted);
    put(o, u"refinementCheckedCount", refinementCheckedCount);
    put(o, u"refinementFlipCount", refinementFlipCount);
    put(o, u"refinementFailure", refinementFailure);
    putOptional(o, u"refinementInputCoverageRatio", refinementInputCoverageRatio);
    putOptional(o, u"refinementNormalizedInputSHA256", refinementNormalizedInputSHA256);
    putOptional(o, u"finalSpeakerCount", finalSpeakerCount);
    putOptional(o, u"finalTurnCount", finalTurnCount);
    putOptional(o, u"wallDurationSeconds", wallDurationSeconds);
    put(o, u"terminal", diarizationTerminalRawText(terminal));
    // The reason has to be turned into text first, which needs a value, so the check guards the
    // dereference.
    if (failureReason)
        put(o, u"failureReason", diarizationFailureReasonRawText(*failureReason));
    putOptional(o, u"resultGeneration", resultGeneration);
    put(o, u"resultPersisted", resultPersisted);
    putOptional(o, u"engine", engine);
    putOptional(o, u"modelArchive", modelArchive);
    putOptional(o, u"computeUnits", computeUnits);
    putOptional(o, u"feedBlockSeconds", feedBlockSeconds);
    putOptional(o, u"speakerCountMethod", speakerCountMethod);
    putOptional(o, u"speakerCountOutcome", speakerCountOutcome);
    return o;
}

// Reads strictly: the first bad or missing required value throws and no partial receipt is
// returned. A new field should be read as optional, since requiring it would make every receipt
// stored without it unreadable.
DiarizationRunReceipt DiarizationRunReceipt::fromJson(const QJsonObject& o) {
    using namespace ReceiptJson;
    DiarizationRunReceipt r;
    r.schemaVersion = requireString(o, u"schemaVersion");
    r.operationID = requireUuid(o, u"operationID");
    r.generation = requireUInt64(o, u"generation");
    r.createdAt = requireDouble(o, u"createdAt");
    r.completedAt = readDouble(o, u"completedAt");
    r.sourceType = requireString(o, u"sourceType");
    r.mode = requireEnum<Mode>(o, u"mode", diarizationModeFromRaw);
    r.requestedSpeakerCount = readInt64(o, u"requestedSpeakerCount");
    r.clusteringThreshold = requireDouble(o, u"clusteringThreshold");
    r.minimumSegmentDurationSeconds = requireDouble(o, u"minimumSegmentDurationSeconds");
    r.appVersion = requireString(o, u"appVersion");
    r.appBuild = requireString(o, u"appBuild");
    r.sourceCommit = readString(o, u"sourceCommit");
    r.sourceTree = readString(o, u"sourceTree");
    r.speechToolkitRevision = readString(o, u"speechToolkitRevision");
    r.modelManifestSHA256 = readString(o, u"modelManifestSHA256");
    r.asrBackend = readString(o, u"asrBackend");
    r.asrModel = readString(o, u"asrModel");
    r.requestedLanguage = readString(o, u"requestedLanguage");
    r.effectiveLanguage = readString(o, u"effectiveLanguage");
    r.detectedLanguage = readString(o, u"detectedLanguage");
    r.inputCoverageRatio = readDouble(o, u"inputCoverageRatio");
    r.normalizedInputSHA256 = readString(o, u"normalizedInputSHA256");
    r.inputDurationSeconds = readDouble(o, u"inputDurationSeconds");
    r.inputByteCount = readUInt64(o, u"inputByteCount");
    r.runtimeArchitecture = requireString(o, u"runtimeArchitecture");
    r.operatingSystemVersion = requireString(o, u"operatingSystemVersion");
    r.physicalMemoryBytes = requireUInt64(o, u"physicalMemoryBytes");
    r.rawClusterCount = readInt64(o, u"rawClusterCount");
    r.refinementAttempted = requireBool(o, u"refinementAttempted");
    r.refinementCheckedCount = ReceiptJson::requireInt64(o, u"refinementCheckedCount");
    r.refinementFlipCount = ReceiptJson::requireInt64(o, u"refinementFlipCount");
    r.refinementFailure = requireBool(o, u"refinementFailure");
    r.refinementInputCoverageRatio = readDouble(o, u"refinementInputCoverageRatio");
    r.refinementNormalizedInputSHA256 = readString(o, u"refinementNormalizedInputSHA256");
    r.finalSpeakerCount = readInt64(o, u"finalSpeakerCount");
    r.finalTurnCount = readInt64(o, u"finalTurnCount");
    r.wallDurationSeconds = readDouble(o, u"wallDurationSeconds");
    // An unknown terminal can't fall back to the inProgress default, which reconciliation would
    // then turn into an interruption.
    r.terminal = requireEnum<Terminal>(o, u"terminal", diarizationTerminalFromRaw);
    r.failureReason = readEnum<FailureReason>(o, u"failureReason", diarizationFailureReasonFromRaw);
    // Stays empty unless the run succeeded, so isValidStoredResult gives the same answer after a
    // round trip.
    r.resultGeneration = readUInt64(o, u"resultGeneration");
    r.resultPersisted = requireBool(o, u"resultPersisted");
    r.engine = readString(o, u"engine");
    r.modelArchive = readString(o, u"modelArchive");
    r.computeUnits = readString(o, u"computeUnits");
    r.feedBlockSeconds = readDouble(o, u"feedBlockSeconds");
    r.speakerCountMethod = readString(o, u"speakerCountMethod");
    r.speakerCountOutcome = readString(o, u"speakerCountOutcome");
    return r;
}
