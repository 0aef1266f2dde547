/*
 * Records one key combination and stores it through the services, with the hot keys suspended
 * while it listens. A key press is turned into a candidate, goes through the shortcut rules and
 * then the service's own validation, and is written or refused; either result ends the recording.
 * The current shortcut isn't kept here: the title reads it from the service each time.
 */
#include "ui/shortcuts/ShortcutRecorderButtonModel.h"

#include "platform/keyboard/HeldModifierKeys.h"
#include "ui/shortcuts/ShortcutRecorderRules.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"

#include <utility>

ShortcutRecorderButtonModel::ShortcutRecorderButtonModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

// Lifts the suspension without emitting anything; a recorder destroyed while listening would
// otherwise leave the hot keys off.
ShortcutRecorderButtonModel::~ShortcutRecorderButtonModel() { setHotKeysSuspended(false); }

QString ShortcutRecorderButtonModel::title() const {
    return m_isRecording ? ShortcutRecorderTexts::kPressShortcut.text() : currentTitle();
}

QString ShortcutRecorderButtonModel::currentTitle() const {
    const std::optional<KeyboardShortcut> shortcut = m_services.read ? m_services.read() : std::nullopt;
    return shortcut ? shortcut->displayText() : ShortcutRecorderTexts::kNotSet.text();
}

QString ShortcutRecorderButtonModel::helpText() const { return ShortcutRecorderTexts::kHelp.text(); }

void ShortcutRecorderButtonModel::buttonClicked() {
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorderButtonModel::startRecording() {
    if (m_isRecording)
        return;
    m_isRecording = true;
    setHotKeysSuspended(true);
    Q_EMIT isRecordingChanged();
    Q_EMIT titleChanged();
}

void ShortcutRecorderButtonModel::stopRecording() {
    setHotKeysSuspended(false);
    if (!std::exchange(m_isRecording, false))
        return;
    Q_EMIT isRecordingChanged();
    Q_EMIT titleChanged();
}

// Passes on changes only, so a suspension is matched by one release however often stopRecording is
// called.
void ShortcutRecorderButtonModel::setHotKeysSuspended(bool suspended) {
    if (m_hotKeysSuspended == suspended)
        return;
    m_hotKeysSuspended = suspended;
    if (m_services.setHotKeysSuspended)
        m_services.setHotKeysSuspended(suspended);
}

void ShortcutRecorderButtonModel::refuse(const QString& message) {
    if (m_services.onConflict)
        m_services.onConflict(message);
}

// True means the key was used up here, even when nothing was recorded; false leaves it to others,
// as for a modifier or while not listening.
bool ShortcutRecorderButtonModel::handleRecordedKeyDown(quint32 nativeScanCode, int modifiers) {
    if (!m_isRecording)
        return false;
    // Holding a modifier is no key press yet: the user holds them, then
    // presses the key.
    if (nativeScanCode <= 0xff && HeldModifierKeys::isModifierKey(quint8(nativeScanCode)))
        return false;
    const std::optional<quint32> keyCode = carbonKeyCodeOfX11Key(m_services.keymap, nativeScanCode);
    // A key the grab could not name either (a media key, the ISO key): no
    // combination to record, so the recorder keeps listening.
    if (!keyCode)
        return true;
    const KeyboardShortcut candidate{*keyCode, carbonMaskOfQtModifiers(Qt::KeyboardModifiers(modifiers))};
    // A refused candidate ends the recording just as a stored one does, so the next try starts
    // with a new click.
    switch (checkShortcutCandidate(candidate)) {
    case ShortcutCandidateCheck::systemConflict: refuse(ShortcutRecorderTexts::kSystemConflict.text()); break;
    case ShortcutCandidateCheck::missingModifier: refuse(ShortcutRecorderTexts::kMissingModifier.text()); break;
    case ShortcutCandidateCheck::acceptable:
        if (const std::optional<QString> refusal = m_services.validate ? m_services.validate(candidate) : std::nullopt)
            refuse(*refusal);
        else if (m_services.write)
            m_services.write(candidate);
        break;
    }
    // Comes after the write, so that titleChanged makes the title read the new shortcut.
    stopRecording();
    return true;
}
