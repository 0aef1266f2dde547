#pragma once

#include "ui/meetingpanel/MeetingLivePreviewDisplay.h"
#include "ui/meetingpanel/MeetingTranscriptScrollEdges.h"
#include "ui/meetingpanel/MiniSegmentRowViewModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class MeetingLiveListServices;

// The open tail of the live preview as rows: at most one line per track,
// keyed by its track, with its firm words and its provisional ones. GUI
// thread.
class MeetingLivePreviewTailModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the live preview list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TimeTextRole = Qt::UserRole + 1,
        ShowsSpeakerRole,
        SpeakerTextRole,
        DotToneRole,
        PaletteIndexRole,
        InkRole,
        GrayRole,
        AccessibleTextRole,
    };

    explicit MeetingLivePreviewTailModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // True when the lines differ from the ones shown (by the tail row
    // equality).
    bool setLines(const std::vector<MeetingLivePreviewBoard::TailLine>& lines);

    // The segment a line is shown as: the local user for the microphone,
    // the far side without a name for the system audio.
    static SpeakerLabel speaker(MeetingAudioStream stream);
    // The whole line as read aloud: the firm words, a space, the provisional ones.
    static QString lineText(const MeetingLivePreviewBoard::TailLine& line);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<MeetingLivePreviewTailRow> m_rows;
};

// The live preview list of the meeting panel: the preview's settled rows as
// segment rows, its open tail under them, then the listening row or, before
// anything was heard, the idle hint; whether it follows new text, and its
// copy. Each list view makes its own, so a fresh list starts pinned. GUI
// thread.
class MeetingLivePreviewListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/meetingpanel/MeetingLiveListServices.h")
    // A MeetingLivePreviewFeed and a MeetingLivePreviewTail; anything else
    // counts as none. Typed as QObjects so that the views can hand them on
    // without registering the preview's types with QML.
    Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY feedChanged)
    Q_PROPERTY(QObject* tail READ tailObject WRITE setTailObject NOTIFY tailChanged)
    Q_PROPERTY(MeetingLiveListServices* services READ services WRITE setServices NOTIFY servicesChanged)
    // A LivePanelPhase: 0 recording, 1 finishing, 2 stopped.
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY phaseChanged)
    // One row per settled preview row.
    Q_PROPERTY(MiniSegmentRowViewModel* rows READ rows CONSTANT)
    Q_PROPERTY(MeetingLivePreviewTailModel* tailRows READ tailRows CONSTANT)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY statusChanged)
    // What follows the tail: a Status.
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool showsListeningRow READ showsListeningRow NOTIFY statusChanged)
    Q_PROPERTY(bool showsIdleHint READ showsIdleHint NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString copyMenuText READ copyMenuText CONSTANT)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY servicesChanged)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY isPinnedChanged)

public:
    // After the tail: nothing (stopped), the listening row, or the idle hint
    // (recording, nothing heard yet).
    enum class Status { none, listening, idleHint };
    Q_ENUM(Status)

    explicit MeetingLivePreviewListViewModel(QObject* parent = nullptr);

    MeetingLivePreviewFeed* feed() const { return m_feed; }
    void setFeed(MeetingLivePreviewFeed* feed);
    MeetingLivePreviewTail* tail() const { return m_tail; }
    void setTail(MeetingLivePreviewTail* tail);
    QObject* feedObject() const { return m_feed; }
    void setFeedObject(QObject* feed) { setFeed(qobject_cast<MeetingLivePreviewFeed*>(feed)); }
    QObject* tailObject() const { return m_tail; }
    void setTailObject(QObject* tail) { setTail(qobject_cast<MeetingLivePreviewTail*>(tail)); }
    MeetingLiveListServices* services() const { return m_services; }
    void setServices(MeetingLiveListServices* services);
    int phase() const { return m_phase; }
    void setPhase(int phase);
    MiniSegmentRowViewModel* rows() const { return m_rows; }
    MeetingLivePreviewTailModel* tailRows() const { return m_tailRows; }

    bool hasRows() const { return m_rows->count() > 0; }
    int status() const { return static_cast<int>(currentStatus()); }
    Status currentStatus() const;
    bool showsListeningRow() const { return currentStatus() == Status::listening; }
    bool showsIdleHint() const { return currentStatus() == Status::idleHint; }
    QString statusText() const;
    static QString copyMenuText();
    bool canCopy() const { return m_services != nullptr; }
    bool isPinned() const { return m_tracker.isPinned(); }
    const MeetingTranscriptScrollTracker& tracker() const { return m_tracker; }

    // The segment shown for a preview row: the row's identifier, the local
    // user for the microphone and the far side without a name otherwise,
    // starting and ending at the row's start.
    static TranscriptSegment rowSegment(const MeetingLivePreviewBoard::Row& row);

    // As the transcript list's: both edges in the viewport, and the visible
    // height.
    Q_INVOKABLE void reportScrollEdges(double top, bool hasBottom, double bottom, double visibleHeight);
    // The feed's copy text onto the clipboard; nothing when it is empty.
    Q_INVOKABLE void copyPreviewText();

Q_SIGNALS:
    void feedChanged();
    void tailChanged();
    void servicesChanged();
    void phaseChanged();
    void statusChanged();
    void isPinnedChanged();
    // The list should scroll, without animation, to its content's end.
    void scrollToEndRequested();

private:
    void refreshRows();
    void refreshTail();
    void follow();
    double uptime() const;

    QPointer<MeetingLivePreviewFeed> m_feed;
    QPointer<MeetingLivePreviewTail> m_tail;
    QMetaObject::Connection m_feedConnection;
    QList<QMetaObject::Connection> m_tailConnections;
    QPointer<MeetingLiveListServices> m_services;
    int m_phase = 0;
    MiniSegmentRowViewModel* m_rows = nullptr;
    MeetingLivePreviewTailModel* m_tailRows = nullptr;
    std::optional<qint64> m_lastRowID;
    MeetingTranscriptScrollTracker m_tracker;
    MeetingTranscriptScrollEdges m_edges;
};
