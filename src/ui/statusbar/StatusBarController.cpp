#include "ui/statusbar/StatusBarController.h"

#include "core/Log.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "platform/statusitem/StatusItem.h"
#include "state/KeyboardShortcutManager.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/LastTranscriptionClipboard.h"
#include "ui/design/SymbolMap.h"
#include "ui/statusbar/StatusBarHotKeys.h"
#include "ui/statusbar/StatusBarTexts.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace StatusBarTexts;

namespace {

const QString kCopiedText = u"Transcription copied to clipboard"_s;
const QString kNotRecording = u"Not Recording"_s;
const QString kAppMark = u"murmurscribe.waveform"_s;
const QString kAppMarkFallback = u"waveform.path.ecg"_s;
const QString kAppName = u"Murmurscribe"_s;

StatusItemImage symbolImage(const QString& name) {
    return StatusItemImage::fromGlyph(name, SymbolMap::glyph(name), SymbolMap::fontFamily());
}

} // namespace

StatusBarController::StatusBarController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_statusText(kNotRecording) {
    logLine(u"StatusBarController: Initializing with VirevidState");
    VirevidState& state = m_services.state;
    m_hotKeys = std::make_unique<StatusBarHotKeys>(StatusBarHotKeys::Services{
        m_services.hotKeys, [&state] { return state.keyboardShortcutManager().toggleShortcut(); },
        [&state] { return state.keyboardShortcutManager().copyLastTranscriptionShortcut(); },
        m_services.hasAccessibilityPermission});
    m_hotKeys->toggleRecording = m_services.toggleRecording;
    m_hotKeys->copyLastTranscription = [this](const QString& trigger) { copyLastTranscription(trigger); };
    m_isModelLoaded = state.isModelLoaded();
    refreshModelStatus();

    QMetaObject::invokeMethod(this, [self = QPointer<StatusBarController>(this)] {
        if (self)
            self->setUpOnFirstTurn();
    }, Qt::QueuedConnection);

    // Each follows its property from its current value on.
    connect(&state, &VirevidState::isModelLoadedChanged, this, [this] {
        setModelLoaded(m_services.state.isModelLoaded());
        refreshModelStatus();
    });
    for (auto signal : {&VirevidState::modelLoadErrorChanged, &VirevidState::modelLoadTakingLongChanged,
                        &VirevidState::modelLoadDiagnosticPhaseChanged})
        connect(&state, signal, this, &StatusBarController::refreshModelStatus);
    connect(&state, &VirevidState::isRecordingChanged, this, &StatusBarController::recordingChanged);
    recordingChanged();
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setUpOnFirstTurn() {
    logLine(u"StatusBarController: Setting up status bar async");
    createStatusItem();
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
    setIsRecording(recording);
    if (recording) {
        setStatusText(u"Recording"_s);
    } else if (state.hasRecordedAudio()) {
        setStatusText(u"Processing"_s);
    } else if (state.isModelLoaded()) {
        refreshModelStatus();
    }
}

void StatusBarController::refreshModelStatus() {
    if (m_isRecording)
        return;
    const VirevidState& state = m_services.state;
    if (const std::optional<QString> error = state.modelLoadError(); error && !error->isEmpty()) {
        setStatusText(*error);
        return;
    }
    const ModelLoadDiagnosticPhase phase = state.modelLoadDiagnosticPhase();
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

void StatusBarController::updateStatusText(const QString& text) {
    // Queued even on the GUI thread, so that texts from one thread keep their
    // order whichever thread they come from.
    QMetaObject::invokeMethod(this, [this, text] {
        setStatusText(text);
        if (text != kCopiedText)
            return;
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

void StatusBarController::setRecording(bool isRecording) {
    setIsRecording(isRecording);
}

void StatusBarController::registerToggleRecordingHotKey() {
    m_hotKeys->registerToggleRecordingHotKey();
}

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
    SymbolMap::ensureFontLoaded();
    StatusItemImage mark = symbolImage(kAppMark);
    if (!mark.isNull())
        return mark;
    static bool loggedFallback = false;
    if (!std::exchange(loggedFallback, true))
        logLine(u"StatusBarController: app mark "_s + kAppMark +
                u" missing or empty in the asset catalog — using "_s + kAppMarkFallback);
    return symbolImage(kAppMarkFallback);
}

void StatusBarController::createStatusItem() {
    if (std::exchange(m_isStatusBarSetUp, true))
        return;
    logLine(u"StatusBarController: Creating status bar item");
    StatusItem* item = m_services.item;
    if (item && item->isAvailable()) {
        logLine(u"StatusBarController: Setting up status bar button with the app mark");
    } else {
        logLine(u"StatusBarController: ERROR - Could not get status bar button");
    }
    if (item) {
        // The item shows only once it has an image; the menu is kept either way.
        item->setImage(appMarkImage());
        item->setToolTip(kAppName);
        item->setMenu({});
    }
    logLine(u"StatusBarController: Status bar setup completed");
}

void StatusBarController::copyLastTranscription(const QString& trigger) {
    const LastTranscriptionClipboard::CopyTrigger copyTrigger = trigger == u"menu"
                                                                    ? LastTranscriptionClipboard::CopyTrigger::menu
                                                                    : LastTranscriptionClipboard::CopyTrigger::shortcut;
    const LastTranscriptionClipboard::CopyResult result =
        LastTranscriptionClipboard::copyLastTranscription(m_services.state, copyTrigger);
    if (result != LastTranscriptionClipboard::CopyResult::copied) {
        if (m_services.beep)
            m_services.beep();
        return;
    }
    if (copyTrigger != LastTranscriptionClipboard::CopyTrigger::shortcut)
        return;
    if (!m_services.state.services().floatingRecorder.showDoneIfHidden())
        showCopyFeedback();
}

void StatusBarController::showCopyFeedback() {
    StatusItem* item = m_services.item;
    if (!item || !item->isAvailable()) {
        logLine(u"[CopyLastTranscription] feedback skipped: status item unavailable");
        return;
    }
    m_copyFeedbackRestore.reset();
    item->setImage(symbolImage(u"checkmark.circle"_s));
    item->setToolTip(kCopied.text());
    // A later copy replaces the restore, so the mark stays 1.2 s after the last.
    m_copyFeedbackRestore = m_services.timers.singleShot(
        std::chrono::milliseconds(static_cast<int>(kCopyFeedbackSeconds * 1000)), this, [this] {
            if (StatusItem* shown = m_services.item) {
                shown->setImage(appMarkImage());
                shown->setToolTip(kAppName);
            }
        });
}
