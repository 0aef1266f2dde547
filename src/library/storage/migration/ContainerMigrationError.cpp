/*
 * Builds the errors a media copy throws, each pairing a kind for callers to branch on with a
 * StorageFailure that carries the detail for logs.
 */
#include "library/storage/migration/ContainerMigrationError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

StorageFailure migrationFailure(const QString& code) {
    StorageFailure failure;
    failure.domain = u"container_migration"_s;
    failure.code = code;
    // The code doubles as the description, since these failures have no system error behind them.
    failure.description = code;
    return failure;
}

} // namespace

// The base class is initialised before the members, so the code and summary are read before
// `failure` is moved from.
ContainerMigrationError::ContainerMigrationError(Kind kind, StorageFailure failure)
    : Error(failure.code, QString(), failure.summary()), m_kind(kind), m_failure(std::move(failure)) {}

ContainerMigrationError ContainerMigrationError::missingAudio() {
    return ContainerMigrationError(Kind::missingAudio, migrationFailure(u"missing_audio"_s));
}

ContainerMigrationError ContainerMigrationError::copiedAudioMissing() {
    return ContainerMigrationError(Kind::copiedAudioMissing, migrationFailure(u"copied_audio_missing"_s));
}

ContainerMigrationError ContainerMigrationError::fileSystem(StorageFailure failure) {
    return ContainerMigrationError(Kind::fileSystem, std::move(failure));
}
