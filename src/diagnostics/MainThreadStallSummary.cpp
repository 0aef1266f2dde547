/*
 * Formats the stored stalls as text lines for the diagnostics report. Records are printed in the
 * order given, so "newest last" in the header relies on the store's order.
 */
#include "diagnostics/MainThreadStallSummary.h"

#include "diagnostics/FixedDecimal.h"
#include "diagnostics/InternetDateTime.h"
#include "diagnostics/MainThreadStallStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The stall threshold as the header states it.
constexpr int kThresholdSeconds = 5;

// Recovery is tested first, so the launch only matters for open stalls. One from this launch may
// still be going on; one from another launch can no longer recover.
QString outcomeOf(const MainThreadStallRecord& record, const QUuid& launchID) {
    if (record.recovered)
        return u"recovered"_s;
    return record.launchID == launchID ? u"ongoing_or_unrecovered"_s : u"app_exited_during_stall"_s;
}

} // namespace

QStringList stallSummaryLines(const QList<MainThreadStallRecord>& records, const QUuid& launchID,
                              const QString& monitorState) {
    QStringList lines;
    // The values go into a single arg() call, which replaces all markers in one pass, so a percent
    // sign in the monitor state is not taken for a marker.
    lines.append(u"Main-thread stalls (> %1s; newest last, %2 of max %3; monitor=%4; stacks are image+offset or "
                 u"system symbols only — no audio, transcript text, filenames, or paths):"_s.arg(
                     QString::number(kThresholdSeconds), QString::number(records.size()),
                     QString::number(MainThreadStallStore::kRecordLimit), monitorState));
    if (records.isEmpty()) {
        lines.append(u"none recorded"_s);
        return lines;
    }
    for (const MainThreadStallRecord& record : records) {
        // An unrecovered stall lasted at least as long as last recorded.
        const QString duration =
            (record.recovered ? QString() : u">="_s) + formatTenths(record.durationSeconds);
        // An empty activity prints as "idle", so the field after "activity=" is not left blank.
        lines.append(u"stall at="_s + formatInternetDateTime(record.startedAt) + u" duration_s="_s + duration +
                     u" outcome="_s + outcomeOf(record, launchID) + u" app="_s + record.appVersion + u'(' +
                     record.appBuild + u") activity="_s +
                     (record.activity.isEmpty() ? u"idle"_s : record.activity.join(u',')) + u" stack="_s +
                     record.stackStatus + u" frames="_s + QString::number(record.frames.size()));
        for (const QString& frame : record.frames)
            lines.append(u"  "_s + frame);
    }
    return lines;
}
