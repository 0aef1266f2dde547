#pragma once

#include "meeting/capture/MeetingCaptureManager.h"
#include "ui/meetingpanel/MeetingCaptureStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the capture status section shows, for its view: declared inside the
// section, which hands it the root view's inputs. It observes the capture
// manager's published changes and recomputes everything from the inputs on
// each; a property notifies only when what it shows changed. GUI thread.
// Not final: QML derives its own element type from a creatable one.
class MeetingCaptureStatusViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The meeting's MeetingCaptureManager; none reads as a capture with both
    // sides present and silent.
    Q_PROPERTY(QObject* captureManager READ captureManager WRITE setCaptureManager NOTIFY captureManagerChanged)
    Q_PROPERTY(bool isSilent READ isSilent WRITE setIsSilent NOTIFY isSilentChanged)
    Q_PROPERTY(double transcriptLag READ transcriptLag WRITE setTranscriptLag NOTIFY transcriptLagChanged)
    // A LivePanelPhase as its int: 0 recording, 1 finishing, 2 stopped.
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY phaseChanged)
    // Why the meeting's files cannot be written; empty while they can.
    Q_PROPERTY(QString storageProblem READ storageProblem WRITE setStorageProblem NOTIFY storageProblemChanged)
    // The settings object that asks for the Screen Recording grant (a
    // ScreenRecordingGrantRequester); without one the link does nothing.
    Q_PROPERTY(QObject* grantRequester READ grantRequester WRITE setGrantRequester NOTIFY grantRequesterChanged)

    Q_PROPERTY(QString microphoneIcon READ microphoneIcon NOTIFY microphoneRowChanged)
    Q_PROPERTY(QString microphoneTitle READ microphoneTitle NOTIFY microphoneRowChanged)
    Q_PROPERTY(double microphoneLevel READ microphoneLevel NOTIFY microphoneRowChanged)
    Q_PROPERTY(bool microphoneUnavailable READ microphoneUnavailable NOTIFY microphoneRowChanged)
    Q_PROPERTY(QString microphoneUnavailableDescription READ microphoneUnavailableDescription
                   NOTIFY microphoneRowChanged)
    Q_PROPERTY(QString systemAudioIcon READ systemAudioIcon NOTIFY systemAudioRowChanged)
    Q_PROPERTY(QString systemAudioTitle READ systemAudioTitle NOTIFY systemAudioRowChanged)
    Q_PROPERTY(double systemAudioLevel READ systemAudioLevel NOTIFY systemAudioRowChanged)
    Q_PROPERTY(bool systemAudioUnavailable READ systemAudioUnavailable NOTIFY systemAudioRowChanged)
    Q_PROPERTY(QString systemAudioUnavailableDescription READ systemAudioUnavailableDescription
                   NOTIFY systemAudioRowChanged)

    Q_PROPERTY(bool hasStatusLine READ hasStatusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY statusLineChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusLineChanged)

    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
    Q_PROPERTY(bool hasRecovery READ hasRecovery NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeRecovery READ noticeRecovery NOTIFY noticeChanged)
    Q_PROPERTY(bool showsOpenSettings READ showsOpenSettings NOTIFY noticeChanged)
    Q_PROPERTY(QString openSettingsText READ openSettingsText CONSTANT)

public:
    explicit MeetingCaptureStatusViewModel(QObject* parent = nullptr);

    QObject* captureManager() const { return m_captureManager; }
    void setCaptureManager(QObject* manager);
    bool isSilent() const { return m_isSilent; }
    void setIsSilent(bool silent);
    double transcriptLag() const { return m_transcriptLag; }
    void setTranscriptLag(double seconds);
    int phase() const { return static_cast<int>(m_phase); }
    // A value outside the three phases is ignored.
    void setPhase(int phase);
    QString storageProblem() const { return m_storageProblem; }
    void setStorageProblem(const QString& text);
    QObject* grantRequester() const { return m_grantRequester; }
    void setGrantRequester(QObject* requester);

    const MeetingSourceLevelRow& microphoneRow() const { return m_microphone; }
    const MeetingSourceLevelRow& systemAudioRow() const { return m_systemAudio; }
    const std::optional<MeetingCaptureHealthNotice>& notice() const { return m_notice; }

    QString microphoneIcon() const { return m_microphone.icon; }
    QString microphoneTitle() const { return m_microphone.title; }
    double microphoneLevel() const { return m_microphone.level; }
    bool microphoneUnavailable() const { return m_microphone.unavailable; }
    QString microphoneUnavailableDescription() const { return m_microphone.unavailableDescription; }
    QString systemAudioIcon() const { return m_systemAudio.icon; }
    QString systemAudioTitle() const { return m_systemAudio.title; }
    double systemAudioLevel() const { return m_systemAudio.level; }
    bool systemAudioUnavailable() const { return m_systemAudio.unavailable; }
    QString systemAudioUnavailableDescription() const { return m_systemAudio.unavailableDescription; }

    bool hasStatusLine() const { return m_statusLine.has_value(); }
    QString statusIcon() const { return m_statusLine ? m_statusLine->icon : QString(); }
    QString statusText() const { return m_statusLine ? m_statusLine->text : QString(); }

    bool hasNotice() const { return m_notice.has_value(); }
    QString noticeIcon() const { return m_notice ? m_notice->icon : QString(); }
    QString noticeTitle() const { return m_notice ? m_notice->title : QString(); }
    bool hasRecovery() const { return m_notice && m_notice->recovery; }
    QString noticeRecovery() const { return hasRecovery() ? *m_notice->recovery : QString(); }
    bool showsOpenSettings() const { return m_showsOpenSettings; }
    QString openSettingsText() const;

    // The "Open Settings" link's action; returns at once.
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    void captureManagerChanged();
    void isSilentChanged();
    void transcriptLagChanged();
    void phaseChanged();
    void storageProblemChanged();
    void grantRequesterChanged();
    void microphoneRowChanged();
    void systemAudioRowChanged();
    void statusLineChanged();
    void noticeChanged();

private:
    // Recomputes every shown value from the inputs and the capture's
    // published state, and tells of those that changed.
    void refresh();
    const MeetingCaptureManager& capture() const;

    QPointer<MeetingCaptureManager> m_captureManager;
    QPointer<QObject> m_grantRequester;
    bool m_isSilent = false;
    double m_transcriptLag = 0;
    LivePanelPhase m_phase = LivePanelPhase::recording;
    QString m_storageProblem;
    // Stands for a missing capture manager.
    NullMeetingCaptureManager m_noCapture;

    MeetingSourceLevelRow m_microphone;
    MeetingSourceLevelRow m_systemAudio;
    std::optional<MeetingCaptureStatusLine> m_statusLine;
    std::optional<MeetingCaptureHealthNotice> m_notice;
    bool m_showsOpenSettings = false;
};
