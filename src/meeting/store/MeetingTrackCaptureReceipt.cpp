/*
 * Turns a track's capture receipt, with its transport, acoustic and file records, into JSON and
 * back, and maps the enumerations to the raw texts stored for them. Writing goes from
 * MeetingTrackCaptureReceipt::toJson down into the toJson of the nested records; reading goes the
 * same way through fromJson, where helpers also accept older forms of some fields. Only the
 * current forms are written, so an old receipt changes shape once it is read and written again. A
 * missing required key ends the whole read with StoredJsonError, and the caller gets no partly
 * filled receipt.
 */
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include "core/RawText.h"
#include "core/StoredJson.h"

#include <array>
#include <limits>

using namespace StoredJson;

namespace {

// The values meetingTrackCoverageFromRaw searches. An enumerator added to the enum and to rawText
// but not here could be written to a receipt and then not be recognised when that receipt is read.
constexpr std::array kCoverages = {MeetingTrackCoverage::pending,     MeetingTrackCoverage::complete,
                                   MeetingTrackCoverage::incomplete,  MeetingTrackCoverage::recovered,
                                   MeetingTrackCoverage::unavailable, MeetingTrackCoverage::missing,
                                   MeetingTrackCoverage::invalid,     MeetingTrackCoverage::legacyUnknown};
// Searched by meetingTrackRecoverySourceFromRaw; it has to grow together with the enum and its
// rawText.
constexpr std::array kSources = {MeetingTrackRecoverySource::primary, MeetingTrackRecoverySource::systemRecoveryPCM,
                                 MeetingTrackRecoverySource::none};
// Needed only to read the older bare text of "systemFailure"; see readFailureReceipt.
constexpr std::array kFailureKinds = {MeetingSystemAudioFailureKind::permissionDenied,
                                      MeetingSystemAudioFailureKind::captureFailed};
// Older receipts wrote the fallback as the text "true" or "false".
std::optional<bool> readRouteFallback(const QJsonObject& object) {
    // A missing key gives an undefined value, which is not a string, so absence falls through to
    // readBool below.
    const QJsonValue value = object.value(u"routeFallback");
    if (value.isString()) {
        // The match is exact and case-sensitive: "true" reads as true, while "True" or an empty
        // text throws.
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
        throw StoredJsonError(QStringLiteral("routeFallback"), QStringLiteral("not a boolean"));
    }
    return readBool(object, u"routeFallback");
}

// Keeps "not recorded" apart from "recorded as none": an absent key or an old count gives no list,
// while an empty array gives an empty list.
std::optional<QList<MeetingMicrophoneRestartReceipt>> readRestartReceipts(const QJsonObject& object) {
    // Older receipts kept only how many repairs there were; a count cannot
    // be turned into receipts, and an empty list would say there were none.
    if (object.value(u"microphoneRestarts").isDouble())
        return std::nullopt;
    const std::optional<QJsonArray> entries = readArray(object, u"microphoneRestarts");
    if (!entries)
        return std::nullopt;
    QList<MeetingMicrophoneRestartReceipt> receipts;
    receipts.reserve(entries->size());
    // The receipts keep the order of the array, and one malformed entry fails the whole read
    // instead of being dropped.
    for (const QJsonValue& entry : *entries) {
        // QJsonValue::toObject turns a value of another type into an empty object, so the type is
        // tested first; otherwise a stray number would be reported as an object lacking its keys,
        // or pass as an empty one.
        if (!entry.isObject())
            throw StoredJsonError(QStringLiteral("microphoneRestarts"), QStringLiteral("not an object"));
        receipts.append(MeetingMicrophoneRestartReceipt::fromJson(entry.toObject()));
    }
    return receipts;
}

// Tells the two stored forms apart by JSON type: a text is the old bare kind, an object is the
// full receipt, and an absent key gives no receipt.
std::optional<MeetingSystemAudioFailureReceipt> readFailureReceipt(const QJsonObject& object) {
    // Older receipts kept only the manager's kind of the failure.
    if (object.value(u"systemFailure").isString()) {
        using Kind = MeetingSystemAudioFailureReceipt::Kind;
        // Reading through the enumeration, not comparing the text directly, makes an unknown kind
        // throw instead of passing as Kind::other below.
        const std::optional<MeetingSystemAudioFailureKind> kind =
            readEnum<MeetingSystemAudioFailureKind>(object, u"systemFailure", meetingSystemAudioFailureKindFromRaw);
        MeetingSystemAudioFailureReceipt receipt;
        // The receipt's own Kind is a different enumeration from the one the old text names. Only
        // permissionDenied is carried over by name; a stored "captureFailed" becomes Kind::other.
        receipt.kind = kind == MeetingSystemAudioFailureKind::permissionDenied ? Kind::permissionDenied : Kind::other;
        receipt.stage = MeetingSystemAudioFailureReceipt::Stage::unknown;
        return receipt;
    }
    if (const std::optional<QJsonObject> receipt = readObject(object, u"systemFailure"))
        return MeetingSystemAudioFailureReceipt::fromJson(*receipt);
    return std::nullopt;
}

std::optional<MeetingSystemStreamInterruptionReceipt> readInterruptionReceipt(const QJsonObject& object) {
    // Older receipts kept only the count of interruptions; without how many
    // recovered and how long the gaps were, no receipt can stand for it.
    if (object.value(u"systemStreamInterruptions").isDouble())
        return std::nullopt;
    // Reached for an object or an absent key; a number has already returned above.
    if (const std::optional<QJsonObject> receipt = readObject(object, u"systemStreamInterruptions"))
        return MeetingSystemStreamInterruptionReceipt::fromJson(*receipt);
    return std::nullopt;
}

} // namespace

// These texts are the stored format. Changing one makes receipts already written with the old text
// unreadable, because meetingTrackCoverageFromRaw matches against this same function. The switch
// has no default, which lets a compiler warn when a new enumerator has no text.
QString rawText(MeetingTrackCoverage coverage) {
    switch (coverage) {
    case MeetingTrackCoverage::pending:
        return QStringLiteral("pending");
    case MeetingTrackCoverage::complete:
        return QStringLiteral("complete");
    case MeetingTrackCoverage::incomplete:
        return QStringLiteral("incomplete");
    case MeetingTrackCoverage::recovered:
        return QStringLiteral("recovered");
    case MeetingTrackCoverage::unavailable:
        return QStringLiteral("unavailable");
    case MeetingTrackCoverage::missing:
        return QStringLiteral("missing");
    case MeetingTrackCoverage::invalid:
        return QStringLiteral("invalid");
    case MeetingTrackCoverage::legacyUnknown:
        return QStringLiteral("legacyUnknown");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the result is a
    // null string.
    return {};
}

// Reads by comparing with what rawText writes, so both directions share one table of texts and
// cannot drift apart.
std::optional<MeetingTrackCoverage> meetingTrackCoverageFromRaw(QStringView raw) {
    return valueFromRawText<MeetingTrackCoverage>(kCoverages, raw,
        [](MeetingTrackCoverage value) { return rawText(value); });
}

// Serves two keys: "writerState" in the file record and "captureWriterState" in the receipt
// itself. A changed text would affect both.
QString rawText(MeetingTrackWriterState state) {
    switch (state) {
    case MeetingTrackWriterState::notStarted:
        return QStringLiteral("notStarted");
    case MeetingTrackWriterState::writing:
        return QStringLiteral("writing");
    case MeetingTrackWriterState::finished:
        return QStringLiteral("finished");
    case MeetingTrackWriterState::interrupted:
        return QStringLiteral("interrupted");
    case MeetingTrackWriterState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<MeetingTrackWriterState> meetingTrackWriterStateFromRaw(QStringView raw) {
    // As with kCoverages, a state left out of this list could be written but not read back.
    constexpr std::array kTrackWriterStates = {
        MeetingTrackWriterState::notStarted, MeetingTrackWriterState::writing, MeetingTrackWriterState::finished,
        MeetingTrackWriterState::interrupted, MeetingTrackWriterState::failed};
    return valueFromRawText<MeetingTrackWriterState>(kTrackWriterStates, raw,
        [](MeetingTrackWriterState value) { return rawText(value); });
}

// Stored under "recoverySource", which a file record must have; "none" is therefore written out as
// a text and not expressed by leaving the key away.
QString rawText(MeetingTrackRecoverySource source) {
    switch (source) {
    case MeetingTrackRecoverySource::primary:
        return QStringLiteral("primary");
    case MeetingTrackRecoverySource::systemRecoveryPCM:
        return QStringLiteral("systemRecoveryPCM");
    case MeetingTrackRecoverySource::none:
        return QStringLiteral("none");
    }
    return {};
}

std::optional<MeetingTrackRecoverySource> meetingTrackRecoverySourceFromRaw(QStringView raw) {
    return valueFromRawText<MeetingTrackRecoverySource>(kSources, raw,
        [](MeetingTrackRecoverySource value) { return rawText(value); });
}

// Whatever is not permissionDenied is written as "captureFailed", so a third enumerator would take
// that text without a compiler warning and come back as captureFailed.
QString rawText(MeetingSystemAudioFailureKind kind) {
    return kind == MeetingSystemAudioFailureKind::permissionDenied ? QStringLiteral("permissionDenied")
                                                                   : QStringLiteral("captureFailed");
}

std::optional<MeetingSystemAudioFailureKind> meetingSystemAudioFailureKindFromRaw(QStringView raw) {
    return valueFromRawText<MeetingSystemAudioFailureKind>(kFailureKinds, raw,
        [](MeetingSystemAudioFailureKind value) { return rawText(value); });
}

// The counts, the rate and the gap list are written even when zero or empty, since fromJson
// refuses a record without them. The three offsets are optional on both sides.
QJsonObject MeetingTrackTransportReceipt::toJson() const {
    QJsonObject object;
    putOptional(object, u"firstCallbackOffsetSeconds", firstCallbackOffsetSeconds);
    putOptional(object, u"lastCallbackEndOffsetSeconds", lastCallbackEndOffsetSeconds);
    putOptional(object, u"sessionDurationAtCheckpointSeconds", sessionDurationAtCheckpointSeconds);
    put(object, u"callbackBufferCount", callbackBufferCount);
    put(object, u"normalizedSampleCount", normalizedSampleCount);
    // An int in memory but a 64-bit integer in the file; fromJson checks the range before it
    // narrows the value again.
    put(object, u"normalizedSampleRate", qint64(normalizedSampleRate));
    put(object, u"writerAcceptedBufferCount", writerAcceptedBufferCount);
    put(object, u"writerDroppedBufferCount", writerDroppedBufferCount);
    QJsonArray gaps;
    for (const Gap& gap : gapIntervals) {
        QJsonObject entry;
        put(entry, u"startOffsetSeconds", gap.startOffsetSeconds);
        put(entry, u"endOffsetSeconds", gap.endOffsetSeconds);
        gaps.append(entry);
    }
    // A track without gaps stores an empty array; leaving the key away would make the record
    // unreadable.
    put(object, u"gapIntervals", gaps);
    return object;
}

// Only the three offsets may be absent. A missing count throws instead of reading as 0, because
// lostAudio takes a zero buffer or sample count as proof that audio was lost.
MeetingTrackTransportReceipt MeetingTrackTransportReceipt::fromJson(const QJsonObject& object) {
    MeetingTrackTransportReceipt receipt;
    receipt.firstCallbackOffsetSeconds = readDouble(object, u"firstCallbackOffsetSeconds");
    receipt.lastCallbackEndOffsetSeconds = readDouble(object, u"lastCallbackEndOffsetSeconds");
    receipt.sessionDurationAtCheckpointSeconds = readDouble(object, u"sessionDurationAtCheckpointSeconds");
    receipt.callbackBufferCount = requireInt64(object, u"callbackBufferCount");
    receipt.normalizedSampleCount = requireInt64(object, u"normalizedSampleCount");
    const qint64 rate = requireInt64(object, u"normalizedSampleRate");
    // Tested before the cast, which would otherwise change the value silently: a stored 3000000000
    // exceeds the 2147483647 a 32-bit int can hold and throws here.
    if (rate < std::numeric_limits<int>::min() || rate > std::numeric_limits<int>::max())
        throw StoredJsonError(QStringLiteral("normalizedSampleRate"), QStringLiteral("integer out of range"));
    receipt.normalizedSampleRate = int(rate);
    receipt.writerAcceptedBufferCount = requireInt64(object, u"writerAcceptedBufferCount");
    receipt.writerDroppedBufferCount = requireInt64(object, u"writerDroppedBufferCount");
    const std::optional<QJsonArray> gaps = readArray(object, u"gapIntervals");
    if (!gaps)
        throw StoredJsonError(QStringLiteral("gapIntervals"), QStringLiteral("missing"));
    for (const QJsonValue& value : *gaps) {
        // The same guard as for the restart receipts: a non-object entry is named as such before
        // toObject can turn it into an empty object.
        if (!value.isObject())
            throw StoredJsonError(QStringLiteral("gapIntervals"), QStringLiteral("not an object"));
        const QJsonObject entry = value.toObject();
        // The braces fill Gap in the order its members are declared, start before end. Both are
        // doubles, so swapping them would still compile and reverse the gap.
        receipt.gapIntervals.append(
            {requireDouble(entry, u"startOffsetSeconds"), requireDouble(entry, u"endOffsetSeconds")});
    }
    return receipt;
}

QJsonObject MeetingTrackAcousticReceipt::toJson() const {
    QJsonObject object;
    // Every float has an exact double, so a finite peak narrowed again by fromJson is the same
    // float and an unchanged receipt still compares equal.
    put(object, u"peak", double(peak));
    putOptional(object, u"lastAudibleOffsetSeconds", lastAudibleOffsetSeconds);
    putOptional(object, u"lastActiveOffsetSeconds", lastActiveOffsetSeconds);
    return object;
}

MeetingTrackAcousticReceipt MeetingTrackAcousticReceipt::fromJson(const QJsonObject& object) {
    // Filled by position: peak, last audible, last active. The last two have the same type, so
    // reordering the members in the struct would swap them here without an error.
    return {float(requireDouble(object, u"peak")), readDouble(object, u"lastAudibleOffsetSeconds"),
            readDouble(object, u"lastActiveOffsetSeconds")};
}

// The writer state and the recovery source are written unconditionally, because fromJson requires
// them; the decoded facts may be missing when no file could be inspected.
QJsonObject MeetingTrackFileReceipt::toJson() const {
    QJsonObject object;
    put(object, u"writerState", rawText(writerState));
    putOptional(object, u"byteCount", byteCount);
    putOptional(object, u"decodedSampleFrameCount", decodedSampleFrameCount);
    putOptional(object, u"decodedSampleRate", decodedSampleRate);
    putOptional(object, u"decodedDurationSeconds", decodedDurationSeconds);
    put(object, u"recoverySource", rawText(recoverySource));
    return object;
}

MeetingTrackFileReceipt MeetingTrackFileReceipt::fromJson(const QJsonObject& object) {
    MeetingTrackFileReceipt receipt;
    const std::optional<MeetingTrackWriterState> state =
        readEnum<MeetingTrackWriterState>(object, u"writerState", meetingTrackWriterStateFromRaw);
    // No default stands in for a missing state: finalizeTrackCaptureReceipt passes the stored
    // state on to lostAudio, which accepts a primary file only when it is finished.
    if (!state)
        throw StoredJsonError(QStringLiteral("writerState"), QStringLiteral("missing"));
    receipt.writerState = *state;
    receipt.byteCount = readInt64(object, u"byteCount");
    receipt.decodedSampleFrameCount = readInt64(object, u"decodedSampleFrameCount");
    receipt.decodedSampleRate = readDouble(object, u"decodedSampleRate");
    // Receipts written before the key was named for its unit.
    receipt.decodedDurationSeconds = readDouble(object, u"decodedDurationSeconds");
    // The current key wins when both are present. A record with only "decodedDuration": 12.5 reads
    // as 12.5 seconds and is written back under "decodedDurationSeconds".
    if (!receipt.decodedDurationSeconds)
        receipt.decodedDurationSeconds = readDouble(object, u"decodedDuration");
    const std::optional<MeetingTrackRecoverySource> source =
        readEnum<MeetingTrackRecoverySource>(object, u"recoverySource", meetingTrackRecoverySourceFromRaw);
    if (!source)
        throw StoredJsonError(QStringLiteral("recoverySource"), QStringLiteral("missing"));
    receipt.recoverySource = *source;
    return receipt;
}

// Sets only the name and leaves the rest at the member defaults: requested, coverage pending, zero
// counts and no file record. finalizeTrackCaptureReceipt later settles the file record and the
// coverage.
MeetingTrackCaptureReceipt MeetingTrackCaptureReceipt::planned(std::optional<QString> sourceDisplayName) {
    MeetingTrackCaptureReceipt receipt;
    receipt.sourceDisplayName = std::move(sourceDisplayName);
    return receipt;
}

QJsonObject MeetingTrackCaptureReceipt::toJson() const {
    QJsonObject object;
    put(object, u"requested", requested);
    putOptional(object, u"sourceDisplayName", sourceDisplayName);
    // rawText takes a plain enumeration value, so an absent category has to be skipped before it
    // is dereferenced.
    if (requestedSourceCategory)
        put(object, u"requestedSourceCategory", rawText(*requestedSourceCategory));
    if (effectiveSourceCategory)
        put(object, u"effectiveSourceCategory", rawText(*effectiveSourceCategory));
    putOptional(object, u"routeFallback", routeFallback);
    // An empty list is still written, as an empty array, so that readRestartReceipts can give back
    // the difference between no restarts and nothing recorded.
    if (microphoneRestarts) {
        QJsonArray restarts;
        for (const MeetingMicrophoneRestartReceipt& restart : *microphoneRestarts)
            restarts.append(restart.toJson());
        put(object, u"microphoneRestarts", restarts);
    }
    put(object, u"transport", transport.toJson());
    put(object, u"acoustic", acoustic.toJson());
    if (file)
        put(object, u"file", file->toJson());
    put(object, u"coverage", rawText(coverage));
    // Written as an object even if it was read from an old bare kind, so the next read takes the
    // object branch of readFailureReceipt.
    if (systemFailure)
        put(object, u"systemFailure", systemFailure->toJson());
    putOptional(object, u"firstFrameReceived", firstFrameReceived);
    putOptional(object, u"everAudible", everAudible);
    if (systemStreamInterruptions)
        put(object, u"systemStreamInterruptions", systemStreamInterruptions->toJson());
    if (captureWriterState)
        put(object, u"captureWriterState", rawText(*captureWriterState));
    return object;
}

// Fills a local receipt and returns it only at the end, so an exception from a nested reader
// leaves the caller's own receipt untouched.
MeetingTrackCaptureReceipt MeetingTrackCaptureReceipt::fromJson(const QJsonObject& object) {
    MeetingTrackCaptureReceipt receipt;
    const std::optional<bool> requested = readBool(object, u"requested");
    if (!requested)
        throw StoredJsonError(QStringLiteral("requested"), QStringLiteral("missing"));
    receipt.requested = *requested;
    receipt.sourceDisplayName = readString(object, u"sourceDisplayName");
    receipt.requestedSourceCategory = readEnum<MeetingMicrophoneRouteCategory>(
        object, u"requestedSourceCategory", meetingMicrophoneRouteCategoryFromRaw);
    receipt.effectiveSourceCategory = readEnum<MeetingMicrophoneRouteCategory>(
        object, u"effectiveSourceCategory", meetingMicrophoneRouteCategoryFromRaw);
    receipt.routeFallback = readRouteFallback(object);
    receipt.microphoneRestarts = readRestartReceipts(object);
    // The struct's defaults would hide a missing record as one with zero callbacks, which looks
    // like a capture that heard nothing; absence therefore throws.
    const std::optional<QJsonObject> transport = readObject(object, u"transport");
    if (!transport)
        throw StoredJsonError(QStringLiteral("transport"), QStringLiteral("missing"));
    receipt.transport = MeetingTrackTransportReceipt::fromJson(*transport);
    const std::optional<QJsonObject> acoustic = readObject(object, u"acoustic");
    if (!acoustic)
        throw StoredJsonError(QStringLiteral("acoustic"), QStringLiteral("missing"));
    receipt.acoustic = MeetingTrackAcousticReceipt::fromJson(*acoustic);
    // Optional, since a planned receipt has no file record until its file has been inspected.
    if (const std::optional<QJsonObject> file = readObject(object, u"file"))
        receipt.file = MeetingTrackFileReceipt::fromJson(*file);
    // Recovery decides from the coverage whether a track can be used, so a
    // receipt without one is not a receipt to trust.
    const std::optional<MeetingTrackCoverage> coverage =
        readEnum<MeetingTrackCoverage>(object, u"coverage", meetingTrackCoverageFromRaw);
    if (!coverage)
        throw StoredJsonError(QStringLiteral("coverage"), QStringLiteral("missing"));
    receipt.coverage = *coverage;
    // This and the interruptions below go through helpers because the JSON type under the key, not
    // a version number, tells which form was stored.
    receipt.systemFailure = readFailureReceipt(object);
    receipt.firstFrameReceived = readBool(object, u"firstFrameReceived");
    receipt.everAudible = readBool(object, u"everAudible");
    receipt.systemStreamInterruptions = readInterruptionReceipt(object);
    // Absence is accepted here, unlike for the file's writer state; finalizeTrackCaptureReceipt
    // then falls back to notStarted if there is no file record either.
    receipt.captureWriterState =
        readEnum<MeetingTrackWriterState>(object, u"captureWriterState", meetingTrackWriterStateFromRaw);
    return receipt;
}
