#include "state/KeyboardShortcutManager.h"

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
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<KeyboardShortcut> readShortcut(const SettingsStore& settings, const QString& key) {
    const std::optional<QJsonObject> object = readShortcutObject(settings, key);
    return object ? KeyboardShortcut::fromJson(*object) : std::nullopt;
}

} // namespace

KeyboardShortcutManager::KeyboardShortcutManager(const SettingsStore& settings)
    : m_toggleShortcut(readShortcut(settings, toggleRecordingShortcutKey).value_or(KeyboardShortcut::commandZero())),
      m_copyLastTranscriptionShortcut(readShortcut(settings, copyLastTranscriptionShortcutKey)) {}
