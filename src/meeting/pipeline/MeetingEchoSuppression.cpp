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
    return stats.logSummary();
}
