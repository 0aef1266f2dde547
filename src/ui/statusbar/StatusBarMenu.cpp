/*
 * Turns a snapshot of the state into the rows of the status menu, top to bottom, keeping nothing
 * between calls. The rows from buildMicrophoneMenu are handed to buildMenu, which moves them in as
 * a submenu. Both copy the callbacks they are given into the rows, so the rows need neither the
 * snapshot nor the choices afterwards. A row whose action is not possible now stays visible but
 * disabled, while rows of a missing feature are left out.
 */
#include "ui/statusbar/StatusBarMenu.h"

#include "audio/devices/AudioInputDevice.h"
#include "platform/statusitem/MenuKeyEquivalent.h"
#include "state/statusbar/LastTranscriptionClipboard.h"
#include "ui/statusbar/StatusBarTexts.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace StatusBarTexts;

namespace StatusBarMenu {

namespace {

StatusMenuEntry row(QString title, std::function<void()> action, bool enabled = true) {
    StatusMenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.enabled = enabled;
    return entry;
}

QString orUnknown(const QString& value) {
    return value.isEmpty() ? u"?"_s : value;
}

} // namespace

std::vector<StatusMenuEntry> buildMenu(const Snapshot& s, const Actions& actions,
                                       std::vector<StatusMenuEntry> microphoneMenu) {
    std::vector<StatusMenuEntry> menu;
    menu.push_back(row(kOpen.text(), actions.openMainWindow));
    menu.push_back(StatusMenuEntry::separator());
    menu.push_back(row(kSettings.text() + u"..."_s, actions.openSettings));
    StatusMenuEntry microphones = row(kSelectMicrophone.text(), {});
    microphones.submenu = std::move(microphoneMenu);
    menu.push_back(std::move(microphones));
    menu.push_back(StatusMenuEntry::separator());

    // A meeting counts only where meetings can be recorded at all.
    const bool meetingRecording = s.meetingsAvailable && s.isMeetingRecording;
    // The title follows the recording flag alone; a running meeting disables the row without
    // changing its title.
    StatusMenuEntry record = row(s.isRecording ? kStopRecording.text() : kStartRecording.text(),
                                 actions.toggleRecording, s.isModelLoaded && !meetingRecording);
    record.keySequence = s.recordKey;
    menu.push_back(std::move(record));
    // The row also stays while a pause or a transition lasts although pausing is unavailable, and
    // is then disabled: paused with isPauseAvailable false gives a greyed Resume row.
    if (s.isPauseAvailable || s.isRecordingPaused || s.isPauseTransitionInProgress) {
        menu.push_back(row(s.isRecordingPaused ? kResumeRecording.text() : kPauseRecording.text(),
                           actions.toggleRecordingPause, s.isPauseAvailable && !s.isPauseTransitionInProgress));
    }
    if (s.meetingsAvailable) {
        // These conditions restrict starting only. A running meeting keeps its Stop row enabled
        // even with the model unloaded or a start or stop in flight.
        const bool canStart = !s.isMeetingStartingOrStopping && !s.isRecording && s.isModelLoaded;
        menu.push_back(row(meetingRecording ? kStopMeeting.text() : kStartMeeting.text(),
                           actions.toggleMeetingRecording, meetingRecording || canStart));
        if (s.canReopenLiveTranscriptPanel)
            menu.push_back(row(kShowLivePanel.text(), actions.showLiveTranscriptPanel));
    }
    menu.push_back(StatusMenuEntry::separator());

    // What counts is whether a transcription is present, not its length: an empty one still gets
    // the enabled preview row. Without one the generic row is disabled but keeps its key sequence.
    StatusMenuEntry copy =
        s.latestTranscription
            ? row(kCopyWithPreview.text().arg(LastTranscriptionClipboard::menuPreview(*s.latestTranscription,
                                                                                      kCopyPreviewColumns)),
                  actions.copyLastTranscription)
            : row(kCopyGeneric.text(), actions.copyLastTranscription, false);
    copy.keySequence = s.copyKey;
    menu.push_back(std::move(copy));
    menu.push_back(StatusMenuEntry::separator());

    // Both values go into one arg() call, so a "%2" inside the version string is not taken for the
    // build number's place.
    menu.push_back(row(kVersion.text().arg(orUnknown(s.shortVersion), orUnknown(s.buildNumber)), {}, false));
    if (s.hasUpdater)
        menu.push_back(row(kCheckForUpdates.text() + u"..."_s, actions.checkForUpdates));
    menu.push_back(StatusMenuEntry::separator());
    if (s.hasFeedback) {
        menu.push_back(row(kFeedback.text(), actions.openFeedback));
        menu.push_back(StatusMenuEntry::separator());
    }
    StatusMenuEntry quit = row(kQuit.text(), actions.quitApp);
    quit.keySequence = menuKeySequence(u"q"_s, 0x100);
    menu.push_back(std::move(quit));
    return menu;
}

std::vector<StatusMenuEntry> buildMicrophoneMenu(const MicrophoneChoices& choices,
                                                 const std::function<void(const QString& id)>& select) {
    const QString automaticId = QString::fromUtf16(AudioInputDevice::kAutomaticId);
    bool selectedListed = false;
    // The automatic id need not be among the devices: when it is selected and not found here, the
    // fallback below checks its row all the same.
    for (const auto& [id, name] : choices.devices)
        selectedListed = selectedListed || id == choices.selectedId;
    const QString checkedId = selectedListed ? choices.selectedId : automaticId;

    // The references serve only while the menu is being built. Each row's action holds its own
    // copies of select and id, because it runs after this function has returned.
    const auto choice = [&select, &checkedId](const QString& id, QString title) {
        StatusMenuEntry entry = row(std::move(title), [select, id] { select(id); });
        entry.checked = id == checkedId;
        return entry;
    };
    std::vector<StatusMenuEntry> menu;
    menu.push_back(choice(automaticId, choices.automaticDeviceName
                                           ? automaticMicrophoneTitle(choices.automaticTitle,
                                                                      *choices.automaticDeviceName)
                                           : choices.automaticTitle));
    if (!choices.devices.empty())
        menu.push_back(StatusMenuEntry::separator());
    for (const auto& [id, name] : choices.devices)
        menu.push_back(choice(id, name));
    return menu;
}

QString automaticMicrophoneTitle(const QString& localizedTitle, const QString& deviceName) {
    // A full-width bracket is preferred even when a plain one comes earlier. "Automatic
    // (Built-in)" with the device "USB Mic" is cut at 10, trimmed to "Automatic" and becomes
    // "Automatic (USB Mic)".
    qsizetype cut = localizedTitle.indexOf(u'\uFF08');
    if (cut < 0)
        cut = localizedTitle.indexOf(u'(');
    const QString base = cut < 0 ? localizedTitle : localizedTitle.left(cut).trimmed();
    return base + u" ("_s + deviceName + u")"_s;
}

} // namespace StatusBarMenu
