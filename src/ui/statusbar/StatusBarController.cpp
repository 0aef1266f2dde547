/*
 * Turns state changes, key presses and menu choices into a status text, a status item and calls on
 * the recording code. Signals from VirevidState lead into recordingChanged and refreshModelStatus,
 * which share m_isRecording: while it is set, news of the model load leaves the text alone. The
 * text follows the state from the constructor on, but the status item and the key grabs wait for
 * the first turn of the event loop. The menu is not kept current in between; buildMenu takes a
 * snapshot when the item is about to open. Queued calls have this object as their context, so Qt
 * drops them once it is destroyed.
 */
#include "ui/statusbar/StatusBarController.h"

#include "audio/devices/MicrophoneManager.h"
#include "core/Log.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "platform/statusitem/StatusItem.h"
#include "state/KeyboardShortcutManager.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/VirevidStateRecords.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/recording/RecordingState.h"
#include "state/statusbar/LastTranscriptionClipboard.h"
#include "ui/design/SymbolMap.h"
#include "ui/statusbar/StatusBarHotKeys.h"
#include "ui/statusbar/StatusBarMeetings.h"
#include "ui/statusbar/StatusBarMenu.h"
#include "ui/statusbar/StatusBarTexts.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace StatusBarTexts;

namespace {

// updateStatusText recognises this text by its exact words; a text worded differently stays until
// something replaces it.
const QString kCopiedText = u"Transcription copied to clipboard"_s;
const QString kNotRecording = u"Not Recording"_s;
const QString kAppMark = u"murmurscribe.waveform"_s;
const QString kAppMarkFallback = u"waveform.path.ecg"_s;
const QString kAppName = u"Murmurscribe"_s;

StatusItemImage symbolImage(const QString& name) {
    return StatusItemImage::fromGlyph(name, SymbolMap::glyph(name), SymbolMap::fontFamily());
}

// The pointer is taken by value so that it lives in the coroutine's frame. The body runs at once
// up to its first suspension, so the caller's null check still holds where the state is
// dereferenced, and the state is not touched after the await.
QCoro::Task<void> toggleRecordingPauseDetached(QPointer<VirevidState> state) {
    try {
        // Read when the row is chosen, not when the menu was built, so the choice acts on the
        // state as it is by then.
        if (state->isRecordingPaused()) {
            QCoro::Task<void> resuming = state->recording().resumeRecording();
            co_await std::move(resuming);
        } else {
            QCoro::Task<void> pausing = state->recording().pauseRecording();
            co_await std::move(pausing);
        }
    } catch (...) {
        // Nobody awaits this task, so an exception that left the body would go unnoticed; the log
        // line is its only trace.
        logLine(u"StatusBarController: recording pause or resume failed unexpectedly"_s);
    }
}

} // namespace

StatusBarController::StatusBarController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_statusText(kNotRecording) {
    logLine(u"StatusBarController: Initializing with VirevidState");
    VirevidState& state = m_services.state;
    // The shortcuts are passed as functions so that each registration reads the current setting.
    // The lambdas capture the state object through the reference, not the local name, and stay
    // valid after the constructor as long as the state lives.
    m_hotKeys = std::make_unique<StatusBarHotKeys>(StatusBarHotKeys::Services{
        m_services.hotKeys, [&state] { return state.keyboardShortcutManager().toggleShortcut(); },
        [&state] { return state.keyboardShortcutManager().copyLastTranscriptionShortcut(); },
        m_services.hasAccessibilityPermission});
    // With the grant but no toggleDictation function the press does nothing; it does not fall back
    // to a note recording.
    m_hotKeys->toggleRecording = [this](bool hasAccessibilityPermission) {
        if (!hasAccessibilityPermission)
            toggleRecording();
        else if (m_services.toggleDictation)
            m_services.toggleDictation();
    };
    m_hotKeys->copyLastTranscription = [this](const QString& trigger) { copyLastTranscription(trigger); };
    // Assigned directly because nothing can be connected to the change signal yet.
    m_isModelLoaded = state.isModelLoaded();
    refreshModelStatus();

    // Runs only when control is back in the event loop.
    QMetaObject::invokeMethod(this, [self = QPointer<StatusBarController>(this)] {
        if (self)
            self->setUpOnFirstTurn();
    }, Qt::QueuedConnection);

    // Each follows its property from its current value on.
    connect(&state, &VirevidState::isModelLoadedChanged, this, [this] {
        setModelLoaded(m_services.state.isModelLoaded());
        refreshModelStatus();
    });
    // refreshModelStatus reads all its inputs again, so it does not matter which of the three
    // signals fired or in which order they come.
    for (auto signal : {&VirevidState::modelLoadErrorChanged, &VirevidState::modelLoadTakingLongChanged,
                        &VirevidState::modelLoadDiagnosticPhaseChanged})
        connect(&state, signal, this, &StatusBarController::refreshModelStatus);
    connect(&state, &VirevidState::isRecordingChanged, this, &StatusBarController::recordingChanged);
    // Picks up a recording that is already running: the refresh above ran with m_isRecording still
    // false and may have set a model text, which "Recording" now replaces.
    recordingChanged();
}

// Defined here, where StatusBarHotKeys is a complete type; the unique_ptr in the header cannot
// delete it from a forward declaration.
StatusBarController::~StatusBarController() = default;

void StatusBarController::setUpOnFirstTurn() {
    logLine(u"StatusBarController: Setting up status bar async");
    createStatusItem();
    // The setting governs the toggle key alone; the copy key is registered whatever it says.
    if (m_services.state.keyboardShortcutsEnabled())
        m_hotKeys->registerToggleRecordingHotKey();
    m_hotKeys->registerCopyLastTranscriptionHotKey();
}

void StatusBarController::setStatusText(const QString& text) {
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void StatusBarController::setIsRecording(bool recording) {
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void StatusBarController::setModelLoaded(bool loaded) {
    if (loaded == m_isModelLoaded)
        return;
    m_isModelLoaded = loaded;
    Q_EMIT isModelLoadedChanged();
}

void StatusBarController::recordingChanged() {
    const VirevidState& state = m_services.state;
    const bool recording = state.isRecording();
    // Must come before the branches: refreshModelStatus returns early while m_isRecording is set,
    // so with the old flag the end of a recording would not bring the model's text back.
    setIsRecording(recording);
    // The first match wins. When a recording stops with audio in hand the text is "Processing"
    // even though the model is loaded; the model's text comes back here only when there is no
    // audio.
    if (recording) {
        setStatusText(u"Recording"_s);
    } else if (state.hasRecordedAudio()) {
        setStatusText(u"Processing"_s);
    } else if (state.isModelLoaded()) {
        refreshModelStatus();
    }
}

// Picks the text by rank: a load error, then a slow or optimizing load, then ready, then plain
// loading. An error therefore shows even while isModelLoaded is true.
void StatusBarController::refreshModelStatus() {
    // Tests the member rather than the state, so a flag set through setRecording holds the text as
    // well.
    if (m_isRecording)
        return;
    const VirevidState& state = m_services.state;
    // An empty error string counts as no error.
    if (const std::optional<QString> error = state.modelLoadError(); error && !error->isEmpty()) {
        setStatusText(*error);
        return;
    }
    const ModelLoadDiagnosticPhase phase = state.modelLoadDiagnosticPhase();
    // Either condition is enough: a load in firstOptimization gets its phase text at once, before
    // modelLoadTakingLong turns true.
    if (state.modelLoadTakingLong() || phase == ModelLoadDiagnosticPhase::firstOptimization ||
        phase == ModelLoadDiagnosticPhase::suspectedRepeatedOptimization) {
        setStatusText(modelLoadDiagnosticPhaseLoadingText(phase));
        return;
    }
    if (state.isModelLoaded()) {
        setStatusText(kReady.text());
        return;
    }
    setStatusText(state.isModelFirstTimeLoad() ? kLoadingFirstTime.text() : kLoading.text());
}

// The list of pending checks is touched only inside the queued calls, on this object's thread, so
// callers on other threads need no lock.
void StatusBarController::updateStatusText(const QString& text) {
    // Queued even on the GUI thread, so that texts from one thread keep their
    // order whichever thread they come from.
    QMetaObject::invokeMethod(this, [this, text] {
        setStatusText(text);
        if (text != kCopiedText)
            return;
        // A new copied text does not cancel earlier checks. Texts at 0 s and 1.5 s arm checks for
        // 2 s and 3.5 s, and the one at 2 s already resets the text, because it compares words and
        // not which copy they came from. All delays are equal, so the checks finish in the order
        // they were added and the front one is the one to drop.
        m_copiedTextChecks.push_back(m_services.timers.singleShot(
            std::chrono::milliseconds(static_cast<int>(kCopiedTextSeconds * 1000)), this, [this] {
                if (m_statusText == kCopiedText)
                    setStatusText(kNotRecording);
                // The timer that runs this is the oldest; it goes once it has returned.
                QMetaObject::invokeMethod(this, [this] {
                    if (!m_copiedTextChecks.empty())
                        m_copiedTextChecks.pop_front();
                }, Qt::QueuedConnection);
            }));
    }, Qt::QueuedConnection);
}

// Sets the flag without touching the text, unlike recordingChanged, which sets both.
void StatusBarController::setRecording(bool isRecording) {
    setIsRecording(isRecording);
}

void StatusBarController::registerToggleRecordingHotKey() {
    m_hotKeys->registerToggleRecordingHotKey();
}

// Gives back the toggle key only; the copy key keeps its grab.
void StatusBarController::unregisterHotKeys() {
    m_hotKeys->unregisterHotKeys();
}

void StatusBarController::setToggleRecordingHotKeyEnabled(bool enabled) {
    m_hotKeys->setToggleRecordingHotKeyEnabled(enabled);
}

void StatusBarController::registerCopyLastTranscriptionHotKey() {
    m_hotKeys->registerCopyLastTranscriptionHotKey();
}

StatusItemImage StatusBarController::appMarkImage() {
    // Comes first because both the mark and its fallback are drawn from this font.
    SymbolMap::ensureFontLoaded();
    StatusItemImage mark = symbolImage(kAppMark);
    if (!mark.isNull())
        return mark;
    // Static, so the line is logged once per process although each restore after a copy asks for
    // the mark again.
    static bool loggedFallback = false;
    if (!std::exchange(loggedFallback, true))
        logLine(u"StatusBarController: app mark "_s + kAppMark +
                u" missing or empty in the asset catalog — using "_s + kAppMarkFallback);
    return symbolImage(kAppMarkFallback);
}

void StatusBarController::createStatusItem() {
    // The flag is set before the item is looked at, so a first call that finds no item still
    // counts and later calls do nothing.
    if (std::exchange(m_isStatusBarSetUp, true))
        return;
    logLine(u"StatusBarController: Creating status bar item");
    StatusItem* item = m_services.item;
    // Decides only which line is logged. An item that exists but is not available is still set up
    // below.
    if (item && item->isAvailable()) {
        logLine(u"StatusBarController: Setting up status bar button with the app mark");
    } else {
        logLine(u"StatusBarController: ERROR - Could not get status bar button");
    }
    if (item) {
        // The item shows only once it has an image; the menu is kept either way.
        item->setImage(appMarkImage());
        item->setToolTip(kAppName);
        // An empty menu stands in until the first opening, when buildMenu replaces it.
        item->setMenu({});
        // Direct: the rows set here are the ones that open.
        connect(item, &StatusItem::menuAboutToOpen, this, &StatusBarController::buildMenu, Qt::DirectConnection);
    }
    logLine(u"StatusBarController: Status bar setup completed");
}

void StatusBarController::copyLastTranscription(const QString& trigger) {
    // Any trigger other than "menu" counts as the shortcut.
    const LastTranscriptionClipboard::CopyTrigger copyTrigger = trigger == u"menu"
                                                                    ? LastTranscriptionClipboard::CopyTrigger::menu
                                                                    : LastTranscriptionClipboard::CopyTrigger::shortcut;
    const LastTranscriptionClipboard::CopyResult result =
        LastTranscriptionClipboard::copyLastTranscription(m_services.state, copyTrigger);
    // Every result but a successful copy ends here, with a beep for menu and key alike and no
    // confirmation.
    if (result != LastTranscriptionClipboard::CopyResult::copied) {
        if (m_services.beep)
            m_services.beep();
        return;
    }
    if (copyTrigger != LastTranscriptionClipboard::CopyTrigger::shortcut)
        return;
    // The call both tries to show the done state and reports whether it did, so just one of the
    // two confirmations appears.
    if (!m_services.state.services().floatingRecorder.showDoneIfHidden())
        showCopyFeedback();
}

void StatusBarController::showCopyFeedback() {
    StatusItem* item = m_services.item;
    if (!item || !item->isAvailable()) {
        logLine(u"[CopyLastTranscription] feedback skipped: status item unavailable");
        return;
    }
    // Dropped before the check mark goes up, so an earlier restore cannot take it down too soon:
    // copies at 0 s and 1 s leave one restore, at 2.2 s.
    m_copyFeedbackRestore.reset();
    item->setImage(symbolImage(u"checkmark.circle"_s));
    item->setToolTip(kCopied.text());
    // A later copy replaces the restore, so the mark stays 1.2 s after the last.
    m_copyFeedbackRestore = m_services.timers.singleShot(
        std::chrono::milliseconds(static_cast<int>(kCopyFeedbackSeconds * 1000)), this, [this] {
            // The fired timer stays in m_copyFeedbackRestore until the next copy replaces it.
            if (StatusItem* shown = m_services.item) {
                shown->setImage(appMarkImage());
                shown->setToolTip(kAppName);
            }
        });
}

void StatusBarController::buildMenu() {
    VirevidState& state = m_services.state;
    // Plain values that decide how the rows look at this moment; the toggle actions below ask for
    // the current state again when they run.
    StatusBarMenu::Snapshot snapshot{
        .isRecording = state.isRecording(),
        .isModelLoaded = state.isModelLoaded(),
        .isRecordingPaused = state.isRecordingPaused(),
        .isPauseAvailable = state.recording().isPauseAvailable(),
        .isPauseTransitionInProgress = state.isRecordingPauseTransitionInProgress(),
        .shortVersion = m_services.shortVersion,
        .buildNumber = m_services.buildNumber,
        .hasUpdater = static_cast<bool>(m_services.checkForUpdates),
        .hasFeedback = m_services.hasSupportAddress,
    };
    const KeyboardShortcutManager& shortcuts = state.keyboardShortcutManager();
    // With the shortcuts switched off the record row shows no key.
    if (state.keyboardShortcutsEnabled())
        snapshot.recordKey = shortcuts.toggleShortcut().menuKeySequence();
    if (StatusBarMeetings* meetings = m_services.meetings) {
        snapshot.meetingsAvailable = true;
        snapshot.isMeetingRecording = meetings->isRecording();
        snapshot.isMeetingStartingOrStopping = meetings->isStartingOrStopping();
        snapshot.canReopenLiveTranscriptPanel = meetings->canReopenLiveTranscriptPanel();
    }
    snapshot.latestTranscription = LastTranscriptionClipboard::latestTranscriptionText(state);
    // The key is shown only while its grab is held; a combination that could not be registered
    // would otherwise be advertised without working.
    if (const std::optional<KeyboardShortcut> copy = shortcuts.copyLastTranscriptionShortcut();
        copy && m_hotKeys->isCopyRegistered())
        snapshot.copyKey = copy->menuKeySequence();

    QPointer<StatusBarController> self(this);
    // Wraps a member function into a callback that does nothing once the controller is gone, since
    // the item may still hold the menu then.
    const auto on = [self](void (StatusBarController::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    StatusBarMenu::Actions actions{
        .openMainWindow = on(&StatusBarController::openMainWindow),
        .openSettings = on(&StatusBarController::openSettings),
        .toggleRecording = on(&StatusBarController::toggleRecording),
        .toggleRecordingPause =
            [state = QPointer<VirevidState>(&state)] {
                if (!state)
                    return;
                QCoro::Task<void> toggling = toggleRecordingPauseDetached(state);
                // Letting go of the task does not cancel it; the coroutine runs on to its end by
                // itself.
                Q_UNUSED(toggling);
            },
        .toggleMeetingRecording =
            [meetings = m_services.meetings] {
                // Has no null check and relies on the menu offering meeting rows only when
                // meetingsAvailable was set, which needs a non-null pointer.
                if (meetings->isRecording())
                    meetings->stopMeeting();
                else
                    meetings->startManualMeeting();
            },
        .showLiveTranscriptPanel = [meetings = m_services.meetings] { meetings->reopenLiveTranscriptPanel(); },
        .copyLastTranscription =
            [self] {
                if (self)
                    self->copyLastTranscription(u"menu"_s);
            },
        .checkForUpdates = m_services.checkForUpdates,
        .openFeedback = on(&StatusBarController::openFeedback),
        .quitApp = m_services.quit,
    };
    // Without an item nothing is built, and the microphones are not listed again either.
    if (StatusItem* item = m_services.item)
        item->setMenu(StatusBarMenu::buildMenu(snapshot, actions, buildMicrophoneMenu()));
}

std::vector<StatusMenuEntry> StatusBarController::buildMicrophoneMenu() {
    MicrophoneManager* microphones = m_services.microphones;
    const AudioInputDevice automatic = AudioInputDevice::automatic();
    // Starts out with Automatic selected and no devices, which is what remains when there is no
    // MicrophoneManager.
    StatusBarMenu::MicrophoneChoices choices{.automaticTitle = automatic.name, .selectedId = automatic.id};
    if (microphones) {
        // Raises the device generation first, so an older background listing
        // gives way to this one.
        microphones->refreshDevices();
        // An id of 0 means that Automatic stands for no device at present. Then, or when the
        // snapshot does not know the id, the Automatic row goes without a device name.
        if (const AudioDeviceId id = microphones->automaticInputDeviceID(false, std::nullopt);
            id != 0 && m_services.audioDevices) {
            const AudioDeviceSnapshot devices = m_services.audioDevices->snapshot();
            if (const AudioDeviceInfo* device = devices.source(id))
                choices.automaticDeviceName = device->name;
        }
        for (const AudioInputDevice& device : microphones->availableDevices())
            choices.devices.emplace_back(device.id, device.name);
        choices.selectedId = microphones->selectedDeviceId();
    }
    return StatusBarMenu::buildMicrophoneMenu(choices, [microphones = QPointer<MicrophoneManager>(microphones)](
                                                           const QString& id) {
        if (!microphones)
            return;
        // The order matters: saving takes no argument and stores the selection just set.
        microphones->setSelectedDeviceId(id);
        microphones->saveSelectedDeviceId();
    });
}

void StatusBarController::openMainWindow() {
    QMetaObject::invokeMethod(this, [this] {
        if (m_services.showMainWindow)
            m_services.showMainWindow();
    }, Qt::QueuedConnection);
}

void StatusBarController::openSettings() {
    // Set before the window is asked for; that call is queued, so the destination is in place when
    // the window comes forward.
    m_services.state.setPendingNavigation(NavigationItem::settings);
    openMainWindow();
}

void StatusBarController::openFeedback() {
    m_services.state.setPendingNavigation(NavigationItem::settings);
    m_services.state.setPendingSettingsScrollTarget(u"feedback"_s);
    openMainWindow();
}

void StatusBarController::toggleRecording() {
    // The task is not awaited. Its effect on the text and the flag comes back through
    // isRecordingChanged.
    QCoro::Task<void> toggling = RecordingState::toggleRecordDetached(
        QPointer<VirevidState>(&m_services.state), false, std::nullopt, std::nullopt, false, false);
    Q_UNUSED(toggling);
}
