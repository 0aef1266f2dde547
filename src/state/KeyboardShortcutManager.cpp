/*
 * Keeps the toggle and copy shortcuts in memory, reads them from the settings once at
 * construction, and writes each accepted change back at once. A setter updates the member, then
 * the settings, and only then signals, so a slot already finds the new value in both places.
 * Setting the copy shortcut and resetting the toggle compare against the other shortcut first, and
 * a refusal changes nothing.
 */
#include "state/KeyboardShortcutManager.h"

#include "core/Log.h"
#include "platform/settings/SettingsStore.h"

#include <QJsonDocument>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

const QString KeyboardShortcutManager::toggleRecordingShortcutKey = u"toggleRecordingShortcut"_s;
const QString KeyboardShortcutManager::copyLastTranscriptionShortcutKey = u"copyLastTranscriptionShortcut"_s;

namespace {

// The INI store hands back JSON text; a store that kept the structure hands
// back a map.
std::optional<QJsonObject> readShortcutObject(const SettingsStore& settings, const QString& key) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(stored.toMap());
    if (stored.typeId() == QMetaType::QJsonObject)
        return stored.toJsonObject();
    const QByteArray text = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Text that parses as a JSON array is refused as well, since only an object can hold a
    // shortcut's members.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<KeyboardShortcut> readShortcut(const SettingsStore& settings, const QString& key) {
    const std::optional<QJsonObject> object = readShortcutObject(settings, key);
    return object ? KeyboardShortcut::fromJson(*object) : std::nullopt;
}

// The stored form is data, as the original store keeps it; the INI store
// writes it as a byte array.
QByteArray storedForm(const KeyboardShortcut& shortcut) {
    return QJsonDocument(shortcut.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

QString rawText(AppShortcutAction action) {
    switch (action) {
    case AppShortcutAction::toggleRecording: return u"toggleRecording"_s;
    case AppShortcutAction::copyLastTranscription: return u"copyLastTranscription"_s;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// A missing or unreadable entry makes the toggle fall back to Command-0, while the copy shortcut
// stays unset. Nothing is written back here, so the fallback is not stored until a setter runs.
KeyboardShortcutManager::KeyboardShortcutManager(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(settings),
      m_toggleShortcut(readShortcut(settings, toggleRecordingShortcutKey).value_or(KeyboardShortcut::commandZero())),
      m_copyLastTranscriptionShortcut(readShortcut(settings, copyLastTranscriptionShortcutKey)) {}

void KeyboardShortcutManager::setToggleShortcut(const KeyboardShortcut& shortcut) {
    // Compared before the member is overwritten. The settings are written even when nothing
    // changed, so that choosing Command-0 while it is only the fallback stores it, without a
    // signal.
    const bool changed = shortcut != m_toggleShortcut;
    m_toggleShortcut = shortcut;
    m_settings.setValue(toggleRecordingShortcutKey, storedForm(shortcut));
    if (changed)
        Q_EMIT toggleShortcutChanged();
}

bool KeyboardShortcutManager::setCopyLastTranscriptionShortcut(const std::optional<KeyboardShortcut>& shortcut) {
    // An empty optional clears the shortcut and can never collide, so it skips this check.
    if (shortcut && *shortcut == m_toggleShortcut) {
        logLine(u"KeyboardShortcutManager: refused copy-last-transcription shortcut "_s + shortcut->displayText() +
                u" — already bound to "_s + rawText(AppShortcutAction::toggleRecording));
        return false;
    }
    const bool changed = shortcut != m_copyLastTranscriptionShortcut;
    m_copyLastTranscriptionShortcut = shortcut;
    if (shortcut)
        m_settings.setValue(copyLastTranscriptionShortcutKey, storedForm(*shortcut));
    else
        m_settings.remove(copyLastTranscriptionShortcutKey);
    if (changed)
        Q_EMIT copyLastTranscriptionShortcutChanged();
    return true;
}

bool KeyboardShortcutManager::resetToggleShortcut() {
    const KeyboardShortcut commandZero = KeyboardShortcut::commandZero();
    // An unset copy shortcut compares unequal to any combination, so it never blocks the reset.
    if (m_copyLastTranscriptionShortcut == commandZero) {
        logLine(u"KeyboardShortcutManager: reset to "_s + commandZero.displayText() + u" refused — already bound to "_s +
                rawText(AppShortcutAction::copyLastTranscription));
        return false;
    }
    // Going through the setter stores Command-0 explicitly and signals if the toggle was something
    // else.
    setToggleShortcut(commandZero);
    return true;
}
