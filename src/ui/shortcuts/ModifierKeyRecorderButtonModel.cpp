/*
 * Listens for one modifier key and hands it to the callback, with the trigger-key monitor paused
 * from start to stop. startRecording notes whether the monitor ran, and stopRecording restarts it
 * on that note, so a second click, a chosen key and destruction share the same way out.
 */
#include "ui/shortcuts/ModifierKeyRecorderButtonModel.h"

#include "ui/shortcuts/ShortcutRecorderTexts.h"

#include <optional>
#include <utility>

ModifierKeyRecorderButtonModel::ModifierKeyRecorderButtonModel(Monitor monitor, ModifierTriggerKey currentKey,
                                                               std::function<void(ModifierTriggerKey)> onKeySelected,
                                                               QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor)), m_currentKey(currentKey),
      m_onKeySelected(std::move(onKeySelected)) {}

ModifierKeyRecorderButtonModel::~ModifierKeyRecorderButtonModel() { stopRecording(); }

void ModifierKeyRecorderButtonModel::setCurrentKey(ModifierTriggerKey key) {
    if (std::exchange(m_currentKey, key) != key)
        Q_EMIT titleChanged();
}

QString ModifierKeyRecorderButtonModel::title() const {
    return m_isRecording ? ShortcutRecorderTexts::kPressModifierKey.text() : modifierTriggerKeyName(m_currentKey);
}

void ModifierKeyRecorderButtonModel::buttonClicked() {
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void ModifierKeyRecorderButtonModel::startRecording() {
    if (m_isRecording)
        return;
    m_isRecording = true;
    m_held.reset({});
    // Asked before stopping, as afterwards the answer would be lost. A monitor that was off is
    // neither stopped now nor started later.
    m_wasMonitorEnabled = m_monitor.isEnabled && m_monitor.isEnabled();
    if (m_wasMonitorEnabled && m_monitor.stop)
        m_monitor.stop();
    Q_EMIT isRecordingChanged();
    Q_EMIT titleChanged();
}

void ModifierKeyRecorderButtonModel::stopRecording() {
    // Each flag is cleared before anything is called on its account, so a repeated call starts
    // nothing twice, and title() gives the key's name by the time titleChanged goes out.
    const bool wasRecording = std::exchange(m_isRecording, false);
    // The new key is in place by now, so the monitor starts with it.
    if (std::exchange(m_wasMonitorEnabled, false) && m_monitor.start)
        m_monitor.start();
    if (!wasRecording)
        return;
    Q_EMIT isRecordingChanged();
    Q_EMIT titleChanged();
}

bool ModifierKeyRecorderButtonModel::handleFlagsChanged(quint32 nativeScanCode, bool pressed, bool autoRepeat) {
    // Wider codes are turned away because the cast to quint8 below would wrap them: 0x125 would
    // pass for 0x25.
    if (!m_isRecording || nativeScanCode > 0xff)
        return false;
    // X reports Caps Lock's state separately; which key it was is what counts.
    const std::optional<KeyTapEvent> event = m_held.apply(quint8(nativeScanCode), pressed, autoRepeat, false);
    if (!event)
        return false;
    const std::optional<ModifierTriggerKey> key = modifierTriggerKeyFromKeyEvent(event->keyCode, event->flags);
    if (!key)
        return false;
    // The callback comes before stopRecording, which restarts the monitor; the other way round the
    // monitor would start with the old key.
    if (m_onKeySelected)
        m_onKeySelected(*key);
    stopRecording();
    return true;
}
