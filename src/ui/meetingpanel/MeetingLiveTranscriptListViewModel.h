#pragma once

#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/MeetingTranscriptScrollEdges.h"
#include "ui/meetingpanel/MiniSegmentRowViewModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MeetingLiveListServices;

// The live transcript list of the meeting panel: its rows, one per displayed
// segment in reading order with the speaker chips of the row layout (from
// the first row on in a meeting that records the microphone), what the list shows
// around them (the hint while nothing is transcribed, the listening row
// until the meeting has stopped), whether it follows new text, and its copy.
// While the meeting is live, microphone text that only echoes the far side
// is hidden (with a memo kept for the list's life) unless the transcript
// already went through echo suppression or the user switched it off; the
// transcript itself is never changed. Each list view makes its own, so a
// fresh list starts pinned with an empty memo. GUI thread.
class MeetingLiveTranscriptListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/meetingpanel/MeetingLiveListServices.h")
    // A LiveMeetingTranscript; anything else counts as none. Typed as a
    // QObject so that the views can hand it on without registering the
    // coordinator's type with QML.
    Q_PROPERTY(QObject* transcript READ transcriptObject WRITE setTranscriptObject NOTIFY transcriptChanged)
    Q_PROPERTY(MeetingLiveListServices* services READ services WRITE setServices NOTIFY servicesChanged)
    // A LivePanelPhase: 0 recording, 1 finishing, 2 stopped.
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY phaseChanged)
    // One row per displayed segment.
    Q_PROPERTY(MiniSegmentRowViewModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasDisplayedSegments READ hasDisplayedSegments NOTIFY shownPartsChanged)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY shownPartsChanged)
    Q_PROPERTY(bool showsListeningRow READ showsListeningRow NOTIFY shownPartsChanged)
    Q_PROPERTY(QString listeningText READ listeningText NOTIFY shownPartsChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString copyMenuText READ copyMenuText CONSTANT)
    // The copy needs a clipboard, and text to copy.
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY shownPartsChanged)
    Q_PROPERTY(bool isPinnedToBottom READ isPinnedToBottom NOTIFY isPinnedToBottomChanged)

public:
    explicit MeetingLiveTranscriptListViewModel(QObject* parent = nullptr);

    LiveMeetingTranscript* transcript() const { return m_transcript; }
    void setTranscript(LiveMeetingTranscript* transcript);
    QObject* transcriptObject() const { return m_transcript; }
    void setTranscriptObject(QObject* transcript) { setTranscript(qobject_cast<LiveMeetingTranscript*>(transcript)); }
    MeetingLiveListServices* services() const { return m_services; }
    void setServices(MeetingLiveListServices* services);
    int phase() const { return m_phase; }
    void setPhase(int phase);

    MiniSegmentRowViewModel* rows() const { return m_rows; }
    bool hasDisplayedSegments() const { return !m_displayed.isEmpty(); }
    bool showsHint() const;
    bool showsListeningRow() const;
    QString listeningText() const;
    static QString hintText();
    static QString copyMenuText();
    bool canCopy() const;
    bool isPinnedToBottom() const { return m_tracker.isPinned(); }

    // The segments the list shows, in reading order (by start, the far side
    // first at equal starts).
    const QList<TranscriptSegment>& displayedSegments() const { return m_displayed; }
    const MeetingTranscriptScrollTracker& tracker() const { return m_tracker; }

    // The view's report of its edges after layout: the content's top and,
    // while the end marker exists, its top, in the viewport; and the visible
    // height. Only a change of the two edges counts.
    Q_INVOKABLE void reportScrollEdges(double top, bool hasBottom, double bottom, double visibleHeight);
    // The displayed segments in reading order as "[time] speaker: text"
    // lines, without silence and letterless text; nothing happens when none
    // is left.
    Q_INVOKABLE void copyTranscript();

    // The copy's text for these segments; empty when none holds words.
    static QString transcriptText(const QList<TranscriptSegment>& displayed);

Q_SIGNALS:
    void transcriptChanged();
    void servicesChanged();
    void phaseChanged();
    void shownPartsChanged();
    void isPinnedToBottomChanged();
    // The list should scroll, without animation, to its content's end.
    void scrollToEndRequested();

private:
    void refresh();
    double uptime() const;

    MiniSegmentRowViewModel* m_rows = nullptr;
    QPointer<LiveMeetingTranscript> m_transcript;
    QMetaObject::Connection m_transcriptConnection;
    QPointer<MeetingLiveListServices> m_services;
    int m_phase = 0;
    QList<TranscriptSegment> m_displayed;
    qsizetype m_storedCount = -1;
    MeetingEchoSuppression::Memo m_echoMemo;
    MeetingTranscriptScrollTracker m_tracker;
    MeetingTranscriptScrollEdges m_edges;
};
