#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class Message;
class MeetingTranscriptStorage;

// The markers the user set during a meeting, shown above the note's
// transcript as a row of chips that each play from their marker. Read from
// the session's manifest when the page appears, never while it stays open:
// markers added meanwhile show the next time. GUI thread.
class DetailMeetingMarkers final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the note's page")
    // False: the page shows no marker card.
    Q_PROPERTY(bool hasMarkers READ hasMarkers NOTIFY markersChanged)
    // One map per chip, in order: "id", "time" (the marker's clock time),
    // "title" (empty for none), "help" (the tooltip) and "accessibleName".
    Q_PROPERTY(QVariantList chips READ chips NOTIFY markersChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle CONSTANT)
public:
    // `playFromTime` starts the page's playback at a time, playing or not.
    DetailMeetingMarkers(MeetingTranscriptStorage* store, std::shared_ptr<Message> note,
                         std::function<void(double)> playFromTime, QObject* parent = nullptr);
    ~DetailMeetingMarkers() override;

    // Loads the markers of the note's session folder (the folder of its
    // audio when it holds the manifest) for its session; a note that is
    // not a meeting, has no session or folder, or whose manifest cannot be
    // read, belongs to another session or to a deleted meeting, has none.
    // Nothing is logged: a missing card is the whole answer.
    void loadMeetingMarkers();

    const QList<MeetingMarker>& meetingMarkers() const { return m_markers; }
    bool hasMarkers() const { return !m_markers.isEmpty(); }
    QVariantList chips() const;
    static QString sectionTitle();

    // The chip at `index` plays from its marker; nothing for another index.
    Q_INVOKABLE void playFromMarker(int index);

Q_SIGNALS:
    void markersChanged();

private:
    MeetingTranscriptStorage* m_store;
    std::shared_ptr<Message> m_note;
    std::function<void(double)> m_playFromTime;
    QList<MeetingMarker> m_markers;
};

// The chip's tooltip: "Jump to marker at <time>".
QString meetingMarkerJumpHelp(const MeetingMarker& marker);
// The chip's spoken name: the tooltip and the title, the empty ones left
// out, joined by ", ".
QString meetingMarkerAccessibleName(const MeetingMarker& marker);
