#include "meeting/coordinator/MeetingCompletionRules.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kTailShareOfDuration = 0.2;
constexpr double kTailToleranceCapSeconds = 10.0;

void shiftTimes(TranscriptSegment& segment, double offset) {
    segment.startTime += offset;
    segment.endTime += offset;
    if (segment.sentences) {
        for (MeetingTimedSentence& sentence : *segment.sentences) {
            sentence.startTime += offset;
            sentence.endTime += offset;
        }
    }
}

} // namespace

bool meetingTrackNeedsTail(double durationSeconds, double coverageEnd) {
    return std::min(kTailShareOfDuration * durationSeconds, kTailToleranceCapSeconds) < durationSeconds - coverageEnd;
}

QString meetingStartDateText(const QDateTime& start) {
    // ASCII digits in every locale, as the note timestamps are written.
    return QLocale::c().toString(start.toLocalTime(), u"yyyy-MM-dd HH:mm"_s);
}

QString meetingCompletionTitle(const QString& appName, const QDateTime& start) {
    return appName + u" - "_s + meetingStartDateText(start);
}

bool isPrimarySideSegment(const TranscriptSegment& segment, const SpeakerLabel& primarySpeaker) {
    return segment.speaker.isMe() == primarySpeaker.isMe();
}

MeetingTailLeads meetingTailLeads(const std::optional<MeetingSessionJournal::TimelineLead>& lead,
                                  bool primaryIsMicrophone) {
    if (!lead || lead->sampleRate <= 0)
        return {};
    const double rate = lead->sampleRate;
    const double microphone = static_cast<double>(lead->microphoneSamples) / rate;
    const double system = static_cast<double>(lead->systemSamples) / rate;
    return {primaryIsMicrophone ? microphone : system, microphone};
}

MeetingFallbackLeads meetingFallbackLeads(const std::optional<MeetingSessionJournal::TimelineLead>& lead) {
    if (!lead || lead->sampleRate < 1)
        return {};
    const double difference =
        static_cast<double>(lead->systemSamples - lead->microphoneSamples) / static_cast<double>(lead->sampleRate);
    return {std::max(difference, 0.0), std::max(-difference, 0.0)};
}

std::optional<MeetingSessionJournal::TimelineLead>
meetingLeadToApply(const std::optional<MeetingSessionJournal::TimelineLead>& lead, bool hasMicrophoneTrack,
                   bool anchorIsMicrophone) {
    if (!lead || lead->appliedToManifest || lead->sampleRate < 1 ||
        (lead->systemSamples == 0 && lead->microphoneSamples == 0))
        return std::nullopt;
    MeetingSessionJournal::TimelineLead applied = *lead;
    applied.appliedToManifest = true;
    if (hasMicrophoneTrack)
        applied.combinedMicrophoneOffsetSamples =
            anchorIsMicrophone ? 0 : lead->systemSamples - lead->microphoneSamples;
    return applied;
}

double meetingMixOffsetSeconds(const std::optional<MeetingSessionJournal::TimelineLead>& lead) {
    if (!lead || !lead->appliedToManifest || !lead->combinedMicrophoneOffsetSamples || lead->sampleRate < 1)
        return 0;
    return static_cast<double>(*lead->combinedMicrophoneOffsetSamples) / static_cast<double>(lead->sampleRate);
}

QList<TranscriptSegment> shiftedBackByLead(QList<TranscriptSegment> segments, double lead) {
    if (lead == 0)
        return segments;
    for (TranscriptSegment& segment : segments)
        shiftTimes(segment, -lead);
    return segments;
}

void mergeTailSegments(QList<TranscriptSegment>& segments, const QList<TranscriptSegment>& tail,
                       bool microphoneSide, double tailStart) {
    segments.removeIf([&](const TranscriptSegment& segment) {
        return segment.speaker.isMe() == microphoneSide && segment.startTime >= tailStart;
    });
    segments.append(tail);
}
