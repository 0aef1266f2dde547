#pragma once

#include "meeting/capture/MeetingMissingOtherSideAudio.h"
#include "ui/detail/DetailMeetingServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class Message;
class VirevidState;

// Whether a meeting note's page tells the user that the other participants
// were not recorded, and why: worked out from the session's journal once
// each time the page appears, and not again while it stays open. When the
// recording permission is the cause, a later check may find it granted but
// waiting for a restart. Carries out the notice's two actions. GUI thread.
class DetailMissingOtherSideAudio final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the note's page")
    // The header shows the notice.
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY changed)
    // The cause as the number of its case (permission, unavailable,
    // neverAudible), which is the notice view's own status; meaningless
    // while no notice shows.
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(bool needsRestart READ needsRestart NOTIFY changed)
public:
    // What the header's link sets before it asks for the settings page.
    static constexpr char16_t kMeetingRecordingSettingsTarget[] = u"meeting_recording";
    // The reason the permission's check logs.
    static constexpr char16_t kResolutionReason[] = u"meeting_note_hint";
    // The tag of the restart's log lines.
    static constexpr char16_t kRestartLogTag[] = u"[ScreenRecording]";

    DetailMissingOtherSideAudio(VirevidState& state, DetailMeetingServices meeting, std::shared_ptr<Message> note,
                                QObject* parent = nullptr);
    ~DetailMissingOtherSideAudio() override;

    // Reads the journal of the note's session folder and classifies it;
    // every failure on the way (no session, no folder, an unreadable or
    // undecodable journal, another session's journal) is no notice,
    // silently. For the permission cause it starts the check whether a
    // restart would finish the grant; that check is not kept and goes on
    // when the page goes.
    void loadMissingOtherSideAudio();

    const std::optional<MeetingMissingOtherSideAudio>& missingOtherSideAudio() const { return m_status; }
    bool showsNotice() const { return m_status.has_value(); }
    int status() const;
    bool needsRestart() const { return m_needsRestart; }

    // The notice's link: the main window goes to its settings page and
    // scrolls to the meeting recording section.
    Q_INVOKABLE void openMeetingRecordingSettings();
    // The notice's restart button: quits and reopens the program unless it
    // is busy.
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> checkScreenRecordingRestartNeeded(QPointer<DetailMissingOtherSideAudio> self,
                                                               ScreenRecordingAccessResolver* resolver,
                                                               quint64 generation);
    void setStatus(std::optional<MeetingMissingOtherSideAudio> status, bool needsRestart);

    VirevidState& m_state;
    DetailMeetingServices m_meeting;
    std::shared_ptr<Message> m_note;
    std::optional<MeetingMissingOtherSideAudio> m_status;
    bool m_needsRestart = false;
    // Counts the loads, so that a check answers only the load that began it.
    quint64 m_loadGeneration = 0;
};
