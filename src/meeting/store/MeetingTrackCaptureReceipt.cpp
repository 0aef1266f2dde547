#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include "core/RawText.h"
#include "core/StoredJson.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace StoredJson;

namespace {

constexpr std::array kCoverages = {MeetingTrackCoverage::pending,     MeetingTrackCoverage::complete,
                                   MeetingTrackCoverage::incomplete,  MeetingTrackCoverage::recovered,
                                   MeetingTrackCoverage::unavailable, MeetingTrackCoverage::missing,
                                   MeetingTrackCoverage::invalid,     MeetingTrackCoverage::legacyUnknown};
constexpr std::array kSources = {MeetingTrackRecoverySource::primary, MeetingTrackRecoverySource::systemRecoveryPCM,
                                 MeetingTrackRecoverySource::none};
constexpr std::array kFailureKinds = {MeetingSystemAudioFailureKind::permissionDenied,
                                      MeetingSystemAudioFailureKind::captureFailed};
constexpr std::array kWriterStates = {MeetingTrackFileReceipt::WriterState::closed,
                                      MeetingTrackFileReceipt::WriterState::unreadable,
                                      MeetingTrackFileReceipt::WriterState::missing};

std::optional<MeetingTrackFileReceipt::WriterState> writerStateFromRaw(QStringView raw) {
    return valueFromRawText<MeetingTrackFileReceipt::WriterState>(kWriterStates, raw,
        [](MeetingTrackFileReceipt::WriterState value) { return rawText(value); });
}

// Older receipts wrote the fallback as the text "true" or "false".
std::optional<bool> readRouteFallback(const QJsonObject& object) {
    const QJsonValue value = object.value(u"routeFallback");
    if (value.isString()) {
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
        throw StoredJsonError(QStringLiteral("routeFallback"), QStringLiteral("not a boolean"));
    }
    return readBool(object, u"routeFallback");
}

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
    for (const QJsonValue& entry : *entries) {
        if (!entry.isObject())
            throw StoredJsonError(QStringLiteral("microphoneRestarts"), QStringLiteral("not an object"));
        receipts.append(MeetingMicrophoneRestartReceipt::fromJson(entry.toObject()));
    }
    return receipts;
}

std::optional<MeetingSystemAudioFailureReceipt> readFailureReceipt(const QJsonObject& object) {
    // Older receipts kept only the manager's kind of the failure.
    if (object.value(u"systemFailure").isString()) {
        using Kind = MeetingSystemAudioFailureReceipt::Kind;
        const std::optional<MeetingSystemAudioFailureKind> kind =
            readEnum<MeetingSystemAudioFailureKind>(object, u"systemFailure", meetingSystemAudioFailureKindFromRaw);
        MeetingSystemAudioFailureReceipt receipt;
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
    if (const std::optional<QJsonObject> receipt = readObject(object, u"systemStreamInterruptions"))
        return MeetingSystemStreamInterruptionReceipt::fromJson(*receipt);
    return std::nullopt;
}

// A file this much shorter than what the capture delivered lost audio; less
// is the encoder's priming and rounding.
constexpr double kShortfallSeconds = 0.5;
constexpr double kShortfallFraction = 0.02;

} // namespace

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
    return {};
}

std::optional<MeetingTrackCoverage> meetingTrackCoverageFromRaw(QStringView raw) {
    return valueFromRawText<MeetingTrackCoverage>(kCoverages, raw,
        [](MeetingTrackCoverage value) { return rawText(value); });
}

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
    constexpr std::array kTrackWriterStates = {
        MeetingTrackWriterState::notStarted, MeetingTrackWriterState::writing, MeetingTrackWriterState::finished,
        MeetingTrackWriterState::interrupted, MeetingTrackWriterState::failed};
    return valueFromRawText<MeetingTrackWriterState>(kTrackWriterStates, raw,
        [](MeetingTrackWriterState value) { return rawText(value); });
}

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

QString rawText(MeetingSystemAudioFailureKind kind) {
    return kind == MeetingSystemAudioFailureKind::permissionDenied ? QStringLiteral("permissionDenied")
                                                                   : QStringLiteral("captureFailed");
}

std::optional<MeetingSystemAudioFailureKind> meetingSystemAudioFailureKindFromRaw(QStringView raw) {
    return valueFromRawText<MeetingSystemAudioFailureKind>(kFailureKinds, raw,
        [](MeetingSystemAudioFailureKind value) { return rawText(value); });
}

QString rawText(MeetingTrackFileReceipt::WriterState state) {
    switch (state) {
    case MeetingTrackFileReceipt::WriterState::closed:
        return QStringLiteral("closed");
    case MeetingTrackFileReceipt::WriterState::unreadable:
        return QStringLiteral("unreadable");
    case MeetingTrackFileReceipt::WriterState::missing:
        return QStringLiteral("missing");
    }
    return {};
}

QJsonObject MeetingTrackTransportReceipt::toJson() const {
    QJsonObject object;
    putOptional(object, u"firstCallbackOffsetSeconds", firstCallbackOffsetSeconds);
    putOptional(object, u"lastCallbackEndOffsetSeconds", lastCallbackEndOffsetSeconds);
    putOptional(object, u"sessionDurationAtCheckpointSeconds", sessionDurationAtCheckpointSeconds);
    put(object, u"callbackBufferCount", callbackBufferCount);
    put(object, u"normalizedSampleCount", normalizedSampleCount);
    put(object, u"normalizedSampleRate", normalizedSampleRate);
    put(object, u"writerAcceptedBufferCount", writerAcceptedBufferCount);
    put(object, u"writerDroppedBufferCount", writerDroppedBufferCount);
    QJsonArray gaps;
    for (const Gap& gap : gapIntervals) {
        QJsonObject entry;
        put(entry, u"startOffsetSeconds", gap.startOffsetSeconds);
        put(entry, u"endOffsetSeconds", gap.endOffsetSeconds);
        gaps.append(entry);
    }
    put(object, u"gapIntervals", gaps);
    return object;
}

MeetingTrackTransportReceipt MeetingTrackTransportReceipt::fromJson(const QJsonObject& object) {
    MeetingTrackTransportReceipt receipt;
    receipt.firstCallbackOffsetSeconds = readDouble(object, u"firstCallbackOffsetSeconds");
    receipt.lastCallbackEndOffsetSeconds = readDouble(object, u"lastCallbackEndOffsetSeconds");
    receipt.sessionDurationAtCheckpointSeconds = readDouble(object, u"sessionDurationAtCheckpointSeconds");
    receipt.callbackBufferCount = readInt64(object, u"callbackBufferCount").value_or(0);
    receipt.normalizedSampleCount = readInt64(object, u"normalizedSampleCount").value_or(0);
    receipt.normalizedSampleRate = readDouble(object, u"normalizedSampleRate").value_or(16000);
    receipt.writerAcceptedBufferCount = readInt64(object, u"writerAcceptedBufferCount").value_or(0);
    receipt.writerDroppedBufferCount = readInt64(object, u"writerDroppedBufferCount").value_or(0);
    if (const std::optional<QJsonArray> gaps = readArray(object, u"gapIntervals")) {
        for (const QJsonValue& value : *gaps) {
            if (!value.isObject())
                throw StoredJsonError(QStringLiteral("gapIntervals"), QStringLiteral("not an object"));
            const QJsonObject entry = value.toObject();
            receipt.gapIntervals.append(
                {requireDouble(entry, u"startOffsetSeconds"), requireDouble(entry, u"endOffsetSeconds")});
        }
    }
    return receipt;
}

QJsonObject MeetingTrackAcousticReceipt::toJson() const {
    QJsonObject object;
    put(object, u"peak", peak);
    putOptional(object, u"lastAudibleOffsetSeconds", lastAudibleOffsetSeconds);
    putOptional(object, u"lastActiveOffsetSeconds", lastActiveOffsetSeconds);
    return object;
}

MeetingTrackAcousticReceipt MeetingTrackAcousticReceipt::fromJson(const QJsonObject& object) {
    return {readDouble(object, u"peak").value_or(0), readDouble(object, u"lastAudibleOffsetSeconds"),
            readDouble(object, u"lastActiveOffsetSeconds")};
}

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
    receipt.writerState =
        readEnum<WriterState>(object, u"writerState", writerStateFromRaw).value_or(WriterState::missing);
    receipt.byteCount = readInt64(object, u"byteCount");
    receipt.decodedSampleFrameCount = readInt64(object, u"decodedSampleFrameCount");
    receipt.decodedSampleRate = readDouble(object, u"decodedSampleRate");
    // Receipts written before the key was named for its unit.
    receipt.decodedDurationSeconds = readDouble(object, u"decodedDurationSeconds");
    if (!receipt.decodedDurationSeconds)
        receipt.decodedDurationSeconds = readDouble(object, u"decodedDuration");
    receipt.recoverySource =
        readEnum<MeetingTrackRecoverySource>(object, u"recoverySource", meetingTrackRecoverySourceFromRaw)
            .value_or(MeetingTrackRecoverySource::none);
    return receipt;
}

MeetingTrackCaptureReceipt MeetingTrackCaptureReceipt::planned(std::optional<QString> sourceDisplayName) {
    MeetingTrackCaptureReceipt receipt;
    receipt.sourceDisplayName = std::move(sourceDisplayName);
    return receipt;
}

MeetingTrackCaptureReceipt MeetingTrackCaptureReceipt::completedWithInspection(
    const std::optional<QString>& path, const std::optional<MeetingAudioRecovery::Inspection>& inspection,
    MeetingTrackRecoverySource source) const {
    MeetingTrackCaptureReceipt completed = *this;
    MeetingTrackFileReceipt facts;
    facts.recoverySource = source;
    if (!path) {
        facts.writerState = MeetingTrackFileReceipt::WriterState::missing;
    } else if (!inspection) {
        facts.writerState = MeetingTrackFileReceipt::WriterState::unreadable;
    } else {
        facts.writerState = MeetingTrackFileReceipt::WriterState::closed;
        facts.byteCount = inspection->byteCount;
        facts.decodedSampleFrameCount = inspection->frameCount;
        facts.decodedSampleRate = inspection->sampleRate;
        facts.decodedDurationSeconds = inspection->duration;
    }
    completed.file = facts;

    if (!requested || coverage == MeetingTrackCoverage::unavailable) {
        completed.coverage = MeetingTrackCoverage::unavailable;
    } else if (!path) {
        completed.coverage = MeetingTrackCoverage::missing;
    } else if (!inspection) {
        completed.coverage = MeetingTrackCoverage::invalid;
    } else {
        bool short_ = false;
        if (transport.normalizedSampleCount > 0 && transport.normalizedSampleRate > 0) {
            const double delivered = double(transport.normalizedSampleCount) / transport.normalizedSampleRate;
            const double allowed = std::max(kShortfallSeconds, delivered * kShortfallFraction);
            short_ = delivered - inspection->duration > allowed;
        }
        if (source == MeetingTrackRecoverySource::systemRecoveryPCM) {
            // The copy is written from the same buffers before the encoder
            // sees them, so only its own length tells whether it is whole.
            completed.coverage = short_ ? MeetingTrackCoverage::incomplete : MeetingTrackCoverage::recovered;
        } else {
            const bool lost = transport.writerDroppedBufferCount > 0 || !transport.gapIntervals.isEmpty() || short_;
            completed.coverage = lost ? MeetingTrackCoverage::incomplete : MeetingTrackCoverage::complete;
        }
    }
    return completed;
}

QJsonObject MeetingTrackCaptureReceipt::toJson() const {
    QJsonObject object;
    put(object, u"requested", requested);
    putOptional(object, u"sourceDisplayName", sourceDisplayName);
    if (requestedSourceCategory)
        put(object, u"requestedSourceCategory", rawText(*requestedSourceCategory));
    if (effectiveSourceCategory)
        put(object, u"effectiveSourceCategory", rawText(*effectiveSourceCategory));
    putOptional(object, u"routeFallback", routeFallback);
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

MeetingTrackCaptureReceipt MeetingTrackCaptureReceipt::fromJson(const QJsonObject& object) {
    MeetingTrackCaptureReceipt receipt;
    receipt.requested = readBool(object, u"requested").value_or(true);
    receipt.sourceDisplayName = readString(object, u"sourceDisplayName");
    receipt.requestedSourceCategory = readEnum<MeetingMicrophoneRouteCategory>(
        object, u"requestedSourceCategory", meetingMicrophoneRouteCategoryFromRaw);
    receipt.effectiveSourceCategory = readEnum<MeetingMicrophoneRouteCategory>(
        object, u"effectiveSourceCategory", meetingMicrophoneRouteCategoryFromRaw);
    receipt.routeFallback = readRouteFallback(object);
    receipt.microphoneRestarts = readRestartReceipts(object);
    if (const std::optional<QJsonObject> transport = readObject(object, u"transport"))
        receipt.transport = MeetingTrackTransportReceipt::fromJson(*transport);
    if (const std::optional<QJsonObject> acoustic = readObject(object, u"acoustic"))
        receipt.acoustic = MeetingTrackAcousticReceipt::fromJson(*acoustic);
    if (const std::optional<QJsonObject> file = readObject(object, u"file"))
        receipt.file = MeetingTrackFileReceipt::fromJson(*file);
    // A receipt from before coverage was recorded tells nothing about it.
    receipt.coverage = readEnum<MeetingTrackCoverage>(object, u"coverage", meetingTrackCoverageFromRaw)
                           .value_or(MeetingTrackCoverage::legacyUnknown);
    receipt.systemFailure = readFailureReceipt(object);
    receipt.firstFrameReceived = readBool(object, u"firstFrameReceived");
    receipt.everAudible = readBool(object, u"everAudible");
    receipt.systemStreamInterruptions = readInterruptionReceipt(object);
    receipt.captureWriterState =
        readEnum<MeetingTrackWriterState>(object, u"captureWriterState", meetingTrackWriterStateFromRaw);
    return receipt;
}
