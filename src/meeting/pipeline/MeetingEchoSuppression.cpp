#include "meeting/pipeline/MeetingEchoSuppression.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "meeting/coordinator/MeetingCoordinatorSupport.h"
#include "platform/settings/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

NullMeetingEchoSuppression::NullMeetingEchoSuppression(const SettingsStore& defaults, const Clock& clock)
    : m_defaults(defaults), m_clock(clock) {}

MeetingEchoSuppressionOutcome NullMeetingEchoSuppression::apply(const QList<TranscriptSegment>& segments,
                                                                MeetingEchoSuppressionPass pass) {
    const QString key = QString::fromLatin1(kDisabledKey);
    MeetingEchoSuppressionOutcome outcome;
    outcome.segments = segments;
    outcome.receipt.pass = pass;
    outcome.receipt.disabledByDefaults = m_defaults.boolValue(key, false);
    outcome.receipt.recordedAt = meetingDateAt(m_clock.nowSeconds());
    const QString stats = describeEchoSuppressionStats(outcome.receipt.stats);
    if (outcome.receipt.disabledByDefaults)
        logLine(u"MeetingEchoSuppression",
                u"pass="_s + rawText(pass) + u" DISABLED by defaults key "_s + key + u" — would have: "_s + stats);
    else
        logLine(u"MeetingEchoSuppression", u"pass="_s + rawText(pass) +
                                               u" not run: this build has no echo suppression; segments kept as they are"_s);
    return outcome;
}

QString describeEchoSuppressionStats(const MeetingEchoSuppressionStats& stats) {
    QString text = u"micSegments=%1 withRemoteContext=%2 micUnits=%3 droppedStrong=%4 droppedContext=%5 "
                   u"protectedWeak=%6 nearMiss=%7 directionRejected=%8 droppedSegments=%9 trimmedSegments=%10"_s
                       .arg(stats.micSegments)
                       .arg(stats.micSegmentsWithRemoteContext)
                       .arg(stats.micUnits)
                       .arg(stats.droppedStrongUnits)
                       .arg(stats.droppedContextUnits)
                       .arg(stats.protectedWeakMatches)
                       .arg(stats.nearMissUnits)
                       .arg(stats.directionRejectedUnits)
                       .arg(stats.droppedSegments)
                       .arg(stats.trimmedSegments);
    if (stats.droppedMatchedRatioMin)
        text += u" ratioMin=%1"_s.arg(*stats.droppedMatchedRatioMin, 0, 'f', 3);
    if (stats.droppedMatchedRatioMean)
        text += u" ratioMean=%1"_s.arg(*stats.droppedMatchedRatioMean, 0, 'f', 3);
    return text;
}
