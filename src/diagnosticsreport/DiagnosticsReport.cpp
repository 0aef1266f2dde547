/*
 * Assembles the report as a list of text elements joined with line feeds, in a fixed order. Some
 * elements come from the callbacks and the app state; the receipts and meeting sections are made
 * here, each by collecting dated entries, sorting them oldest first and printing the tail that
 * fits the limit. A text callback that is not set yields an empty element and a state that answers
 * none yields an "unavailable" line, so the layout holds when a source is absent.
 */
#include "diagnosticsreport/DiagnosticsReport.h"

#include "diagnosticsreport/DiagnosticsReportState.h"
#include "diagnosticsreport/MeetingSessionSummaryLine.h"
#include "diagnosticsreport/TranscriptionReceiptLine.h"
#include "library/record/Message.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <algorithm>
#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct DatedJournal {
    double updatedAt = 0;
    MeetingSessionJournal journal;
};

// Seconds since 1970, so 1500 ms gives 1.5. A journal without a valid update time counts as 0: it
// sorts before those updated after 1970 and is the first to fall outside the limit.
double journalUpdatedAt(const MeetingSessionJournal& journal) {
    return journal.updatedAt.isValid() ? static_cast<double>(journal.updatedAt.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

} // namespace

// The sources hold references to the state and the file access, so both must outlive the report.
DiagnosticsReport::DiagnosticsReport(Sources sources) : m_sources(std::move(sources)) {}

// Fixed text, not derived from the sources: a new kind of content in build has to be named here
// too.
QString DiagnosticsReport::contentsStatement() {
    return u"This report contains: the application version, operating system and processor architecture; the "
           u"locale; the selected speech model; the permission states; the input device's category and sample "
           u"rate (never its name); stable error codes; the reason of the last refused import (with error codes, "
           u"free space and the kind of library location when saving the history index failed); a bounded list "
           u"of Voice Typing lifecycle events; structured transcription route receipts (backend, language route, "
           u"segmentation, coverage and outcome class); meeting capture and detection counters (window counts "
           u"only); and main-thread stall stacks (library and offset only)."_s;
}

QString DiagnosticsReport::exclusionStatement() {
    return u"It does not contain audio, transcript text, clipboard content, filenames, window titles or personal "
           u"file paths."_s;
}

QString DiagnosticsReport::transcriptionReceiptsSection(const QList<std::shared_ptr<Message>>& notes,
                                                        qsizetype limit) const {
    const QString noSpeech = m_sources.noSpeechText ? m_sources.noSpeechText() : QString();
    // Only the kept receipts are printed, so the lines are built after the
    // sort: the order and the heading depend on the receipt times alone.
    struct Dated {
        double createdAt = 0;
        // Borrowed from the caller's list, whose shared pointers keep the note alive during the
        // call.
        const Message* note = nullptr;
    };
    // Null notes and notes without a receipt are dropped here, so the total in the heading counts
    // receipts, not notes.
    std::vector<Dated> dated;
    for (const std::shared_ptr<Message>& note : notes) {
        if (note && note->asrRouteReceipt())
            dated.push_back({note->asrRouteReceipt()->createdAt, note.get()});
    }
    // Stable, so receipts with equal times stay in the order of the list.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& left, const Dated& right) { return left.createdAt < right.createdAt; });
    const qsizetype total = static_cast<qsizetype>(dated.size());
    // Keeps the start of the tail inside the vector. With 60 receipts and a limit of 50 the loop
    // starts at index 10; a limit of 0 or less leaves just the heading.
    const qsizetype kept = std::clamp<qsizetype>(limit, 0, total);

    QStringList lines{u"Transcription receipts (newest last, "_s + QString::number(kept) + u" of "_s +
                      QString::number(total) + u"; no audio, transcript text, filenames, or paths):"_s};
    for (auto it = dated.cend() - kept; it != dated.cend(); ++it) {
        if (const std::optional<TranscriptionReceiptLine> line = transcriptionReceiptLine(*it->note, noSpeech))
            lines.append(line->line);
    }
    return lines.join(u'\n');
}

QString DiagnosticsReport::meetingSessionsSection(qsizetype limit) const {
    const QStringList folders = m_sources.meetingSessionFolders ? m_sources.meetingSessionFolders() : QStringList();
    std::vector<DatedJournal> journals;
    qsizetype unreadable = 0;
    for (const QString& folder : folders) {
        // Caught per folder, so one bad journal does not cost the report the others.
        try {
            MeetingSessionJournal journal = readMeetingSessionJournal(folder, m_sources.files);
            // Read before the journal is moved into the vector.
            const double updatedAt = journalUpdatedAt(journal);
            journals.push_back({updatedAt, std::move(journal)});
        } catch (const std::exception&) {
            ++unreadable;
        }
    }
    std::stable_sort(journals.begin(), journals.end(), [](const DatedJournal& left, const DatedJournal& right) {
        return left.updatedAt < right.updatedAt;
    });
    const qsizetype total = static_cast<qsizetype>(journals.size());
    // Unreadable folders are not in the total: 12 folders with 2 unreadable and a limit of 10
    // print "10 of 10 journals, 2 unreadable".
    const qsizetype kept = std::clamp<qsizetype>(limit, 0, total);

    QString heading = u"Meeting sessions (newest last, "_s + QString::number(kept) + u" of "_s +
                      QString::number(total) + u" journals"_s;
    if (unreadable > 0)
        heading += u", "_s + QString::number(unreadable) + u" unreadable"_s;
    heading += u"; session ids truncated, no transcript text, filenames, or paths):"_s;
    QStringList lines{heading};
    for (auto it = journals.cend() - kept; it != journals.cend(); ++it)
        lines.append(meetingSessionSummaryLine(it->journal));
    return lines.join(u'\n');
}

QString DiagnosticsReport::build(const QString& entryName) const {
    const auto call = [](const std::function<QString()>& source) { return source ? source() : QString(); };
    const auto lines = [](const std::function<QStringList()>& source) {
        return source ? source().join(u'\n') : QString();
    };

    // An empty element becomes a blank line between sections. The Voice Typing body brings its own
    // line feed, so two blank lines follow it.
    QStringList elements{u"Murmurscribe Privacy-Safe Diagnostics"_s, contentsStatement(), exclusionStatement(), {}};
    elements.append(m_sources.supportContext ? m_sources.supportContext(entryName) : QString());
    elements.append(QString());
    elements.append(call(m_sources.voiceTypingReportBody));
    elements.append(QString());
    // The state is asked twice: it may be gone by the second question.
    if (const std::optional<QList<std::shared_ptr<Message>>> notes = m_sources.state.liveNotes())
        elements.append(transcriptionReceiptsSection(*notes, kReceiptLimit));
    else
        elements.append(u"Transcription receipts: unavailable (app state not ready)"_s);
    elements.append(QString());
    if (const std::optional<QStringList> history = m_sources.state.systemSpeechAssetHistoryLines())
        elements.append(history->join(u'\n'));
    else
        elements.append(u"System speech model state history: unavailable (app state not ready)"_s);
    elements.append(QString());
    // No empty element comes between these two: detection and sessions read as one block.
    elements.append(call(m_sources.meetingDetectionSummary));
    elements.append(meetingSessionsSection(kSessionLimit));
    elements.append(QString());
    elements.append(lines(m_sources.stallSummaryLines));
    elements.append(QString());
    elements.append(lines(m_sources.persistenceSummaryLines));
    return elements.join(u'\n');
}
