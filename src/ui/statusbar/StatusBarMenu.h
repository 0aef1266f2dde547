#pragma once

#include "platform/statusitem/StatusItem.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The status item's menu as rows, from a snapshot of the state taken as it
// opens; the controller takes the snapshot and supplies the actions, so the
// rows can be checked without it. GUI thread.
namespace StatusBarMenu {

// The preview of the newest transcription in the copy row, in columns.
inline constexpr int kCopyPreviewColumns = 40;

struct Snapshot {
    bool isRecording = false;
    bool isModelLoaded = false;
    bool isRecordingPaused = false;
    bool isPauseAvailable = false;
    bool isPauseTransitionInProgress = false;
    // Empty when the shortcuts are switched off.
    QKeySequence recordKey = {};
    // False where the system cannot record meetings: no meeting rows then.
    bool meetingsAvailable = false;
    bool isMeetingRecording = false;
    bool isMeetingStartingOrStopping = false;
    bool canReopenLiveTranscriptPanel = false;
    std::optional<QString> latestTranscription = {};
    // Empty unless the copy key is set and registered.
    QKeySequence copyKey = {};
    // "?" stands for an empty one.
    QString shortVersion = {};
    QString buildNumber = {};
    bool hasUpdater = false;
    bool hasFeedback = false;
};

struct Actions {
    std::function<void()> openMainWindow = {};
    std::function<void()> openSettings = {};
    std::function<void()> toggleRecording = {};
    std::function<void()> toggleRecordingPause = {};
    std::function<void()> toggleMeetingRecording = {};
    std::function<void()> showLiveTranscriptPanel = {};
    std::function<void()> copyLastTranscription = {};
    std::function<void()> checkForUpdates = {};
    std::function<void()> openFeedback = {};
    std::function<void()> quitApp = {};
};

// The whole menu, in its order, with the microphone rows as the submenu of
// "Select Microphone".
std::vector<StatusMenuEntry> buildMenu(const Snapshot& snapshot, const Actions& actions,
                                       std::vector<StatusMenuEntry> microphoneMenu);

struct MicrophoneChoices {
    // The localised Automatic title, and the name of the device that the
    // automatic choice would record from now, when there is one.
    QString automaticTitle = {};
    std::optional<QString> automaticDeviceName = {};
    // id, then name, in list order.
    std::vector<std::pair<QString, QString>> devices = {};
    QString selectedId = {};
};

// Automatic, a separator when there are devices, and one row per device;
// the selected row is checked. A selection that is not in the list checks
// Automatic, which is what records then.
std::vector<StatusMenuEntry> buildMicrophoneMenu(const MicrophoneChoices& choices,
                                                 const std::function<void(const QString& id)>& select);

// The Automatic title with the device it stands for: the localised title up
// to its first "（" (or else its first "("), trimmed, then " (name)"; the
// whole title when it has neither.
QString automaticMicrophoneTitle(const QString& localizedTitle, const QString& deviceName);

} // namespace StatusBarMenu
