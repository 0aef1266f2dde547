// Placeholder of the library folder area so the other areas link; replaced
// by the full implementation.
#include "library/storage/TranscriptStorage.h"

#include "library/storage/location/TranscriptStorageLocationState.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

bool TranscriptStorage::isEnabled() const {
    return m_environment.settings.boolValue(u"transcriptStorageEnabled"_s, true);
}

void TranscriptStorage::setEnabled(bool value) {
    m_environment.settings.setValue(u"transcriptStorageEnabled"_s, value);
    Q_EMIT settingsChanged();
}

QString TranscriptStorage::baseDirectoryPath() const {
    return m_environment.settings.stringValue(u"transcriptBaseDirectoryPath"_s, QString());
}

void TranscriptStorage::setBaseDirectoryPath(const QString& value) {
    m_environment.settings.setValue(u"transcriptBaseDirectoryPath"_s, value);
    Q_EMIT settingsChanged();
}

bool TranscriptStorage::legacyDataMigrated() const {
    return m_environment.settings.boolValue(u"legacyDataMigrated"_s, false);
}

void TranscriptStorage::setLegacyDataMigrated(bool value) {
    m_environment.settings.setValue(u"legacyDataMigrated"_s, value);
    Q_EMIT settingsChanged();
}

QString TranscriptStorage::defaultLibraryURL() const {
    return QDir::cleanPath(m_environment.documentsPath + u"/Murmurscribe"_s);
}

std::optional<QString> TranscriptStorage::baseDirectoryURL() const {
    const QString stored = baseDirectoryPath();
    if (stored.isEmpty() || QDir::cleanPath(stored) == defaultLibraryURL())
        return defaultLibraryURL();
    if (QFileInfo::exists(stored))
        return QDir::cleanPath(stored);
    return std::nullopt;
}

bool TranscriptStorage::hasUsableLibraryFolder() const {
    const QString stored = baseDirectoryPath();
    return !stored.isEmpty() && QDir::cleanPath(stored) != defaultLibraryURL();
}

void TranscriptStorage::noteDefaultLibrarySave(const std::optional<QString>&) {}

std::pair<QString, QString> TranscriptStorage::libraryAvailabilityDiagnosis() const {
    return {};
}

void TranscriptStorage::logLibraryLocation() {}

void TranscriptStorage::showDocumentsAccessExplanationIfNeeded(const StorageFailure&, const std::optional<QString>&) {}

QString TranscriptStorage::saveFailedMessage() {
    return u"Recording could not be saved"_s;
}

bool TranscriptStorage::isLibraryInFallbackState() const {
    return requiresIndexReloadAfterUnavailableLoad() || !baseDirectoryURL();
}
