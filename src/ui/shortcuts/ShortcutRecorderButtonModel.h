#pragma once

#include "state/KeyboardShortcut.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class KeyboardKeymap;

// One key-combination recorder: a click starts listening, a second click
// cancels, and the first key press while listening ends it whatever its
// outcome. A press is refused when it is a common system combination,
// lacks a modifier, or the owner's check returns a text; every refusal goes
// to onConflict and leaves the binding as it was. While it listens the
// global grabs are set aside, so that X hands a grabbed combination to this
// window. GUI thread.
class ShortcutRecorderButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shortcut rows")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString helpText READ helpText CONSTANT)
public:
    struct Services {
        const KeyboardKeymap& keymap;
        // The bound combination; none means unbound.
        std::function<std::optional<KeyboardShortcut>()> read;
        std::function<void(const KeyboardShortcut&)> write;
        // A returned text refuses the candidate and is the message shown.
        std::function<std::optional<QString>(const KeyboardShortcut&)> validate;
        // Receives every refusal message.
        std::function<void(const QString& message)> onConflict;
        // True while listening; may be empty where no grabs exist.
        std::function<void(bool suspended)> setHotKeysSuspended;
    };

    explicit ShortcutRecorderButtonModel(Services services, QObject* parent = nullptr);
    // A recorder that goes while listening gives the grabs back.
    ~ShortcutRecorderButtonModel() override;

    bool isRecording() const { return m_isRecording; }
    // "Press shortcut..." while listening, else currentTitle().
    QString title() const;
    // The bound combination's display text, or "shortcut_not_set".
    QString currentTitle() const;
    QString helpText() const;

    Q_INVOKABLE void buttonClicked();
    void startRecording();
    void stopRecording();
    // A key press reaching the recorder: `nativeScanCode` is the X key code,
    // `modifiers` the event's Qt modifiers. True when the press was the
    // recorder's and goes no further: every press while listening except a
    // modifier key's own, and a key no virtual code names, which leave it
    // listening.
    Q_INVOKABLE bool handleRecordedKeyDown(quint32 nativeScanCode, int modifiers);

    // Call after the binding changed elsewhere, so the title follows.
    Q_INVOKABLE void refresh() { Q_EMIT titleChanged(); }

Q_SIGNALS:
    void isRecordingChanged();
    void titleChanged();

private:
    void refuse(const QString& message);
    void setHotKeysSuspended(bool suspended);

    Services m_services;
    bool m_isRecording = false;
    bool m_hotKeysSuspended = false;
};
