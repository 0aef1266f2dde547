/*
 * Turns a note's text and timed lines into the page's paragraphs over several event-loop turns.
 * rebuildParagraphs snapshots the note under a new generation, runRebuild picks where the
 * paragraphs come from, and loadSegments applies a first stage and posts loadRemainingSegments for
 * the rest. Both stages ask isParagraphRebuildCurrent before touching m_paragraphs, and that
 * question can itself start a retry or give up the waiting edit. After a stage is applied the
 * order is fixed: derived data is refreshed, the signal goes out, then the waiting editor may
 * open.
 */
#include "ui/detail/DetailParagraphList.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/paragraphs/LoadedParagraphs.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Missing and empty timed lines count alike, so an empty string on the note also leads to
// recovery.
bool hasTimedLines(const std::optional<QString>& timestampedText) {
    return timestampedText && !timestampedText->isEmpty();
}

} // namespace

DetailParagraphList::DetailParagraphList(Services services, std::shared_ptr<Message> note, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_note(std::move(note)) {
    // The editor keeps a reference to this list. m_editor is the last member declared, so it is
    // destroyed first, while the members it can reach through that reference still exist.
    m_editor = std::make_unique<DetailParagraphEditor>(m_services.state, m_note, *this, m_services.editing);
    openPendingParagraphEdit = [this](bool isComplete) { m_editor->openPendingParagraphEdit(isComplete); };
    if (!m_services.recoverTimestamps) {
        QPointer<VirevidState> state(&m_services.state);
        m_services.recoverTimestamps = [state](std::shared_ptr<Message> message) {
            return state->dispatch().recoverTimestamps(std::move(message));
        };
    }
}

DetailParagraphList::~DetailParagraphList() = default;

// The old segments and range describe the replaced words, so they go before refresh(), which then
// flattens the list without this paragraph's times.
void DetailParagraphList::showEditedParagraph(int paragraphId, const QString& text) {
    for (TranscriptParagraph& paragraph : m_paragraphs) {
        if (paragraph.id != paragraphId)
            continue;
        paragraph.text = text;
        paragraph.originalSegments.clear();
        paragraph.rangeInMessageText.reset();
        refresh();
        Q_EMIT paragraphEdited(paragraphId);
        return;
    }
}

// The new generation takes effect at once, before the posted turn runs. Text and timed lines are
// copied now too, so a change of text between this call and the result shows up as a mismatch.
void DetailParagraphList::rebuildParagraphs(bool isRetry) {
    m_generation = QUuid::createUuid();
    Rebuild rebuild{m_generation, m_note->text(), m_note->timestampedText(), isRetry};
    m_services.state.postToEventLoop([self = QPointer(this), rebuild = std::move(rebuild)]() mutable {
        if (self)
            runRebuild(self, std::move(rebuild));
    });
}

// Not a plain query: with an edit waiting, a mismatch has effects. Say a rebuild started from text
// A and the note now holds B: a retry starts from B. If the note holds C when that retry delivers,
// the wait ends. The generation is tested first, so an overtaken rebuild leaves without starting a
// retry of its own.
bool DetailParagraphList::isParagraphRebuildCurrent(const QUuid& generation, const QString& text, bool isRetry) {
    if (generation != m_generation)
        return false;
    if (textsAreIdentical(m_note->text(), text))
        return true;
    // With no edit waiting the result is simply dropped, and no further rebuild starts from here.
    if (!m_paragraphsStale)
        return false;
    if (isRetry) {
        m_paragraphsStale = false;
        m_pendingEditParagraphId.reset();
        logLine(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change twice — stopped waiting"_s);
        return false;
    }
    logLine(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change — rebuilding once more"_s);
    rebuildParagraphs(true);
    return false;
}

// Static, with its parameters by value, so that the coroutine frame owns what it needs across the
// await and does not lean on a bare `this`. A QCoro task starts running at once, so the caller's
// check of the pointer holds up to the first suspension.
QCoro::Task<void> DetailParagraphList::runRebuild(QPointer<DetailParagraphList> self, Rebuild rebuild) {
    const std::shared_ptr<Message> note = self->m_note;
    // Speaker lines are turned into paragraphs from the text alone, so this branch comes before
    // the timed lines and spares such a note the recovery.
    if (note->meetingSessionID() && hasMeetingSpeakerLines(rebuild.text)) {
        QList<TranscriptParagraph> paragraphs = meetingSpeakerParagraphs(rebuild.text);
        if (paragraphs.isEmpty())
            self->applyWholeText(rebuild);
        else
            self->applyList(rebuild, std::move(paragraphs), true);
        co_return;
    }
    std::optional<QString> timed = rebuild.timestampedText;
    if (!hasTimedLines(timed)) {
        logLine(u"DetailedTranscriptionView: Timestamped text not found, generating..."_s);
        TimestampRecovery recover = self->m_services.recoverTimestamps;
        try {
            QCoro::Task<std::optional<QString>> recovering = recover(note);
            timed = co_await std::move(recovering);
        } catch (...) {
            // The recovery never fails on purpose; a fault is no timing.
            timed.reset();
        }
        // The list may have been destroyed during the await, so the pointer is tested again before
        // its next use.
        if (!self)
            co_return;
        if (!hasTimedLines(timed)) {
            logLine(u"DetailedTranscriptionView: Failed to get timestamped text. Showing full text."_s);
            self->applyWholeText(rebuild);
            co_return;
        }
    }
    self->writeBack(rebuild, *timed);
    self->loadSegments(rebuild, parseTimestampedSegments(*timed));
}

// Timings made for the note are kept on it, but only while it is still
// listed, still has none and still has the text they were made for.
void DetailParagraphList::writeBack(const Rebuild& rebuild, const QString& timestampedText) {
    if (!m_services.state.hasActiveMessage(m_note->id()) || hasTimedLines(m_note->timestampedText()))
        return;
    // Compares directly because isParagraphRebuildCurrent could start a retry or end the wait,
    // which keeping timings must not do.
    if (rebuild.generation != m_generation || !textsAreIdentical(m_note->text(), rebuild.text))
        return;
    m_note->setTimestampedText(timestampedText);
}

// The first stage shows whole paragraphs only, so that the second stage's
// appended ones are those the whole list has: it ends after the last of its
// lines that ends a paragraph, and the lines after it, already located, open
// the second stage. Where none of its lines ends one, it takes the next lines
// too, a stage's worth at a time, until one does.
void DetailParagraphList::loadSegments(const Rebuild& rebuild, const QList<TimedSegment>& segments) {
    if (segments.isEmpty()) {
        applyWholeText(rebuild);
        return;
    }
    QList<LocatedTimedLine> located;
    qsizetype cursor = 0;
    qsizetype shown = 0;
    // With 120 segments, the first pass locates 50. If the 47th line is the last to end a
    // paragraph, shown is 47, three lines are carried over and 70 segments remain. If none of the
    // 50 ends one, the next pass starts at 50, and 20 whole lines there make shown 70. Reaching
    // the end shows everything, which also ends the loop. located.size() doubles as an index into
    // segments, so each segment must yield one line.
    while (shown == 0) {
        const qsizetype from = located.size();
        const LocatedSegments batch = locateTimedSegments(
            rebuild.text, segments.sliced(from, std::min(kFirstStageSegments, segments.size() - from)), cursor);
        cursor = batch.cursor;
        located.append(batch.lines);
        if (located.size() == segments.size())
            shown = located.size();
        else if (const qsizetype whole = wholeParagraphLineCount(batch.lines, rebuild.text); whole > 0)
            shown = from + whole;
    }
    QList<TranscriptParagraph> paragraphs = buildTranscriptParagraphs(located.first(shown), rebuild.text, 0);
    // Counted before the move below empties the list. It is also the first paragraph id of the
    // second stage, so 12 paragraphs here make that stage start at 12.
    const int firstCount = int(paragraphs.size());
    const bool isComplete = shown == segments.size();
    if (!applyList(rebuild, std::move(paragraphs), isComplete))
        return;
    logLine(u"DetailedTranscriptionView: Loaded initial %1 paragraphs."_s.arg(firstCount));
    if (isComplete)
        return;
    // The remaining segments start after the located lines, not after the shown ones, because the
    // lines in between travel along as `carried`. The cursor goes with them so that locating
    // resumes where the first stage stopped.
    m_services.state.postToEventLoop([self = QPointer(this), rebuild, carried = located.sliced(shown),
                                      rest = segments.sliced(located.size()), cursor, firstCount]() mutable {
        if (self)
            self->loadRemainingSegments(rebuild, std::move(carried), rest, cursor, firstCount);
    });
}

void DetailParagraphList::loadRemainingSegments(const Rebuild& rebuild, QList<LocatedTimedLine> carried,
                                                const QList<TimedSegment>& segments, qsizetype cursor,
                                                int firstParagraphId) {
    // The carried lines come before the newly located ones, which keeps the lines in segment order
    // for building paragraphs.
    carried.append(locateTimedSegments(rebuild.text, segments, cursor).lines);
    QList<TranscriptParagraph> appended = buildTranscriptParagraphs(carried, rebuild.text, firstParagraphId);
    if (!isParagraphRebuildCurrent(rebuild.generation, rebuild.text, rebuild.isRetry))
        return;
    // Taken before the append, so it is the index of the first new paragraph. m_rangesText needs
    // no update: the matching generation means the first stage set it from this same rebuild.
    const int first = int(m_paragraphs.size());
    const int count = int(appended.size());
    m_paragraphs.append(std::move(appended));
    refresh();
    Q_EMIT paragraphsAppended(first, count);
    if (openPendingParagraphEdit)
        openPendingParagraphEdit(true);
    logLine(u"DetailedTranscriptionView: Loaded remaining %1 paragraphs."_s.arg(count));
}

// Returns false when the result was dropped, which keeps loadSegments from posting a second stage
// for it.
bool DetailParagraphList::applyList(const Rebuild& rebuild, QList<TranscriptParagraph> paragraphs, bool isComplete) {
    if (!isParagraphRebuildCurrent(rebuild.generation, rebuild.text, rebuild.isRetry))
        return false;
    // The text is set together with the list and before the signal, so a listener that reads a
    // range finds the text it belongs to.
    m_rangesText = rebuild.text;
    m_paragraphs = std::move(paragraphs);
    refresh();
    Q_EMIT paragraphsReplaced();
    if (openPendingParagraphEdit)
        openPendingParagraphEdit(isComplete);
    return true;
}

// The fallback takes the duration known when it is made.
void DetailParagraphList::applyWholeText(const Rebuild& rebuild) {
    const double duration = m_services.audioDuration ? m_services.audioDuration() : 0;
    applyList(rebuild, {wholeTextParagraph(rebuild.text, duration)}, true);
}

// Flattens from scratch after each change. Paragraphs without segments, such as a just edited one,
// add nothing.
void DetailParagraphList::refresh() {
    m_flattenedSegments.clear();
    for (const TranscriptParagraph& paragraph : std::as_const(m_paragraphs)) {
        for (const TranscriptParagraph::Segment& segment : paragraph.originalSegments)
            m_flattenedSegments.append({segment.startTime, segment.endTime});
    }
    if (refreshDerivedState)
        refreshDerivedState();
}
