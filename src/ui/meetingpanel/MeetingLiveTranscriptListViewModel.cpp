/*
 * Turns the stored transcript into the sorted, optionally echo-filtered rows the list draws, and
 * decides when the view scrolls to the end. New rows come only from refresh, which runs when the
 * transcript changes or is replaced and when the services are set. The phase affects just the
 * parts around the rows, so setting it sends signals and leaves them alone. Scroll reports feed
 * the tracker, which refresh asks whether new text should be followed.
 */
#include "ui/meetingpanel/MeetingLiveTranscriptListViewModel.h"

#include "core/Clock.h"
#include "meeting/store/MeetingRecordOrdering.h"
#include "platform/clipboard/Pasteboard.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/LivePanelPhase.h"
#include "ui/meetingpanel/LivePanelTexts.h"
#include "ui/meetingpanel/MeetingLiveListServices.h"
#include "ui/meetingpanel/MeetingLiveListTexts.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

MeetingLiveTranscriptListViewModel::MeetingLiveTranscriptListViewModel(QObject* parent)
    : QObject(parent), m_rows(new MiniSegmentRowViewModel(this)) {}

void MeetingLiveTranscriptListViewModel::setTranscript(LiveMeetingTranscript* transcript) {
    if (m_transcript == transcript)
        return;
    // Without this the previous transcript would go on triggering refresh. On the first call the
    // connection is still empty and nothing is disconnected.
    QObject::disconnect(m_transcriptConnection);
    m_transcript = transcript;
    if (transcript) {
        m_transcriptConnection =
            connect(transcript, &LiveMeetingTranscript::changed, this, &MeetingLiveTranscriptListViewModel::refresh);
    }
    Q_EMIT transcriptChanged();
    refresh();
}

void MeetingLiveTranscriptListViewModel::setServices(MeetingLiveListServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
    refresh();
}

void MeetingLiveTranscriptListViewModel::setPhase(int phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    // The hint, the listening row and its text read the phase but notify through this signal, so
    // it goes out although no segment changed.
    Q_EMIT shownPartsChanged();
}

bool MeetingLiveTranscriptListViewModel::showsHint() const {
    return m_displayed.isEmpty() && m_phase == static_cast<int>(LivePanelPhase::recording);
}

bool MeetingLiveTranscriptListViewModel::showsListeningRow() const {
    return !m_displayed.isEmpty() && m_phase != static_cast<int>(LivePanelPhase::stopped);
}

QString MeetingLiveTranscriptListViewModel::listeningText() const {
    return m_phase == static_cast<int>(LivePanelPhase::recording) ? MeetingLiveListTexts::kListening.text()
                                                                  : LivePanelTexts::kProcessingAudio.text();
}

QString MeetingLiveTranscriptListViewModel::hintText() {
    return MeetingLiveListTexts::kListeningHint.text();
}

QString MeetingLiveTranscriptListViewModel::copyMenuText() {
    return MeetingLiveListTexts::kCopyTranscript.text();
}

bool MeetingLiveTranscriptListViewModel::canCopy() const {
    return m_services && !m_displayed.isEmpty();
}

double MeetingLiveTranscriptListViewModel::uptime() const {
    return (m_services ? m_services->clock() : SystemClock::shared()).monotonicSeconds();
}

void MeetingLiveTranscriptListViewModel::refresh() {
    // Taken before the list is replaced: refresh sends shownPartsChanged only when the list turns
    // from empty to filled or back.
    const bool hadDisplayed = !m_displayed.isEmpty();
    if (!m_transcript) {
        m_displayed.clear();
        m_rows->setEntries({});
        // Minus one means no count seen yet. A transcript that then arrives with 5 segments only
        // records the 5; growth to 6 is the first change.
        m_storedCount = -1;
        if (hadDisplayed)
            Q_EMIT shownPartsChanged();
        return;
    }
    const MeetingTranscript& transcript = m_transcript->transcript();
    // Read at every redraw: the switch has no control in the program, and
    // whoever sets it expects the panel to follow.
    const bool disabled = m_services && MeetingEchoSuppression::kDisabledSetting.read(m_services->defaults());
    if (!transcript.echoSuppression && !disabled)
        m_displayed = MeetingEchoSuppression::suppress(transcript.segments, &m_echoMemo).segments;
    else
        m_displayed = transcript.segments;
    // The two sides' analysers finish their sentences whenever each is done,
    // so the transcript holds them as they arrived; the list reads in time
    // order, a late sentence going in where it belongs. Nearly always
    // sorted already, which the check finds in one pass.
    if (!std::is_sorted(m_displayed.cbegin(), m_displayed.cend(), transcriptSegmentPrecedes))
        m_displayed = sortedTranscriptSegments(std::move(m_displayed));

    QList<MiniSegmentRowViewModel::Entry> entries;
    entries.reserve(m_displayed.size());
    // The id has to come first: braces evaluate from left to right, and the segment is moved from
    // right after its id is read.
    for (MiniSegmentRow::Layout::Row& row : MiniSegmentRow::Layout::rows(m_displayed, transcript.hasMicTrack))
        entries.append({row.segment.id, MiniSegmentRow{std::move(row.segment), row.showsSpeaker}});
    m_rows->setEntries(std::move(entries));
    if (hadDisplayed != !m_displayed.isEmpty())
        Q_EMIT shownPartsChanged();

    // Only a change in the number of stored segments follows (an edited text
    // does not); the first look at a transcript is not a change.
    const qsizetype stored = transcript.segments.size();
    // Segments hidden as echoes count too: going from 4 stored to 5 is a change even if the list
    // still shows 4 rows. So is a drop to 3.
    const bool countChanged = m_storedCount >= 0 && stored != m_storedCount;
    m_storedCount = stored;
    if (countChanged && stored > 0 && m_tracker.beginFollowing(uptime()))
        Q_EMIT scrollToEndRequested();
}

void MeetingLiveTranscriptListViewModel::reportScrollEdges(double top, bool hasBottom, double bottom,
                                                       double visibleHeight) {
    // Without an end marker the bottom value is dropped, so reports that differ only in that
    // number compare equal and the later one is ignored.
    const MeetingTranscriptScrollEdges edges{top, hasBottom ? std::optional<double>(bottom) : std::nullopt};
    if (edges == m_edges)
        return;
    m_edges = edges;
    if (m_tracker.edgesChanged(edges, visibleHeight, uptime()))
        Q_EMIT isPinnedToBottomChanged();
}

QString MeetingLiveTranscriptListViewModel::transcriptText(const QList<TranscriptSegment>& displayed) {
    // A throwaway transcript around the segments, made to reuse the filter in spokenText.
    MeetingTranscript shown;
    shown.segments = displayed;
    QStringList lines;
    for (const TranscriptSegment& segment : shown.spokenText()) {
        lines.append(u'[' + MiniSegmentRowViewModel::timeText(segment) + u"] "_s + segment.speaker.displayName() +
                     u": "_s + segment.text);
    }
    return lines.join(u'\n');
}

void MeetingLiveTranscriptListViewModel::copyTranscript() {
    if (!m_services)
        return;
    const QString text = transcriptText(m_displayed);
    // Checked before the clipboard is cleared, so a list without words leaves its earlier content
    // in place. canCopy can be true even then, as it only asks whether there are segments.
    if (text.isEmpty())
        return;
    Pasteboard& pasteboard = m_services->pasteboard();
    pasteboard.clearContents();
    pasteboard.setString(text);
}
