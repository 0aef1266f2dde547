/*
 * Keeps the library's preferences in the settings store of the environment: the on/off switch, the
 * folder as a path and as a bookmark, and the migration flag. No value is cached here, so each
 * getter reads the store again. Each setter compares the new value with what its getter returns,
 * writes, and only then emits settingsChanged, so a listener that reads back in its slot sees the
 * new value.
 */
#include "library/storage/TranscriptStorage.h"

#include "platform/settings/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEnabledKey = u"transcriptStorageEnabled"_s;
const QString kBookmarkKey = u"transcriptBaseDirectoryBookmark"_s;
const QString kPathKey = u"transcriptBaseDirectoryPath"_s;
const QString kLegacyDataMigratedKey = u"legacyDataMigrated"_s;

} // namespace

bool TranscriptStorage::isEnabled() const {
    return m_environment.settings.boolValue(kEnabledKey, true);
}

void TranscriptStorage::setEnabled(bool value) {
    const bool changed = isEnabled() != value;
    // An absent key reads as its default, so storing that default is no change but is still
    // written once: setEnabled(true) on an empty store creates the key and emits nothing.
    if (!changed && m_environment.settings.contains(kEnabledKey))
        return;
    m_environment.settings.setValue(kEnabledKey, value);
    if (changed)
        Q_EMIT settingsChanged();
}

// Stored as bytes; a text value (as an INI edited by hand or an import of the
// earlier edition's defaults may leave it) is read as base64.
std::optional<QByteArray> TranscriptStorage::baseDirectoryBookmark() const {
    const QVariant stored = m_environment.settings.value(kBookmarkKey);
    QByteArray bytes;
    if (stored.typeId() == QMetaType::QByteArray) {
        bytes = stored.toByteArray();
    } else if (stored.typeId() == QMetaType::QString) {
        // Text that is not valid base64 leaves the bytes empty and so reads as no bookmark.
        const auto decoded = QByteArray::fromBase64Encoding(stored.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            bytes = *decoded;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void TranscriptStorage::setBaseDirectoryBookmark(std::optional<QByteArray> value) {
    // The getter reports empty bytes as none, so an empty bookmark is turned into none here and
    // removes the key.
    if (value && value->isEmpty())
        value.reset();
    const bool changed = baseDirectoryBookmark() != value;
    // Written even when unchanged: a text value that decodes to the same bytes is replaced by
    // those bytes without a signal.
    if (value)
        m_environment.settings.setValue(kBookmarkKey, *value);
    else if (m_environment.settings.contains(kBookmarkKey))
        m_environment.settings.remove(kBookmarkKey);
    if (changed)
        Q_EMIT settingsChanged();
}

QString TranscriptStorage::baseDirectoryPath() const {
    return m_environment.settings.stringValue(kPathKey, QString());
}

void TranscriptStorage::setBaseDirectoryPath(const QString& value) {
    const bool changed = baseDirectoryPath() != value;
    if (!changed && m_environment.settings.contains(kPathKey))
        return;
    m_environment.settings.setValue(kPathKey, value);
    if (changed)
        Q_EMIT settingsChanged();
}

bool TranscriptStorage::legacyDataMigrated() const {
    return m_environment.settings.boolValue(kLegacyDataMigratedKey, false);
}

void TranscriptStorage::setLegacyDataMigrated(bool value) {
    const bool changed = legacyDataMigrated() != value;
    if (!changed && m_environment.settings.contains(kLegacyDataMigratedKey))
        return;
    m_environment.settings.setValue(kLegacyDataMigratedKey, value);
    if (changed)
        Q_EMIT settingsChanged();
}
