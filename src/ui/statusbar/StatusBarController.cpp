#include "ui/statusbar/StatusBarController.h"

#include "core/Log.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "state/KeyboardShortcutManager.h"
#include "state/VirevidState.h"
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
    m_hotKeys->copyLastTranscription = m_services.copyLastTranscription;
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
