/*
 * Turns one meeting session journal into a single line of space-separated name=value tokens. The
 * session's own fields come first, then the system and microphone tracks through the same track
 * function, then the last error. Free text is reduced on the way: the last error to its length, a
 * stream's end reason to a plain identifier or "other". Missing values either print a word such as
 * "unrecorded" or leave their token out, so a reader can tell "not recorded" from "no". The
 * functions keep no state.
 */
#include "diagnosticsreport/MeetingSessionSummaryLine.h"

#include "core/Redaction.h"
#include "diagnostics/InternetDateTime.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include <QMap>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString journalDateText(const QDateTime& date) {
    // An invalid date is passed on as NaN and not as 0, which would read as a real date in 1970.
    if (!date.isValid())
        return formatInternetDateTime(std::nan(""));
    return formatInternetDateTime(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

QString journalOptionalBoolText(const std::optional<bool>& value) {
    // Kept apart from "no": the journal does not say either way.
    if (!value)
        return u"unrecorded"_s;
    return *value ? u"yes"_s : u"no"_s;
}

// A reason written by another build is printed only when it is a plain
// identifier; anything else could carry text that is not ours.
QString journalEndReasonText(const QString& reason) {
    // ASCII letters and underscores pass, so "user_ended" is printed as it is, while a digit,
    // space or dot anywhere turns the whole reason into "other". An empty reason stays empty.
    for (const QChar character : reason) {
        const char16_t unit = character.unicode();
        const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
        if (!letter && unit != u'_')
            return u"other"_s;
    }
    return reason;
}

// For the prefix "mic" and three windows whose terminals print as a, b and a, the token is
// "mic_windows=3[a=2/b=1]".
QString journalWindowsToken(const QString& prefix, const QList<MeetingSessionJournal::LiveTranscriptionWindow>& windows) {
    // Keyed by the printed name, so the pairs come out in ascending text order.
    QMap<QString, qsizetype> counts;
    for (const MeetingSessionJournal::LiveTranscriptionWindow& window : windows)
        ++counts[rawText(window.terminal)];
    QStringList pairs;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        pairs.append(it.key() + u'=' + QString::number(it.value()));
    return prefix + u"_windows="_s + QString::number(windows.size()) + u'[' + pairs.join(u'/') + u']';
}

} // namespace

QString peakDBFSText(float peak) {
    // The logarithm has no finite value at zero and none at all below it, so silence and unusable
    // peaks share one text.
    if (!std::isfinite(peak) || peak <= 0.0f)
        return u"-inf"_s;
    // Full scale is 1.0: a peak of 0.5 gives -6.0. Peaks above 1.0 are capped and print 0.0, so
    // the level is not positive.
    const double level = 20.0 * std::log10(std::min(static_cast<double>(peak), 1.0));
    return QString::number(level, 'f', 1);
}

std::optional<QString> lastErrorPresenceSummary(const std::optional<QString>& lastError) {
    if (!lastError)
        return std::nullopt;
    // An error of nothing but white space counts as no error. Otherwise just the trimmed length
    // gets out: " disk full " becomes "present(len=9)".
    const QString trimmed = lastError->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return u"present(len="_s + QString::number(userPerceivedCharacterCount(trimmed)) + u')';
}

QStringList systemFailureTokens(const MeetingTrackCaptureReceipt& receipt) {
    // The test asks whether everAudible was recorded, not whether it is true: a recorded false
    // also gives "none". Without it the receipt cannot vouch that there was no failure.
    if (!receipt.systemFailure)
        return {u"system_failure="_s + (receipt.everAudible ? u"none"_s : u"unrecorded"_s)};
    const MeetingSystemAudioFailureReceipt& failure = *receipt.systemFailure;
    QStringList tokens{u"system_failure="_s + rawText(failure.kind),
                       u"system_failure_stage="_s + rawText(failure.stage)};
    // The domain is printed only together with a code; code 5 without a domain gives "other:5".
    if (failure.errorCode) {
        tokens.append(u"system_failure_error="_s + failure.errorDomain.value_or(u"other"_s) + u':' +
                      QString::number(*failure.errorCode));
    }
    if (failure.preflightGranted)
        tokens.append(u"system_failure_preflight="_s + (*failure.preflightGranted ? u"granted"_s : u"denied"_s));
    return tokens;
}

QStringList systemStreamTokens(const MeetingTrackCaptureReceipt& receipt) {
    // An empty list adds no token to the track's summary, unlike a receipt with zero
    // interruptions, which prints its zeros.
    if (!receipt.systemStreamInterruptions)
        return {};
    const MeetingSystemStreamInterruptionReceipt& stream = *receipt.systemStreamInterruptions;
    QStringList tokens{u"system_stream_interruptions="_s + QString::number(stream.interruptions),
                       u"system_stream_recovered="_s + QString::number(stream.recovered),
                       u"system_stream_gap_s="_s + QString::number(stream.gapSeconds, 'f', 1)};
    if (stream.lastErrorCode)
        tokens.append(u"system_stream_last_error=sck:"_s + QString::number(*stream.lastErrorCode));
    if (stream.gaveUp.value_or(false))
        tokens.append(u"system_stream_gave_up=true"_s);
    if (stream.gaveUpReason)
        tokens.append(u"system_stream_end_reason="_s + journalEndReasonText(*stream.gaveUpReason));
    // Absent and zero are treated alike here and below: the token appears only for a positive
    // count.
    if (stream.attemptTimeouts.value_or(0) > 0)
        tokens.append(u"system_stream_attempt_timeouts="_s + QString::number(*stream.attemptTimeouts));
    if (stream.stoppedWhileRestarting.value_or(0) > 0)
        tokens.append(u"system_stream_stopped_while_restarting="_s + QString::number(*stream.stoppedWhileRestarting));
    return tokens;
}

QString meetingTrackSummary(const QString& prefix, const std::optional<MeetingSessionJournal::TrackRecord>& track) {
    if (!track)
        return prefix + u"=none"_s;
    QStringList tokens{prefix + u'=' + rawText(track->state)};
    if (track->duration)
        tokens.append(prefix + u"_s="_s + QString::number(*track->duration, 'f', 1));
    // An absent and an empty window list both leave the token out.
    if (track->liveTranscriptionWindows && !track->liveTranscriptionWindows->isEmpty())
        tokens.append(journalWindowsToken(prefix, *track->liveTranscriptionWindows));
    if (track->captureReceipt) {
        const MeetingTrackCaptureReceipt& receipt = *track->captureReceipt;
        tokens.append(prefix + u"_peak_dbfs="_s + peakDBFSText(receipt.acoustic.peak));
        const std::optional<double>& audible = receipt.acoustic.lastAudibleOffsetSeconds;
        tokens.append(prefix + u"_last_audible_s="_s + (audible ? QString::number(*audible, 'f', 1) : u"none"_s));
        // The record's role, not the prefix, selects the extra tokens here and for the system
        // track below; the prefix just names them.
        if (track->role == MeetingSessionJournal::TrackRole::microphone) {
            // The category in effect wins over the requested one, which stands in when no
            // effective one was recorded.
            const std::optional<MeetingMicrophoneRouteCategory> route =
                receipt.effectiveSourceCategory ? receipt.effectiveSourceCategory : receipt.requestedSourceCategory;
            tokens.append(prefix + u"_route="_s + (route ? rawText(*route) : u"unrecorded"_s));
            if (receipt.routeFallback.value_or(false))
                tokens.append(prefix + u"_route_fallback=true"_s);
            if (receipt.microphoneRestarts && !receipt.microphoneRestarts->isEmpty())
                tokens.append(prefix + u"_restarts="_s + QString::number(receipt.microphoneRestarts->size()));
        }
        tokens.append(prefix + u"_first_frame="_s + journalOptionalBoolText(receipt.firstFrameReceived));
        tokens.append(prefix + u"_ever_audible="_s + journalOptionalBoolText(receipt.everAudible));
        if (track->role == MeetingSessionJournal::TrackRole::system) {
            // These tokens carry fixed "system_" names of their own and do not use the prefix.
            tokens.append(systemFailureTokens(receipt));
            tokens.append(systemStreamTokens(receipt));
        }
    }
    return tokens.join(u' ');
}

QString meetingSessionSummaryLine(const MeetingSessionJournal& journal) {
    // The first 8 characters are the first group of the UUID: 3f2504e0-4f89-... prints as
    // 3F2504E0, enough to tell sessions apart without giving the full id.
    const QString sessionText = journal.sessionID.toString(QUuid::WithoutBraces).toUpper();
    QStringList tokens{
        u"session="_s + sessionText.left(8),
        u"created="_s + journalDateText(journal.createdAt),
        u"updated="_s + journalDateText(journal.updatedAt),
        u"app="_s + journal.appVersion.value_or(u"?"_s) + u'(' + journal.appBuild.value_or(u"?"_s) + u')',
        u"lifecycle="_s + rawText(journal.lifecycle),
        u"stop="_s + (journal.stopTrigger ? rawText(*journal.stopTrigger) : u"unrecorded"_s),
        u"transcription="_s + rawText(journal.transcriptionState),
        meetingTrackSummary(u"system"_s, journal.systemTrack),
        meetingTrackSummary(u"mic"_s, journal.microphoneTrack),
    };
    // Added last and only when there is an error text, so a line without the token means that none
    // was stored or it was blank.
    if (const std::optional<QString> error = lastErrorPresenceSummary(journal.lastError))
        tokens.append(u"last_error="_s + *error);
    return tokens.join(u' ');
}
