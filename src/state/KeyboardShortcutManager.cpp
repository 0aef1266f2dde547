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
std::optional<QJsonObject> readShortcut(const SettingsStore& settings, const QString& key) {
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

} // namespace

KeyboardShortcutManager::KeyboardShortcutManager(const SettingsStore& settings)
    : m_toggleRecordingShortcut(readShortcut(settings, toggleRecordingShortcutKey)),
      m_copyLastTranscriptionShortcut(readShortcut(settings, copyLastTranscriptionShortcutKey)) {}
