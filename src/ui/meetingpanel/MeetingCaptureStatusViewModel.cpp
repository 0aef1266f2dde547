/*
 * Turns the capture manager's published state and the values set by the view into the rows, status
 * line and notice shown for a meeting's capture. A setter ignores an unchanged value, otherwise
 * stores it, emits its signal and, save for the grant requester, calls refresh(). refresh() builds
 * a temporary section from all inputs, compares its results with the stored ones and signals just
 * the differences. The getters read those stored results, so nothing is computed when the view
 * reads a property.
 */
#include "ui/meetingpanel/MeetingCaptureStatusViewModel.h"

#include "meeting/settings/ScreenRecordingGrantRequester.h"
#include "ui/meetingpanel/MeetingCaptureStatusTexts.h"

#include <cmath>

MeetingCaptureStatusViewModel::MeetingCaptureStatusViewModel(QObject* parent) : QObject(parent) {
    refresh();
}

void MeetingCaptureStatusViewModel::setCaptureManager(QObject* manager) {
    // The cast gives null for an object of another type, which then counts as no manager.
    auto* capture = qobject_cast<MeetingCaptureManager*>(manager);
    if (capture == m_captureManager)
        return;
    // Cuts every link from the old manager to this object at once; left connected, it would go on
    // triggering refreshes.
    if (m_captureManager)
        disconnect(m_captureManager, nullptr, this, nullptr);
    m_captureManager = capture;
    if (capture) {
        // The flags of a missing side have no signal of their own: the
        // capture sets them at its start and publishes levels from then on,
        // so every published change re-reads all of it.
        using Self = MeetingCaptureStatusViewModel;
        connect(capture, &MeetingCaptureManager::systemAudioLevelChanged, this, &Self::refresh);
        connect(capture, &MeetingCaptureManager::microphoneLevelChanged, this, &Self::refresh);
        connect(capture, &MeetingCaptureManager::healthWarningChanged, this, &Self::refresh);
        connect(capture, &MeetingCaptureManager::lostSidesChanged, this, &Self::refresh);
        connect(capture, &MeetingCaptureManager::isCapturingChanged, this, &Self::refresh);
        connect(capture, &MeetingCaptureManager::capturedDurationChanged, this, &Self::refresh);
        // A manager that goes first leaves the section showing nothing.
        connect(capture, &QObject::destroyed, this, &Self::refresh, Qt::QueuedConnection);
    }
    Q_EMIT captureManagerChanged();
    refresh();
}

void MeetingCaptureStatusViewModel::setIsSilent(bool silent) {
    if (silent == m_isSilent)
        return;
    m_isSilent = silent;
    Q_EMIT isSilentChanged();
    refresh();
}

void MeetingCaptureStatusViewModel::setTranscriptLag(double seconds) {
    // NaN compares unequal to itself, so without the second test a repeated NaN would signal each
    // time.
    if (seconds == m_transcriptLag || (std::isnan(seconds) && std::isnan(m_transcriptLag)))
        return;
    m_transcriptLag = seconds;
    Q_EMIT transcriptLagChanged();
    refresh();
}

void MeetingCaptureStatusViewModel::setPhase(int phase) {
    // The range is checked before the cast, so m_phase holds one of the three phases: 3 or -1
    // returns here and the old phase stays, without a signal.
    if (phase < static_cast<int>(LivePanelPhase::recording) || phase > static_cast<int>(LivePanelPhase::stopped))
        return;
    const auto next = static_cast<LivePanelPhase>(phase);
    if (next == m_phase)
        return;
    m_phase = next;
    Q_EMIT phaseChanged();
    refresh();
}

void MeetingCaptureStatusViewModel::setStorageProblem(const QString& text) {
    if (text == m_storageProblem)
        return;
    m_storageProblem = text;
    Q_EMIT storageProblemChanged();
    refresh();
}

void MeetingCaptureStatusViewModel::setGrantRequester(QObject* requester) {
    if (requester == m_grantRequester)
        return;
    // No refresh follows, as no shown value depends on the requester; its type is tested when the
    // link is used.
    m_grantRequester = requester;
    Q_EMIT grantRequesterChanged();
}

QString MeetingCaptureStatusViewModel::openSettingsText() const {
    return MeetingCaptureStatusTexts::kOpenSettings.text();
}

void MeetingCaptureStatusViewModel::openSettings() {
    // A requester that is null, destroyed or of another type makes the cast null, and the call
    // does nothing.
    if (auto* settings = dynamic_cast<ScreenRecordingGrantRequester*>(m_grantRequester.data()))
        MeetingCaptureStatusSection::openSettings(*settings);
}

const MeetingCaptureManager& MeetingCaptureStatusViewModel::capture() const {
    // The QPointer clears itself when the manager is destroyed, so the refresh queued by that
    // reads m_noCapture instead.
    if (m_captureManager)
        return *m_captureManager;
    return m_noCapture;
}

void MeetingCaptureStatusViewModel::refresh() {
    // An empty storage text is passed as nullopt, so the section sees no problem rather than a
    // problem without words.
    const MeetingCaptureStatusSection section{
        capture(), m_isSilent, m_transcriptLag, m_phase,
        m_storageProblem.isEmpty() ? std::nullopt : std::optional<QString>(m_storageProblem)};
    // All results come from the same section and are taken before any member changes.
    MeetingSourceLevelRow microphone = section.microphoneRow();
    MeetingSourceLevelRow systemAudio = section.systemAudioRow();
    std::optional<MeetingCaptureStatusLine> statusLine = section.statusLine();
    std::optional<MeetingCaptureHealthNotice> notice = section.healthNotice();
    const bool showsOpenSettings = section.showsOpenSettings();

    // A level that is not a number never equals itself; it changes nothing
    // the row shows when the one before was not a number either.
    const auto sameRow = [](const MeetingSourceLevelRow& a, const MeetingSourceLevelRow& b) {
        // Going from NaN to NaN counts as equal, from NaN to 0.2 as a change. The second half
        // lists the other fields by hand, so a field added to the row belongs here too.
        return a == b || (std::isnan(a.level) && std::isnan(b.level) && a.icon == b.icon && a.title == b.title &&
                          a.unavailable == b.unavailable && a.unavailableDescription == b.unavailableDescription);
    };
    if (!sameRow(microphone, m_microphone)) {
        // Stored before the signal, because a slot that reads the getters must find the new row.
        m_microphone = std::move(microphone);
        Q_EMIT microphoneRowChanged();
    }
    if (!sameRow(systemAudio, m_systemAudio)) {
        m_systemAudio = std::move(systemAudio);
        Q_EMIT systemAudioRowChanged();
    }
    if (statusLine != m_statusLine) {
        m_statusLine = std::move(statusLine);
        Q_EMIT statusLineChanged();
    }
    // Notice and link share one signal, so both are stored before it is emitted.
    if (notice != m_notice || showsOpenSettings != m_showsOpenSettings) {
        m_notice = std::move(notice);
        m_showsOpenSettings = showsOpenSettings;
        Q_EMIT noticeChanged();
    }
}
