#pragma once

#include "platform/keyboard/HeldModifierKeys.h"
#include "voicetyping/ModifierTriggerKey.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The recorder of the hold-to-record key: a click starts listening, a second
// click cancels, and the first modifier key pressed or released while
// listening is the key chosen, left told from right by its physical key.
// The trigger-key monitor is stopped meanwhile, so that the candidate does
// not start a dictation, and started again however the recording ends.
// Stands on its own: the onboarding uses it too. GUI thread.
class ModifierKeyRecorderButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the page that hosts it")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    // The trigger-key monitor (FnKeyMonitor's isEnabled, start and stop).
    struct Monitor {
        std::function<bool()> isEnabled;
        std::function<void()> start;
        std::function<void()> stop;
    };

    ModifierKeyRecorderButtonModel(Monitor monitor, ModifierTriggerKey currentKey,
                                   std::function<void(ModifierTriggerKey)> onKeySelected, QObject* parent = nullptr);
    // A recording abandoned with the button still restarts the monitor.
    ~ModifierKeyRecorderButtonModel() override;

    bool isRecording() const { return m_isRecording; }
    ModifierTriggerKey currentKey() const { return m_currentKey; }
    // Shown while not recording.
    void setCurrentKey(ModifierTriggerKey key);
    // "press_modifier_key" while listening, else the key's display name.
    QString title() const;

    Q_INVOKABLE void buttonClicked();
    void startRecording();
    void stopRecording();
    // A key press or release reaching the recorder, `nativeScanCode` being
    // the X key code. True when it chose the key and goes no further.
    Q_INVOKABLE bool handleFlagsChanged(quint32 nativeScanCode, bool pressed, bool autoRepeat);

Q_SIGNALS:
    void isRecordingChanged();
    void titleChanged();

private:
    Monitor m_monitor;
    ModifierTriggerKey m_currentKey;
    std::function<void(ModifierTriggerKey)> m_onKeySelected;
    bool m_isRecording = false;
    bool m_wasMonitorEnabled = false;
    HeldModifierKeys m_held;
};
